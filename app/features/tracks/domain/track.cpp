/*
 * Turns server JSON into tracks, track lists and lyric search results. Reading is lenient: a field
 * that cannot be read is left empty, and a track is given up only when it has no id. Lists drop
 * such tracks and go on, while Track::fromJson throws for callers that need exactly one. The CUE
 * length is read first and then decides the track's duration.
 */
#include "features/tracks/domain/track.h"

#include "core/diagnostics/diag_log.h"
#include "core/json/json_reader.h"

#include <QJsonArray>

#include <limits>

namespace moravine {

namespace {

// Date-time: text, trimmed, as ISO-8601 (a space may stand for the "T").
// With a zone designator the result is UTC, without one local time.
// Unparsable or blank text and every other value give nothing.
std::optional<QDateTime> dateTimeFromJson(const QJsonObject &json, json::Keys keys) {
    const std::optional<QString> text = json::readTrimmedText(json, keys);
    if (!text) return std::nullopt;
    QDateTime parsed = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!parsed.isValid()) return std::nullopt;
    // Only times with a zone are converted: 05:00+02:00 becomes 03:00 UTC, while 05:00 without a
    // zone stays 05:00 local time.
    if (parsed.timeSpec() != Qt::LocalTime) parsed = parsed.toUTC();
    return parsed;
}

// camelCase first for the duration keys, then the milliseconds, then the
// CUE length, which wins when it is positive.
std::optional<int> durationSecondsFromJson(const QJsonObject &json, std::optional<qint64> cueDurationMs) {
    // Zero or a negative CUE length does not count and lets the other keys decide. 2499 ms gives 2
    // seconds and 2500 ms gives 3.
    if (cueDurationMs && *cueDurationMs > 0) {
        const qint64 rounded = (*cueDurationMs + 500) / 1000;  // halves away from zero
        if (rounded <= std::numeric_limits<int>::max()) return int(rounded);
        // A CUE length too large for an int ends the search here; the other duration keys are not
        // tried.
        return std::nullopt;
    }
    if (const auto seconds = json::readInt(json, {"durationSeconds", "duration_seconds", "duration"}))
        return seconds;
    if (const auto ms = json::readInt64(json, {"durationMs", "duration_ms"})) {
        // Unlike the CUE length this is cut, not rounded: 2999 ms gives 2 seconds. The range check
        // comes before the narrowing, so an oversized value gives no duration.
        const qint64 truncated = *ms / 1000;  // toward zero
        if (truncated >= std::numeric_limits<int>::min() && truncated <= std::numeric_limits<int>::max())
            return int(truncated);
    }
    return std::nullopt;
}

// Text form, the first leading "." removed, lower-cased; not trimmed.
std::optional<QString> extensionFromJson(const QJsonObject &json) {
    std::optional<QString> text = json::readTextForm(json, {"extension", "file_extension"});
    if (!text) return std::nullopt;
    // One dot only: ".FLAC" becomes "flac", but "..FLAC" becomes ".flac".
    if (text->startsWith(QLatin1Char('.'))) text->remove(0, 1);
    return text->toLower();
}

}  // namespace

std::optional<Track> Track::tryFromJson(const QJsonObject &json) {
    std::optional<QString> id = json::readTextForm(json, {"id"});
    // The id is the one required field. Callers rely on an empty result meaning exactly this, and
    // count or log it as a track without id.
    if (!id) return std::nullopt;

    Track track(std::move(*id), json::readStrictText(json, {"title"}).value_or(QString(untitledTitle)));
    track.artist = json::readStrictText(json, {"artist"});
    track.album = json::readStrictText(json, {"album"});
    track.genres = json::readTextItems(json, {"genres", "genre"});
    track.sampleRateHz = json::readInt(json, {"sampleRateHz", "sample_rate", "sample_rate_hz"});
    track.streamUrl = json::readStrictText(json, {"streamUrl", "url"});
    track.artworkUrl = json::readStrictText(json, {"artworkUrl"});
    track.addedAt = dateTimeFromJson(json, {"added_at", "addedAt"});
    track.fileName = json::readStrictText(json, {"file_name", "fileName"});
    track.extension = extensionFromJson(json);
    track.format = json::readTextForm(json, {"format", "audio_format", "file_type", "mime_type", "mimeType"});
    track.path = json::readStrictText(json, {"path"});
    track.sizeBytes = json::readInt64(json, {"size_bytes", "sizeBytes"});
    track.bitrateKbps = json::readInt(json, {"bitrate_kbps", "bitrateKbps"});
    track.trackNumber = json::readInt(json, {"track_number", "trackNumber"});
    track.discNumber = json::readInt(json, {"disc_number", "discNumber"});
    track.cueOffsetMs = json::readInt64(json, {"cue_offset_ms", "cueOffsetMs"});
    track.cueDurationMs = json::readInt64(json, {"cue_duration_ms", "cueDurationMs"});
    track.parentPath = json::readStrictText(json, {"parent_path", "parentPath"});
    // Must follow the reading of cueDurationMs, which takes precedence over the durations in the
    // JSON.
    track.durationSeconds = durationSecondsFromJson(json, track.cueDurationMs);
    return track;
}

Track Track::fromJson(const QJsonObject &json) {
    std::optional<Track> track = tryFromJson(json);
    if (!track) throw TrackWithoutIdError();
    return *std::move(track);
}

QList<Track> readTrackItems(const QJsonValue &list) {
    QList<Track> tracks;
    if (!list.isArray()) return tracks;
    const QJsonArray items = list.toArray();
    tracks.reserve(items.size());
    // Counted so that a list with many such tracks writes one warning instead of one per track.
    // Items that are not objects are passed over without being counted.
    int withoutId = 0;
    for (const QJsonValueConstRef item : items) {
        if (!item.isObject()) continue;
        if (std::optional<Track> track = Track::tryFromJson(item.toObject()))
            tracks.append(*std::move(track));
        else
            ++withoutId;
    }
    if (withoutId > 0) DiagLog::warn("tracks", "track_without_id_skipped", {{"count", withoutId}});
    return tracks;
}

TrackList TrackList::fromJson(const QJsonValue &json) {
    TrackList list;
    if (!json.isObject()) return list;
    const QJsonObject map = json.toObject();
    list.tracks = readTrackItems(map.value(QLatin1StringView("tracks")));
    // The server's total may exceed the tracks in this reply. Without one, the tracks actually
    // read are counted, so skipped items do not add to it.
    list.total = json::readInt(map, {"total"}).value_or(int(list.tracks.size()));
    return list;
}

std::optional<LyricSearchResult> LyricSearchResult::fromJson(const QJsonValue &json) {
    if (!json.isObject()) return std::nullopt;
    const QJsonObject map = json.toObject();
    const QJsonValue trackValue = map.value(QLatin1StringView("track"));
    if (!trackValue.isObject()) return std::nullopt;
    std::optional<Track> track = Track::tryFromJson(trackValue.toObject());
    if (!track) {
        DiagLog::warn("tracks", "track_without_id_skipped", {{"count", 1}});
        return std::nullopt;
    }
    // A missing snippet does not reject the hit; it becomes an empty text.
    return LyricSearchResult{*std::move(track), json::readTextForm(map, {"snippet"}).value_or(QString())};
}

}  // namespace moravine
