/*
 * Converts replies of the lyric gateway from JSON into plain records, and a previewed document
 * back into the body of an apply request. The fromJson functions read their fields through a few
 * typed helpers, which share one test for a missing or null value and throw as soon as a present
 * value has the wrong kind. A search result builds its nested records the same way, so an error
 * inside one candidate rejects the whole search. The document methods then work on the stored
 * texts alone, preferring the word-timed text to the LRC.
 */
#include "features/lyrics/domain/remote_lyrics.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>

namespace moravine {

namespace {

// Never returns, so the readers can use the value straight after their kind check. A text under
// "score" gives: lyrics plugin reply: "score" is not a number.
[[noreturn]] void badKind(const char *key, const char *kind) {
    throw RemoteLyricsFormatError(std::string("lyrics plugin reply: \"") + key + "\" is not " + kind);
}

// The value under `key` when present and not null.
std::optional<QJsonValue> remoteLyricsPresent(const QJsonObject &json, const char *key) {
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    return value;
}

// The fallback stands in for a missing or null value only; an empty string counts as present and
// is returned empty.
QString remoteLyricsText(const QJsonObject &json, const char *key, const QString &fallback = {}) {
    const auto value = remoteLyricsPresent(json, key);
    if (!value) return fallback;
    if (!value->isString()) badKind(key, "a text");
    return value->toString();
}

bool flag(const QJsonObject &json, const char *key) {
    const auto value = remoteLyricsPresent(json, key);
    if (!value) return false;
    if (!value->isBool()) badKind(key, "a flag");
    return value->toBool();
}

double number(const QJsonObject &json, const char *key) {
    const auto value = remoteLyricsPresent(json, key);
    if (!value) return 0;
    if (!value->isDouble()) badKind(key, "a number");
    return value->toDouble();
}

// Whole milliseconds, the fraction cut off.
qint64 remoteLyricsWholeNumber(const QJsonObject &json, const char *key) {
    // Converting NaN or an infinity to an integer is undefined in C++, so those become 0 first.
    // Truncation goes towards zero: 1234.9 gives 1234 and -1.5 gives -1.
    const double value = number(json, key);
    if (!std::isfinite(value)) return 0;
    return qint64(std::trunc(value));
}

// Keys the gateway sends that are checked but not kept.
void checkTexts(const QJsonObject &json, std::initializer_list<const char *> keys) {
    // The texts are read only for the exception a wrong kind raises; the results are dropped.
    for (const char *key : keys) remoteLyricsText(json, key);
}

}  // namespace

RemoteLyricsCandidate RemoteLyricsCandidate::fromJson(const QJsonObject &json) {
    checkTexts(json, {"provider_id", "remote_id", "album", "source"});
    RemoteLyricsCandidate c;
    c.id = remoteLyricsText(json, "id");
    c.provider = remoteLyricsText(json, "provider");
    c.title = remoteLyricsText(json, "title");
    c.artist = remoteLyricsText(json, "artist");
    c.durationMs = remoteLyricsWholeNumber(json, "duration_ms");
    c.durationDeltaMs = remoteLyricsWholeNumber(json, "duration_delta_ms");
    c.hasWord = flag(json, "has_word");
    c.score = number(json, "score");
    return c;
}

AppliedExternalLyrics AppliedExternalLyrics::fromJson(const QJsonObject &json) {
    checkTexts(json, {"track_id"});
    return {remoteLyricsText(json, "source"), remoteLyricsText(json, "remote_id")};
}

RemoteLyricsSearchResult RemoteLyricsSearchResult::fromJson(const QJsonObject &json) {
    RemoteLyricsSearchResult result;
    // Without a candidates key the list stays empty, which reads as a search with no matches.
    if (const auto candidates = remoteLyricsPresent(json, "candidates")) {
        if (!candidates->isArray()) badKind("candidates", "a list");
        // Entries that are not objects are skipped, while an object with a field of the wrong kind
        // still throws and ends the loop.
        for (const QJsonValue &item : candidates->toArray())
            if (item.isObject()) result.candidates.append(RemoteLyricsCandidate::fromJson(item.toObject()));
    }
    // Stays nullopt when missing or null, which keeps "nothing applied" apart from an applied
    // record with empty texts.
    if (const auto applied = remoteLyricsPresent(json, "applied")) {
        if (!applied->isObject()) badKind("applied", "a map");
        result.applied = AppliedExternalLyrics::fromJson(applied->toObject());
    }
    return result;
}

RemoteLyricsDocument RemoteLyricsDocument::fromJson(const QJsonObject &json) {
    checkTexts(json, {"content"});
    RemoteLyricsDocument d;
    d.source = remoteLyricsText(json, "source");
    d.instrumental = flag(json, "instrumental");
    d.lrc = remoteLyricsText(json, "lrc");
    d.wordTimed = remoteLyricsText(json, "word_timed");
    d.translatedLrc = remoteLyricsText(json, "translated_lrc");
    d.romanizedLrc = remoteLyricsText(json, "romanized_lrc");
    d.hasWord = flag(json, "has_word");
    return d;
}

// The LRC is read from "lrc" but sent as "content". hasWord is left out, and the other keys are
// written even when their text is empty.
QJsonObject RemoteLyricsDocument::toApplyBody() const {
    return {{QStringLiteral("content"), lrc},
            {QStringLiteral("word_timed"), wordTimed},
            {QStringLiteral("translated_lrc"), translatedLrc},
            {QStringLiteral("romanized_lrc"), romanizedLrc},
            {QStringLiteral("source"), source},
            {QStringLiteral("instrumental"), instrumental}};
}

QStringList RemoteLyricsDocument::previewLines() const {
    // Matches numeric stamps in square or angle brackets, so "[00:12.50]Hello <00:13.00>world"
    // becomes "Hello world". A tag such as [ti:Song] has no digits around a colon and stays in the
    // preview. Static, so the pattern is built once.
    static const QRegularExpression stamps(
        QStringLiteral(R"(\[\d{1,3}:\d{1,2}(?:[.:]\d{1,3})?\]|<\d{1,3}:\d{1,2}(?:[.:]\d{1,3})?>)"));
    const QString source = wordTimed.trimmed().isEmpty() ? lrc : wordTimed;
    QStringList lines;
    for (QString line : source.split(QLatin1Char('\n'))) {
        line = line.remove(stamps).trimmed();
        if (line.isEmpty()) continue;
        lines.append(line);
        // Counts kept lines, so blank or stamp-only lines do not use up the limit.
        if (lines.size() == 60) break;
    }
    return lines;
}

QString RemoteLyricsDocument::content() const {
    // A word-timed text of nothing but white space counts as absent. With that, an LRC of
    // "[00:01]Hi" and a translation of " Salut ", the result is "[00:01]Hi", a line break and
    // "Salut".
    const QString first = wordTimed.trimmed().isEmpty() ? lrc : wordTimed;
    const QString translation = translatedLrc.trimmed();
    if (first.trimmed().isEmpty()) return translation;
    if (!translation.isEmpty()) return first + QLatin1Char('\n') + translation;
    return first;
}

LyricsPluginProvider LyricsPluginProvider::fromJson(const QJsonObject &json) {
    // Both reads serve only to reject a wrong kind; neither value is kept.
    remoteLyricsText(json, "id");
    flag(json, "enabled");
    LyricsPluginProvider p;
    p.displayName = remoteLyricsText(json, "display_name");
    // The field's own initial value is passed as the fallback, so the defaults are stated once, in
    // the struct.
    p.adapter = remoteLyricsText(json, "adapter", p.adapter);
    p.healthStatus = remoteLyricsText(json, "health_status", p.healthStatus);
    return p;
}

}  // namespace moravine
