/*
 * Maps audiobook replies to value records, and writes search matches and listening events back out
 * as JSON. The fromJson methods build on each other: a continue item or user bookmark reads its
 * nested book through Audiobook::fromJson, and a report reads its lists item by item. Texts are
 * taken in any JSON type, while a wrongly typed number, list or object throws AudiobookReadError.
 * A listening event has two output forms, one for requests and one for storage, and only the
 * stored form is read back, by a method that returns none instead of throwing.
 */
#include "features/audiobooks/domain/audiobook_records.h"

#include "features/audiobooks/domain/audiobook_json.h"
#include "l10n/app_localizations.h"

#include <QDate>
#include <QJsonArray>
#include <QTime>
#include <QTimeZone>

#include <algorithm>
#include <climits>

namespace moravine {

// Looks the text up anew on each call instead of keeping a copy.
QString AudiobookProvider::defaultDisplayName() {
    return AppLocalizations::of().text(QStringLiteral("audiobookPages.pluginsTitle"));
}

namespace aj = audiobook_json;

namespace {

// Clamps before narrowing, so an index beyond the int range sticks at the limit instead of
// wrapping to an unrelated one.
int audiobookRecordsToInt(qint64 value) { return int(std::clamp<qint64>(value, INT_MIN, INT_MAX)); }

}  // namespace

const AudiobookAvailability AudiobookAvailability::none{};

// The values are matched to the fields by position, so this order must follow the declaration. A
// missing or non-boolean flag reads as false, so an empty object means nothing is available.
AudiobookAvailability AudiobookAvailability::fromJson(const QJsonObject &json) {
    return AudiobookAvailability{aj::flag(json, {"enabled"}), aj::flag(json, {"available"}),
                                 aj::flag(json, {"seek_stream"})};
}

AudiobookProgress AudiobookProgress::fromJson(const QJsonObject &json) {
    AudiobookProgress progress;
    // Read leniently, so a numeric id 7 is accepted as "7".
    progress.currentTrackId = aj::text(json, {"current_track_id"});
    progress.positionMs = aj::integer(json, {"position_ms"});
    // A missing, null or unparsable time leaves updatedAt at its default; a bad timestamp does not
    // fail the progress record.
    if (aj::present(aj::first(json, {"updated_at"}))) {
        const QDateTime time = aj::parseIsoTime(aj::text(json, {"updated_at"}));
        if (time.isValid()) progress.updatedAt = time;
    }
    // Called for its exception alone: a duration_ms that is present but not a number still rejects
    // the reply.
    aj::optionalInteger(json, {"duration_ms"});  // checked, not kept
    return progress;
}

AudiobookContinueItem AudiobookContinueItem::fromJson(const QJsonObject &json) {
    AudiobookContinueItem item;
    // A missing book or progress arrives as an empty object, so the nested reader runs on it and
    // yields its own defaults.
    item.book = Audiobook::fromJson(aj::object(json, {"book"}));
    item.progress = AudiobookProgress::fromJson(aj::object(json, {"progress"}));
    // The fallback is -1 because 0 is a usable index; a missing key must not look like the first
    // chapter.
    item.currentChapterIndex = audiobookRecordsToInt(aj::integer(json, {"current_chapter_index"}, -1));
    item.currentChapterTitle = aj::text(json, {"current_chapter_title"});
    item.chapterPositionMs = aj::integer(json, {"chapter_position_ms"});
    item.chapterDurationMs = aj::integer(json, {"chapter_duration_ms"});
    return item;
}

AudiobookBookmark AudiobookBookmark::fromJson(const QJsonObject &json) {
    AudiobookBookmark bookmark;
    bookmark.id = aj::text(json, {"id"});
    bookmark.trackId = aj::text(json, {"track_id"});
    bookmark.positionMs = aj::integer(json, {"position_ms"});
    bookmark.chapterTitle = aj::text(json, {"chapter_title"});
    bookmark.chapterPositionMs = aj::integer(json, {"chapter_position_ms"});
    return bookmark;
}

AudiobookUserBookmark AudiobookUserBookmark::fromJson(const QJsonObject &json) {
    AudiobookUserBookmark entry;
    entry.book = Audiobook::fromJson(aj::object(json, {"book"}));
    // The bookmark's fields sit beside "book" in the same object, not under a key of their own, so
    // the whole object is passed on.
    entry.bookmark = AudiobookBookmark::fromJson(json);
    entry.chapterIndex = audiobookRecordsToInt(aj::integer(json, {"chapter_index"}, -1));
    return entry;
}

AudiobookReportDay AudiobookReportDay::fromJson(const QJsonObject &json) {
    AudiobookReportDay day;
    // Stands in when the date is missing or unreadable, so the day is kept with its listening time
    // rather than dropped.
    day.date = QDateTime(QDate(1970, 1, 1), QTime(0, 0));
    if (aj::present(aj::first(json, {"date"}))) {
        const QString text = aj::text(json, {"date"}).trimmed();
        // parseIsoTime() is not used because its conversion to UTC could change the calendar day:
        // 2024-05-01T00:00:00+02:00 would become 30 April. Here the date stays as written.
        QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!parsed.isValid()) {
            // A text that fails as a timestamp gets a second try as a bare date, placed at local
            // midnight.
            const QDate date = QDate::fromString(text, Qt::ISODate);
            if (date.isValid()) parsed = QDateTime(date, QTime(0, 0));
        }
        if (parsed.isValid()) day.date = parsed;
    }
    // Both spellings are accepted throughout the report; the capitalised one counts only when the
    // first is missing or null.
    day.listenedMs = aj::integer(json, {"listened_ms", "ListenedMS"});
    return day;
}

AudiobookReportBook AudiobookReportBook::fromJson(const QJsonObject &json) {
    return AudiobookReportBook{aj::text(json, {"title", "Title"}), aj::integer(json, {"listened_ms", "ListenedMS"}),
                               aj::integer(json, {"plays", "Plays"})};
}

AudiobookReportChapter AudiobookReportChapter::fromJson(const QJsonObject &json) {
    // A missing index becomes 0 here, unlike the -1 used for bookmarks and continue items.
    return AudiobookReportChapter{audiobookRecordsToInt(aj::integer(json, {"chapter_index", "ChapterIndex"})),
                                  aj::text(json, {"title", "Title"}), aj::integer(json, {"listened_ms", "ListenedMS"})};
}

AudiobookReport AudiobookReport::fromJson(const QJsonObject &json) {
    AudiobookReport report;
    report.totalListenedMs = aj::integer(json, {"total_listened_ms", "TotalListenedMS"});
    report.totalPlays = aj::integer(json, {"total_plays", "TotalPlays"});
    report.listeningDays = aj::integer(json, {"listening_days", "ListeningDays"});
    report.uniqueBooks = aj::integer(json, {"unique_books", "UniqueBooks"});
    report.uniqueChapters = aj::integer(json, {"unique_chapters", "UniqueChapters"});
    report.finishedBooks = aj::integer(json, {"finished_books", "FinishedBooks"});
    // Entries that are not objects are skipped and a null list is empty, but a list of another
    // type fails the whole report.
    for (const QJsonObject &item : aj::objectItems(json, {"heatmap", "Heatmap"}))
        report.heatmap.append(AudiobookReportDay::fromJson(item));
    for (const QJsonObject &item : aj::objectItems(json, {"top_books", "TopBooks"}))
        report.topBooks.append(AudiobookReportBook::fromJson(item));
    for (const QJsonObject &item : aj::objectItems(json, {"top_chapters", "TopChapters"}))
        report.topChapters.append(AudiobookReportChapter::fromJson(item));
    aj::optionalInteger(json, {"year", "Year"});  // checked, not kept
    return report;
}

AudiobookProvider AudiobookProvider::fromJson(const QJsonObject &json) {
    AudiobookProvider provider;
    provider.id = aj::text(json, {"id"});
    // Passing the field's current value as the fallback keeps its default when the key is missing
    // or null. An empty string in the reply does replace it.
    provider.displayName = aj::text(json, {"display_name"}, provider.displayName);
    provider.enabled = aj::flag(json, {"enabled"});
    provider.healthStatus = aj::text(json, {"health_status"}, provider.healthStatus);
    // The top-level adapter wins over the one in settings. Settings is read only when the first is
    // absent, so a wrongly typed settings value throws only in that case.
    provider.adapter = aj::present(aj::first(json, {"adapter"})) ? aj::text(json, {"adapter"})
                                                                  : aj::text(aj::object(json, {"settings"}), {"adapter"});
    return provider;
}

AudiobookSearchMatch AudiobookSearchMatch::fromJson(const QJsonObject &json) {
    AudiobookSearchMatch match;
    match.title = aj::text(json, {"title"});
    match.author = aj::text(json, {"author"});
    match.narrator = aj::text(json, {"narrator"});
    match.coverUrl = aj::text(json, {"cover_url", "cover"});
    match.description = aj::text(json, {"description"});
    // Tried in this order, with null passed over: a null publishedYear beside a year of 1999 gives
    // 1999.
    match.publishedYear = aj::integer(json, {"publishedYear", "published_year", "year"});
    match.series = aj::textItems(json, {"series"});
    match.genres = aj::textItems(json, {"genres"});
    match.tags = aj::textItems(json, {"tags"});
    match.confidence = aj::real(json, {"confidence"}).value_or(0.0);
    match.reasons = aj::textItems(json, {"reasons"});
    return match;
}

// The order of the calls is the order in the request body. The keys written are the ones fromJson
// tries first, so a match survives being written and read again. A new field has to be added here,
// in toJson() and in fromJson.
QByteArray AudiobookSearchMatch::toOrderedJson() const {
    return OrderedJsonWriter()
        .add(QStringLiteral("title"), title)
        .add(QStringLiteral("author"), author)
        .add(QStringLiteral("narrator"), narrator)
        .add(QStringLiteral("cover_url"), coverUrl)
        .add(QStringLiteral("description"), description)
        .add(QStringLiteral("publishedYear"), publishedYear)
        .add(QStringLiteral("series"), QJsonArray::fromStringList(series))
        .add(QStringLiteral("genres"), QJsonArray::fromStringList(genres))
        .add(QStringLiteral("tags"), QJsonArray::fromStringList(tags))
        .add(QStringLiteral("confidence"), confidence)
        .add(QStringLiteral("reasons"), QJsonArray::fromStringList(reasons))
        .bytes();
}

// Holds the same pairs as toOrderedJson(), but QJsonObject sorts its keys, so this form suits uses
// where order does not matter.
QJsonObject AudiobookSearchMatch::toJson() const {
    return QJsonObject{{QStringLiteral("title"), title},
                       {QStringLiteral("author"), author},
                       {QStringLiteral("narrator"), narrator},
                       {QStringLiteral("cover_url"), coverUrl},
                       {QStringLiteral("description"), description},
                       {QStringLiteral("publishedYear"), publishedYear},
                       {QStringLiteral("series"), QJsonArray::fromStringList(series)},
                       {QStringLiteral("genres"), QJsonArray::fromStringList(genres)},
                       {QStringLiteral("tags"), QJsonArray::fromStringList(tags)},
                       {QStringLiteral("confidence"), confidence},
                       {QStringLiteral("reasons"), QJsonArray::fromStringList(reasons)}};
}

// The id joins book, track and microsecond time, such as b1_t2_1700000000000000. Chapter and
// listened time are not part of it, so two events that differ only there share an id.
AudiobookListeningEvent AudiobookListeningEvent::make(const QString &bookId, const QString &trackId, int chapterIndex,
                                                      qint64 listenedMs, std::chrono::system_clock::time_point at) {
    AudiobookListeningEvent event;
    event.bookId = bookId;
    event.trackId = trackId;
    event.chapterIndex = chapterIndex;
    event.listenedMs = listenedMs;
    // Must be set before the id below, which is built from it.
    event.playedAtUs = std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
    event.eventId = bookId + QLatin1Char('_') + trackId + QLatin1Char('_') + QString::number(event.playedAtUs);
    return event;
}

// Builds the text in two parts because QDateTime resolves only milliseconds: 1500250 splits into
// 1500 ms and 250 us and gives 1970-01-01T00:00:01.500250Z. With no microseconds left over, the
// fraction keeps three digits.
QString AudiobookListeningEvent::playedAt() const {
    qint64 ms = playedAtUs / 1000;
    qint64 us = playedAtUs % 1000;
    // Division truncates toward zero, so -1 gives 0 ms and -1 us; borrowing one millisecond makes
    // that -1 ms and 999 us, which reads 1969-12-31T23:59:59.999999Z.
    if (us < 0) {  // before 1970: keep the micro part positive
        us += 1000;
        ms -= 1;
    }
    QString text = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // Padded to three digits, or 5 us after .500 would read as .5005 instead of .500005.
    if (us != 0) text += QStringLiteral("%1").arg(us, 3, 10, QLatin1Char('0'));
    return text + QLatin1Char('Z');
}

// Sends the time as text, while toStored() keeps the raw microsecond count.
QByteArray AudiobookListeningEvent::toOrderedJson() const {
    return OrderedJsonWriter()
        .add(QStringLiteral("event_id"), eventId)
        .add(QStringLiteral("book_id"), bookId)
        .add(QStringLiteral("track_id"), trackId)
        .add(QStringLiteral("chapter_index"), chapterIndex)
        .add(QStringLiteral("listened_ms"), listenedMs)
        .add(QStringLiteral("played_at"), playedAt())
        .bytes();
}

// One missing or wrongly typed field discards the entry, with no defaults filled in. The event id
// must also be non-empty, while empty book and track ids are accepted.
std::optional<AudiobookListeningEvent> AudiobookListeningEvent::fromStored(const QJsonObject &json) {
    const auto textOf = [&](const char *key) -> std::optional<QString> {
        const QJsonValue value = json.value(QLatin1StringView(key));
        if (!value.isString()) return std::nullopt;
        return value.toString();
    };
    const auto numberOf = [&](const char *key) -> std::optional<qint64> {
        const QJsonValue value = json.value(QLatin1StringView(key));
        if (!value.isDouble()) return std::nullopt;
        // A present-day microsecond count, about 1.7e15, is below 2^53 and so passes through
        // double unchanged.
        return qint64(value.toDouble());
    };
    const auto eventId = textOf("event_id");
    const auto bookId = textOf("book_id");
    const auto trackId = textOf("track_id");
    const auto chapterIndex = numberOf("chapter_index");
    const auto listenedMs = numberOf("listened_ms");
    const auto playedAtUs = numberOf("played_at_us");
    if (!eventId || eventId->isEmpty() || !bookId || !trackId || !chapterIndex || !listenedMs || !playedAtUs)
        return std::nullopt;
    AudiobookListeningEvent event;
    // The stored id is taken over, not rebuilt, so an event keeps its identity across a save and
    // load.
    event.eventId = *eventId;
    event.bookId = *bookId;
    event.trackId = *trackId;
    event.chapterIndex = audiobookRecordsToInt(*chapterIndex);
    event.listenedMs = *listenedMs;
    event.playedAtUs = *playedAtUs;
    return event;
}

// The keys and JSON types must match what fromStored() demands, or saved events are discarded on
// loading. Storing the count rather than the formatted time avoids parsing it back.
QJsonObject AudiobookListeningEvent::toStored() const {
    return QJsonObject{{QStringLiteral("event_id"), eventId},
                       {QStringLiteral("book_id"), bookId},
                       {QStringLiteral("track_id"), trackId},
                       {QStringLiteral("chapter_index"), chapterIndex},
                       {QStringLiteral("listened_ms"), listenedMs},
                       {QStringLiteral("played_at_us"), playedAtUs}};
}

}  // namespace moravine
