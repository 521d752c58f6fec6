/*
 * Reads, writes and applies the skip settings of a book. BookPlaybackRules::fromJson turns a
 * loosely typed JSON record into a filtered, sorted one, and resolveAudiobookSkipRules picks one
 * whole record out of the stored rules, the book's own fields and the global default. That record
 * supplies the numbers for the intro and outro calculations, which share effectiveSkip for short
 * chapters, and the segments that findAudiobookSkipSegment searches. Nothing here keeps state
 * between calls; the one shared object is the constant empty record.
 */
#include "features/audiobooks/domain/book_playback_rules.h"

#include "features/audiobooks/domain/audiobook.h"
#include "features/audiobooks/domain/audiobook_json.h"

#include <QJsonArray>

#include <algorithm>
#include <climits>
#include <cmath>

namespace moravine {

namespace aj = audiobook_json;

namespace {

// Accepts true or the number 1 as on; a missing key, a string or any other number is off. The
// segments' "enabled" goes the other way and is on unless the JSON turns it off.
bool heldOn(const QJsonValue &value) {
    return (value.isBool() && value.toBool()) || (value.isDouble() && value.toDouble() == 1.0);
}

// A skip in ms: the integer keys, else whole seconds of an older form.
qint64 skipMs(const QJsonObject &json, std::initializer_list<const char *> msKeys, const char *secondsKey) {
    // The millisecond keys win; the seconds key counts only when they give no value. A value of
    // 12.5 seconds becomes 12500 ms.
    if (const std::optional<qint64> ms = aj::optionalInteger(json, msKeys)) return *ms;
    const QJsonValue seconds = json.value(QLatin1StringView(secondsKey));
    // llround has no defined result for an infinite or NaN value, hence the isfinite check first.
    if (seconds.isDouble() && std::isfinite(seconds.toDouble())) return std::llround(seconds.toDouble() * 1000.0);
    return 0;
}

// A blank, unreadable or pre-2000 time counts as no time at all. This matters beyond display:
// resolveAudiobookSkipRules takes a set updatedAt as proof that the rules were stored, so a
// placeholder date must not pass for one.
std::optional<QDateTime> storedTime(const QJsonObject &json) {
    const QJsonValue value = aj::first(json, {"updated_at", "updatedAt"});
    if (!value.isString() || value.toString().trimmed().isEmpty()) return std::nullopt;
    const QDateTime time = aj::parseIsoTime(value.toString());
    if (!time.isValid() || time.date().year() < 2000) return std::nullopt;
    return time;
}

// Expects a skip above 0; both callers return earlier for less. With an intro of 10000 and an
// outro of 6000 the limit is 21000 ms: a chapter of 21001 ms gets the full intro skip, one of
// 20000 ms gets min(10000, 6000) = 6000, and one of 9000 ms gets 0 because the skip would swallow
// it whole.
qint64 effectiveSkip(qint64 chapterDurationMs, qint64 skip, qint64 introSkipMs, qint64 outroSkipMs) {
    if (chapterDurationMs < 1 || chapterDurationMs > introSkipMs + outroSkipMs + 5000) return skip;
    if (skip >= chapterDurationMs) return 0;
    return std::min<qint64>(skip, std::llround(0.3 * double(chapterDurationMs)));
}

}  // namespace

// An argument left as nullopt keeps the present value. The chapter cannot be changed here, and the
// result is not checked for start below end.
BookPlaybackSegment BookPlaybackSegment::copyWith(std::optional<qint64> start, std::optional<qint64> end,
                                                  std::optional<bool> isEnabled) const {
    BookPlaybackSegment copy = *this;
    if (start) copy.startMs = *start;
    if (end) copy.endMs = *end;
    if (isEnabled) copy.enabled = *isEnabled;
    return copy;
}

BookPlaybackSegment BookPlaybackSegment::fromJson(const QJsonObject &json) {
    BookPlaybackSegment segment;
    // Clamped before the cast, so that a huge number cannot wrap round to a valid chapter index.
    segment.chapterIndex = int(std::clamp<qint64>(aj::integer(json, {"chapter_index", "chapterIndex"}), INT_MIN, INT_MAX));
    segment.startMs = aj::integer(json, {"start_ms", "startMs"});
    segment.endMs = aj::integer(json, {"end_ms", "endMs"});
    const QJsonValue enabled = json.value(QLatin1StringView("enabled"));
    // Only false or the number 0 switches a segment off; a missing or odd value leaves it on.
    segment.enabled = !((enabled.isBool() && !enabled.toBool()) || (enabled.isDouble() && enabled.toDouble() == 0.0));
    return segment;
}

// For output whose key order matters: QJsonObject, which toJson returns, sorts its keys.
QByteArray BookPlaybackSegment::toOrderedJson() const {
    return OrderedJsonWriter()
        .add(QStringLiteral("chapter_index"), chapterIndex)
        .add(QStringLiteral("start_ms"), startMs)
        .add(QStringLiteral("end_ms"), endMs)
        .add(QStringLiteral("enabled"), enabled)
        .bytes();
}

QJsonObject BookPlaybackSegment::toJson() const {
    return QJsonObject{{QStringLiteral("chapter_index"), chapterIndex},
                       {QStringLiteral("start_ms"), startMs},
                       {QStringLiteral("end_ms"), endMs},
                       {QStringLiteral("enabled"), enabled}};
}

const BookPlaybackRules BookPlaybackRules::empty{};

// Segments count even when each one is disabled. userId, bookId and updatedAt do not count.
bool BookPlaybackRules::hasRules() const {
    return introSkipMs > 0 || outroSkipMs > 0 || keepFirstIntro || !segments.isEmpty();
}

BookPlaybackRules BookPlaybackRules::fromJson(const QJsonObject &json) {
    BookPlaybackRules rules;
    rules.userId = aj::text(json, {"user_id", "userId"});
    rules.bookId = aj::text(json, {"book_id", "bookId"});
    rules.introSkipMs = skipMs(json, {"intro_skip_ms", "introSkipMs"}, "introSeconds");
    rules.outroSkipMs = skipMs(json, {"outro_skip_ms", "outroSkipMs"}, "outroSeconds");
    rules.keepFirstIntro = heldOn(json.value(QLatin1StringView("keep_first_intro"))) ||
                           heldOn(json.value(QLatin1StringView("keepFirstIntro")));
    const QJsonValue segments = json.value(QLatin1StringView("segments"));
    if (segments.isArray()) {
        for (const QJsonValue &item : segments.toArray()) {
            if (!item.isObject()) continue;
            const BookPlaybackSegment segment = BookPlaybackSegment::fromJson(item.toObject());
            // Drops negative chapters and empty or reversed ranges, so a range of 5000 to 5000 is
            // not kept. Items that are no objects were passed over above.
            if (segment.chapterIndex >= 0 && segment.startMs < segment.endMs) rules.segments.append(segment);
        }
        // Establishes the order the segments field promises. The sort is stable, so segments with
        // the same chapter and start keep their incoming order, which decides which of them
        // findAudiobookSkipSegment returns.
        std::stable_sort(rules.segments.begin(), rules.segments.end(),
                         [](const BookPlaybackSegment &a, const BookPlaybackSegment &b) {
                             if (a.chapterIndex != b.chapterIndex) return a.chapterIndex < b.chapterIndex;
                             return a.startMs < b.startMs;
                         });
    }
    rules.updatedAt = storedTime(json);
    return rules;
}

QByteArray BookPlaybackRules::toOrderedJson() const {
    QList<QByteArray> items;
    for (const BookPlaybackSegment &segment : segments) items.append(segment.toOrderedJson());
    OrderedJsonWriter writer;
    writer.add(QStringLiteral("user_id"), userId)
        .add(QStringLiteral("book_id"), bookId)
        .add(QStringLiteral("intro_skip_ms"), introSkipMs)
        .add(QStringLiteral("outro_skip_ms"), outroSkipMs)
        .add(QStringLiteral("keep_first_intro"), keepFirstIntro)
        .addRaw(QStringLiteral("segments"), OrderedJsonWriter::array(items));
    // Left out when unset rather than written as null, so that reading the record back gives no
    // time again.
    if (updatedAt) writer.add(QStringLiteral("updated_at"), updatedAt->toUTC().toString(Qt::ISODateWithMs));
    return writer.bytes();
}

QJsonObject BookPlaybackRules::toJson() const {
    QJsonArray list;
    for (const BookPlaybackSegment &segment : segments) list.append(segment.toJson());
    QJsonObject json{{QStringLiteral("user_id"), userId},
                     {QStringLiteral("book_id"), bookId},
                     {QStringLiteral("intro_skip_ms"), introSkipMs},
                     {QStringLiteral("outro_skip_ms"), outroSkipMs},
                     {QStringLiteral("keep_first_intro"), keepFirstIntro},
                     {QStringLiteral("segments"), list}};
    if (updatedAt) json.insert(QStringLiteral("updated_at"), updatedAt->toUTC().toString(Qt::ISODateWithMs));
    return json;
}

// Returns one source whole and never merges fields: a stored record with only an outro skip hides
// the book's intro skip too.
BookPlaybackRules resolveAudiobookSkipRules(const Audiobook &book, const std::optional<BookPlaybackRules> &globalDefault,
                                            const std::optional<BookPlaybackRules> &stored) {
    // The updatedAt test lets a listener switch all skips off for one book: stored zeros with a
    // time win over the book's fields and the global default.
    if (stored && (stored->updatedAt || stored->hasRules())) return *stored;
    if (book.skipIntroMs > 0 || book.skipOutroMs > 0) {
        // keepFirstIntro stays false and segments stay empty, so the book's intro skip applies to
        // chapter 0 as well.
        BookPlaybackRules fromBook;
        fromBook.bookId = book.id;
        fromBook.introSkipMs = book.skipIntroMs;
        fromBook.outroSkipMs = book.skipOutroMs;
        return fromBook;
    }
    if (globalDefault && globalDefault->hasRules()) return *globalDefault;
    return BookPlaybackRules::empty;
}

// The configured outro is needed only for the length limit in effectiveSkip; it is not taken off
// the result.
qint64 calculateEffectiveSkipIntro(qint64 chapterDurationMs, int chapterIndex, qint64 introSkipMs, bool keepFirstIntro,
                                   qint64 outroSkipMs) {
    if (introSkipMs < 1) return 0;
    if (chapterIndex == 0 && keepFirstIntro) return 0;
    return effectiveSkip(chapterDurationMs, introSkipMs, introSkipMs, outroSkipMs);
}

qint64 calculateEffectiveSkipOutro(qint64 chapterDurationMs, int chapterIndex, qint64 introSkipMs, qint64 outroSkipMs,
                                   int chapterCount) {
    if (outroSkipMs <= 0) return 0;
    // With 10 chapters, index 9 gets no outro skip. The comparison also covers an index past the
    // end and a count of 0.
    if (chapterIndex >= chapterCount - 1) return 0;
    return effectiveSkip(chapterDurationMs, outroSkipMs, introSkipMs, outroSkipMs);
}

std::optional<BookPlaybackSegment> findAudiobookSkipSegment(int chapterIndex, qint64 chapterPositionMs,
                                                            const QList<BookPlaybackSegment> &segments) {
    if (chapterPositionMs < 0 || segments.isEmpty()) return std::nullopt;
    for (const BookPlaybackSegment &segment : segments) {
        if (!segment.enabled || segment.chapterIndex != chapterIndex) continue;
        // The start is included and the tail is not: a segment from 10000 to 15000 matches
        // positions 10000 to 14249. One of 750 ms or less never matches.
        if (segment.startMs <= chapterPositionMs && chapterPositionMs < segment.endMs - kAudiobookSegmentTailMs)
            return segment;
    }
    return std::nullopt;
}

}  // namespace moravine
