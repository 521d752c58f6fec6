/*
 * Turns the JSON of download replies into plain value records. Each fromJson starts from a default
 * record, fills it through the audiobook_json readers and returns it, with no state shared between
 * calls. A wrongly typed field throws out of fromJson, so the caller gets no half-filled record; a
 * missing or null one leaves an empty text, zero, or an empty list or map.
 */
#include "features/audiobooks/domain/audiobook_download_records.h"

#include "features/audiobooks/domain/audiobook_json.h"

#include <algorithm>
#include <climits>

namespace moravine {

namespace aj = audiobook_json;

namespace {
// Saturates instead of wrapping, since the readers yield 64-bit numbers and the fields are int:
// 3000000000 becomes 2147483647.
int toInt(qint64 value) { return int(std::clamp<qint64>(value, INT_MIN, INT_MAX)); }
}  // namespace

AudiobookDownloadProvider AudiobookDownloadProvider::fromJson(const QJsonObject &json) {
    AudiobookDownloadProvider provider;
    provider.id = aj::strictText(json, {"id"});
    // An empty display_name still counts as present, so it is kept and name is not tried.
    provider.name = aj::strictText(json, {"display_name", "name", "kind"});
    aj::strictText(json, {"adapter"});  // checked, not kept
    return provider;
}

AudiobookDownloadBook AudiobookDownloadBook::fromJson(const QJsonObject &json) {
    AudiobookDownloadBook book;
    book.id = aj::strictText(json, {"id"});
    book.title = aj::strictText(json, {"title"});
    book.author = aj::strictText(json, {"author"});
    book.narrator = aj::strictText(json, {"narrator"});
    book.coverUrl = aj::strictText(json, {"cover_url"});
    book.chapterCount = toInt(aj::integer(json, {"chapter_count"}));
    book.source = aj::strictText(json, {"source"});
    book.payload = aj::textMap(json, {"payload"});
    aj::strictText(json, {"description"});  // checked, not kept
    return book;
}

AudiobookDownloadChapter AudiobookDownloadChapter::fromJson(const QJsonObject &json) {
    AudiobookDownloadChapter chapter;
    chapter.id = aj::strictText(json, {"id"});
    chapter.chapterIndex = toInt(aj::integer(json, {"chapter_index"}));
    chapter.title = aj::strictText(json, {"title"});
    chapter.durationSeconds = toInt(aj::integer(json, {"duration_seconds"}));
    chapter.qualities = aj::textItems(json, {"qualities"});
    chapter.payload = aj::textMap(json, {"payload"});
    return chapter;
}

AudiobookDownloadJob AudiobookDownloadJob::fromJson(const QJsonObject &json) {
    AudiobookDownloadJob job;
    job.id = aj::strictText(json, {"id"});
    job.status = aj::strictText(json, {"status"});
    const QJsonObject track = aj::object(json, {"track"});
    // The track's title wins when present; a missing track reads as an empty object and so leads
    // to the job's own title. A track title that is not a string throws rather than falling back.
    job.title = aj::present(aj::first(track, {"title"})) ? aj::strictText(track, {"title"})
                                                          : aj::strictText(json, {"title"});
    job.progressBytes = aj::integer(json, {"progress_bytes"});
    job.totalBytes = aj::integer(json, {"total_bytes"});
    job.errorMessage = aj::strictText(json, {"error_message"});
    return job;
}

}  // namespace moravine
