#pragma once
// ListeningReport: what the signed-in user listened to in one calendar year,
// as the server computes it. The reply is read leniently: unreadable
// counters read as 0, heatmap days without a strict calendar date and
// ranking rows without a usable track id are dropped, and nothing in the
// body makes reading fail.

#include "library/domain/track.h"

#include <QDate>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

namespace moravine {

struct ListeningHeatmapEntry {
    QDate date;  // a UTC calendar date
    int count = 0;

    friend bool operator==(const ListeningHeatmapEntry &, const ListeningHeatmapEntry &) = default;
};

struct RankedTrack {
    Track track;
    int playCount = 0;

    // One ranking row: the track is the row's "track" map or the row itself;
    // without an id there it takes the row's "track_id", the row's "id", then
    // the track map's "track_id". Nothing when the id is blank or "null".
    static std::optional<RankedTrack> fromJson(const QJsonObject &row);
};

struct ListeningReport {
    int year = 0;
    int totalSeconds = 0;
    int playCount = 0;
    int activeDays = 0;
    int songCount = 0;
    int albumCount = 0;
    QList<ListeningHeatmapEntry> heatmap;  // in reply order
    QList<RankedTrack> topTracks;          // the server's ranking, not re-sorted

    // `body` is the report map itself or a map whose "data" is the report
    // map; anything else reads as an empty report of `requestedYear`.
    static ListeningReport fromJson(const QJsonValue &body, int requestedYear);

    bool hasListeningHistory() const {
        return playCount > 0 || totalSeconds > 0 || !heatmap.isEmpty() || !topTracks.isEmpty();
    }
};

// A date the server sends as exactly "YYYY-MM-DD" (surrounding blanks
// allowed) that exists on the calendar; anything else, a time of day
// included, gives nothing.
std::optional<QDate> readServerDate(const QJsonValue &value);

// The listening time of the report pages: m:ss below one hour, h:mm:ss from
// one hour on (hours never capped). Negative durations read as 0.
QString formatReportDuration(qint64 seconds);

// A year outside 1000..9999 asked of the report API.
class ReportYearError : public std::invalid_argument {
public:
    ReportYearError() : std::invalid_argument("year: Must be a four-digit year.") {}
    static QString parameterName() { return QStringLiteral("year"); }
    static QString message() { return QStringLiteral("Must be a four-digit year."); }
};

}  // namespace moravine
