/*
 * Reads the server's report reply into a ListeningReport and formats listening times. fromJson
 * first finds the report map, then reads each part on its own, so a missing part falls back
 * without touching the others. Most values are looked up under several key names. Unreadable
 * counters become 0, while heatmap days and ranking rows that cannot be used are left out. Both
 * heatmap forms pass their dates through readServerDate.
 */
#include "features/reports/domain/listening_report.h"

#include "core/json/json_reader.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <exception>
#include <limits>

namespace moravine {

namespace {

// The report map of a reply: its "data" when that is a map, else the map
// itself; anything but a map reads as an empty map.
QJsonObject reportMap(const QJsonValue &body) {
    if (!body.isObject()) return {};
    const QJsonObject map = body.toObject();
    // {"data": {...}} is unwrapped; with {"data": null, "year": 2024} the outer map is the report.
    const QJsonValue data = map.value(QLatin1StringView("data"));
    return data.isObject() ? data.toObject() : map;
}

int counter(const QJsonObject &map, json::Keys keys) { return json::readInt(map, keys).value_or(0); }

int totalSecondsOf(const QJsonObject &map) {
    // Milliseconds win when readable; an unreadable value falls through to
    // the seconds keys, of which the first present one decides alone.
    if (const std::optional<qint64> ms = json::readInt64(map, {"total_listened_ms"})) {
        // Division drops the rest, so 59999 ms counts as 59 s. The clamp must come before the
        // cast: 3000000000 s does not fit an int and stops at 2147483647.
        const qint64 seconds = *ms / 1000;
        return int(std::clamp<qint64>(seconds, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }
    return counter(map, {"total_listening_seconds", "total_duration_seconds", "listening_seconds", "total_seconds",
                         "duration_seconds"});
}

QList<ListeningHeatmapEntry> heatmapFrom(const QJsonValue &value) {
    QList<ListeningHeatmapEntry> entries;
    if (value.isObject()) {
        const QJsonObject map = value.toObject();
        // Map form: the key is the day and the value its count, as in {"2024-03-05": 7}. A key
        // that is no date is skipped, while an unreadable count keeps its day with 0.
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            const std::optional<QDate> date = readServerDate(QJsonValue(it.key()));
            if (!date || date->year() <= 0) continue;
            entries.append({*date, json::readInt(it.value()).value_or(0)});
        }
    } else if (value.isArray()) {
        // List form: an object per day, with day and count under one of several names.
        for (const QJsonObject &item : json::readObjectItems(value)) {
            const std::optional<QDate> date =
                readServerDate(json::firstPresent(item, {"date", "day", "listened_at"}));
            if (!date) continue;
            entries.append({*date, counter(item, {"play_count", "count", "plays", "value"})});
        }
    }
    return entries;
}

QList<RankedTrack> rankedTracksFrom(const QJsonValue &value) {
    QList<RankedTrack> rows;
    for (const QJsonObject &item : json::readObjectItems(value))
        if (std::optional<RankedTrack> row = RankedTrack::fromJson(item)) rows.append(*std::move(row));
    return rows;
}

}  // namespace

std::optional<QDate> readServerDate(const QJsonValue &value) {
    if (!value.isString()) return std::nullopt;
    // Static, so the pattern is compiled once. The anchors refuse a trailing time of day, and the
    // fixed widths refuse 2024-3-5.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const QRegularExpressionMatch match = pattern.match(value.toString().trimmed());
    if (!match.hasMatch()) return std::nullopt;
    const int year = match.captured(1).toInt();
    const int month = match.captured(2).toInt();
    const int day = match.captured(3).toInt();
    // QDate refuses impossible days (2023-02-29, 2024-13-01) by being invalid.
    const QDate date(year, month, day);
    if (!date.isValid() || date.year() != year || date.month() != month || date.day() != day) return std::nullopt;
    return date;
}

QString formatReportDuration(qint64 rawSeconds) {
    const qint64 s = std::clamp<qint64>(rawSeconds, 0, qint64(1) << 31);
    const qint64 h = s / 3600;
    const qint64 m = (s % 3600) / 60;
    const qint64 r = s % 60;
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    // Only the leading number goes unpadded: 125 s gives 2:05 and 3725 s gives 1:02:05.
    if (h < 1) return QString::number(m) + QLatin1Char(':') + two(r);
    return QString::number(h) + QLatin1Char(':') + two(m) + QLatin1Char(':') + two(r);
}

std::optional<RankedTrack> RankedTrack::fromJson(const QJsonObject &row) {
    const QJsonValue nested = row.value(QLatin1StringView("track"));
    QJsonObject trackMap = nested.isObject() ? nested.toObject() : row;
    const QJsonValue id = trackMap.value(QLatin1StringView("id"));
    // Only a missing or null id takes a fallback; an empty string stays as it is and meets the
    // blank test below.
    if (id.isUndefined() || id.isNull()) {
        QJsonValue fallback = json::firstPresent(row, {"track_id", "id"});
        if (fallback.isUndefined()) fallback = json::firstPresent(trackMap, {"track_id"});
        // Goes into a local copy: {"track_id": 7, "track": {"title": "A"}} is parsed as the track
        // map with id 7 added, and the row stays as it was.
        if (!fallback.isUndefined()) trackMap.insert(QStringLiteral("id"), fallback);
    }
    std::optional<Track> track;
    try {
        track = Track::tryFromJson(trackMap);
    } catch (const std::exception &) {
        // A field of the wrong type: the row is unusable, the report is not.
        return std::nullopt;
    }
    if (!track) return std::nullopt;
    const QString trimmed = track->id.trimmed();
    if (trimmed.isEmpty() || track->id == QLatin1String("null")) return std::nullopt;
    // Plays come from the row, not from the nested track map, so a play_count inside "track" is
    // not used.
    return RankedTrack{*std::move(track), counter(row, {"play_count", "plays", "count", "times"})};
}

ListeningReport ListeningReport::fromJson(const QJsonValue &body, int requestedYear) {
    const QJsonObject map = reportMap(body);
    ListeningReport report;
    // The year in the reply wins over the requested one when it can be read.
    report.year = json::readInt(map, {"year"}).value_or(requestedYear);
    report.totalSeconds = totalSecondsOf(map);
    report.playCount = counter(map, {"play_count", "total_plays", "listening_count", "plays"});
    report.activeDays = counter(map, {"active_days", "listening_days", "days_listened"});
    report.songCount = counter(map, {"song_count", "track_count", "unique_tracks"});
    report.albumCount = counter(map, {"album_count", "unique_albums"});
    report.heatmap = heatmapFrom(json::firstPresent(map, {"heatmap", "daily_activity", "daily_listening", "calendar"}));
    report.topTracks = rankedTracksFrom(json::firstPresent(map, {"top_tracks", "hot_tracks", "popular_tracks"}));
    return report;
}

}  // namespace moravine
