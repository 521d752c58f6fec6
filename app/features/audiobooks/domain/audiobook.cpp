/*
 * Reads the server's JSON into the book records and works out where each chapter lies inside its
 * track file. A detail is read as a summary first, then its chapters one by one, and only then are
 * the chapter ends corrected and the chapters per track counted, since both need the whole list.
 * The position methods rely on those counts, so code that changes the chapters of a detail must
 * keep trackChapterCounts in step.
 */
#include "features/audiobooks/domain/audiobook.h"

#include "features/audiobooks/domain/audiobook_json.h"
#include "l10n/app_localizations.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace moravine {

// Looked up at each call, but a record stores the resulting text, so a later change of language
// does not alter books already read.
QString Audiobook::untitled() { return AppLocalizations::of().text(QStringLiteral("audiobookPages.untitledBook")); }

QString AudiobookChapter::untitled() {
    return AppLocalizations::of().text(QStringLiteral("audiobookPages.untitledChapter"));
}

namespace aj = audiobook_json;

Audiobook Audiobook::fromJson(const QJsonObject &json) {
    Audiobook book;
    book.id = aj::text(json, {"id"});
    book.libraryId = aj::text(json, {"library_id"});
    book.relPath = aj::text(json, {"rel_path"});
    book.title = aj::text(json, {"title"}, untitled());
    book.author = aj::text(json, {"author"});
    book.narrator = aj::text(json, {"narrator"});
    book.description = aj::text(json, {"description"});
    // Clamped before narrowing: a negative count becomes 0 and one too large for int becomes
    // INT_MAX.
    book.chapterCount = int(std::clamp<qint64>(aj::integer(json, {"chapter_count"}), 0, INT_MAX));
    book.coverSource = aj::text(json, {"cover_source"});
    book.skipIntroMs = aj::integer(json, {"skip_intro_ms", "skipIntroMs"});
    book.skipOutroMs = aj::integer(json, {"skip_outro_ms", "skipOutroMs"});
    aj::optionalInteger(json, {"total_duration_ms"});  // checked, not kept
    return book;
}

AudiobookSeries AudiobookSeries::fromJson(const QJsonObject &json) {
    AudiobookSeries series;
    series.title = aj::text(json, {"title"});
    aj::real(json, {"series_index"});  // checked, not kept
    return series;
}

AudiobookSummary AudiobookSummary::fromJson(const QJsonObject &json) {
    AudiobookSummary summary;
    summary.book = Audiobook::fromJson(aj::object(json, {"book"}));
    for (const QJsonObject &item : aj::objectItems(json, {"series"})) summary.series.append(AudiobookSeries::fromJson(item));
    summary.libraryName = aj::text(aj::object(json, {"library"}), {"name"});
    return summary;
}

// "01.Intro.MP3" gives "mp3" and ".mp3" gives "mp3" too, while "intro." gives none. Trimming comes
// first so that blanks after the name do not end up in the extension.
std::optional<QString> audiobookExtensionFromFileName(const QString &fileName) {
    const QString name = fileName.trimmed();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot == name.size() - 1) return std::nullopt;
    return name.mid(dot + 1).toLower();
}

// Trimmed again here because fromJson lowers the extension but keeps blanks around it.
bool AudiobookChapter::isStrm() const {
    return extension && extension->trimmed().toLower() == QLatin1String("strm");
}

std::optional<qint64> AudiobookChapter::authoritativeBitrateKbps() const {
    if (bitrateKbps && *bitrateKbps > 0) return bitrateKbps;
    if (!sizeBytes || *sizeBytes <= 0) return std::nullopt;
    // The size covers the whole file, so it may only be divided by the length of a chapter that
    // spans the file. A first chapter of a shared track also starts at 0, and its corrected end,
    // which lies before the track's end, is what rules it out.
    if (startMs >= 1 || durationMs < 1 || endMs < durationMs) return std::nullopt;
    // Bytes to bits, ms to seconds, then to kilobits: 57600000 bytes over 3600000 ms give 128. A
    // result that rounds to 0 is reported as none.
    const double kbps = double(*sizeBytes) * 8.0 / (double(durationMs) / 1000.0) / 1000.0;
    const qint64 rounded = std::llround(kbps);
    if (rounded <= 0) return std::nullopt;
    return rounded;
}

AudiobookChapter AudiobookChapter::fromJson(const QJsonObject &json) {
    AudiobookChapter chapter;
    const QJsonObject track = aj::object(json, {"track"});
    chapter.index = int(aj::integer(json, {"chapter_index", "index"}));
    chapter.title = aj::text(json, {"chapter_title", "title"}, untitled());
    chapter.startMs = aj::integer(json, {"start_ms"});
    chapter.chapterKind = aj::text(json, {"chapter_kind"}, QStringLiteral("main"));
    chapter.trackId = aj::present(aj::first(track, {"id"})) ? aj::text(track, {"id"}) : aj::text(json, {"track_id"});
    chapter.durationMs = aj::integer(track, {"duration_ms", "durationMs"});
    // The track's length is the default end, so durationMs must be read before this line.
    chapter.endMs = aj::integer(json, {"end_ms"}, chapter.durationMs);

    QString extension = aj::present(aj::first(track, {"extension"})) ? aj::text(track, {"extension"})
                                                                      : aj::text(json, {"extension"});
    // ".MP3" is stored as "mp3". A blank extension falls back to the file name, which may still
    // yield none.
    if (!extension.trimmed().isEmpty()) {
        if (extension.startsWith(QLatin1Char('.'))) extension.remove(0, 1);
        chapter.extension = extension.toLower();
    } else {
        QString fileName;
        if (aj::present(aj::first(track, {"file_name", "fileName"})))
            fileName = aj::text(track, {"file_name", "fileName"});
        else
            fileName = aj::text(json, {"file_name", "fileName"});
        chapter.extension = audiobookExtensionFromFileName(fileName);
    }

    // The track's fields, else the chapter's own (older servers).
    const auto lenient = [&](std::initializer_list<const char *> trackKeys,
                             std::initializer_list<const char *> ownKeys) {
        // The choice rests on the track having the field, not on its value being readable, so the
        // chapter's own value does not replace an unreadable one.
        if (aj::present(aj::first(track, trackKeys))) return aj::lenientInteger(track, trackKeys);
        return aj::lenientInteger(json, ownKeys);
    };
    chapter.sampleRateHz = lenient({"sample_rate"}, {"sampleRateHz", "sample_rate_hz"});
    chapter.bitrateKbps = lenient({"bitrate_kbps"}, {"bitrateKbps"});
    chapter.sizeBytes = lenient({"size_bytes"}, {"sizeBytes"});
    return chapter;
}

// The pointer leads into `chapters` and is valid only while the detail lives and its list is not
// changed.
const AudiobookChapter *AudiobookDetail::chapterAt(int index) const {
    if (index < 0 || index >= chapters.size()) return nullptr;
    return &chapters.at(index);
}

bool AudiobookDetail::sharesTrackAt(int index) const {
    const AudiobookChapter *chapter = chapterAt(index);
    return chapter && trackChapterCounts.value(chapter->trackId) > 1;
}

qint64 AudiobookDetail::mediaStartMsAt(int index) const {
    const AudiobookChapter *chapter = chapterAt(index);
    // A chapter alone on its track begins at 0 even when its startMs says otherwise.
    if (!chapter || !sharesTrackAt(index)) return 0;
    return chapter->startMs;
}

qint64 AudiobookDetail::mediaEndMsAt(int index) const {
    const AudiobookChapter *chapter = chapterAt(index);
    if (!chapter) return 0;
    if (sharesTrackAt(index)) {
        // Chapters of other tracks in between are passed over, as are those with the same or an
        // earlier start. With starts 0, 600000 and 1500000 on a track of 2400000 ms, the second
        // ends at 1500000 and the last at 2400000.
        for (int later = index + 1; later < chapters.size(); ++later) {
            const AudiobookChapter &next = chapters.at(later);
            if (next.trackId == chapter->trackId && next.startMs > chapter->startMs) return next.startMs;
        }
    }
    return chapter->durationMs;
}

qint64 AudiobookDetail::chapterDurationMsAt(int index) const {
    // With an unknown track length of 0, a last chapter starting at 1500000 would come out as
    // -1500000; it is reported as 0.
    return std::max<qint64>(0, mediaEndMsAt(index) - mediaStartMsAt(index));
}

AudiobookDetail AudiobookDetail::fromJson(const QJsonObject &json) {
    AudiobookDetail detail;
    // Assigns only the summary part of the detail; the chapters and counts are filled below.
    static_cast<AudiobookSummary &>(detail) = AudiobookSummary::fromJson(json);
    for (const QJsonObject &item : aj::objectItems(json, {"chapters"}))
        detail.chapters.append(AudiobookChapter::fromJson(item));
    // A chapter ends where the next one on the same track begins; a chapter
    // without a usable end runs to the end of its track.
    for (qsizetype i = 0; i < detail.chapters.size(); ++i) {
        AudiobookChapter &chapter = detail.chapters[i];
        qint64 end = chapter.endMs;
        if (i + 1 < detail.chapters.size()) {
            const AudiobookChapter &next = detail.chapters.at(i + 1);
            if (next.trackId == chapter.trackId && next.startMs > chapter.startMs) end = next.startMs;
        }
        // A start of 1500000 with an end of 0 on a track of 2400000 ms gets the end 2400000. When
        // the start is not inside the known length, the end stays as it was.
        if (chapter.startMs >= end && chapter.startMs < chapter.durationMs) end = chapter.durationMs;
        chapter.endMs = end;
    }
    // Counts over the whole list, so chapters of one track need not be neighbours to count as
    // sharing it.
    for (const AudiobookChapter &chapter : detail.chapters) ++detail.trackChapterCounts[chapter.trackId];
    return detail;
}

}  // namespace moravine
