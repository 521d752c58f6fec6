#pragma once
// One lyric document kept on this device for a track (online lyrics found by
// the automatic fetcher), and its JSON form in the override store's index:
// {"trackId", "content", "source", "savedAt" (ISO-8601)}.

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace moravine {

struct OnlineLyricsOverride {
    QString trackId;  // never empty
    QString content;  // the raw lyric document
    QString source;   // provider or source name; may be empty
    QDateTime savedAt;  // local time

    // Nothing unless the value is a map with a non-empty text "trackId" and a
    // text "content". A "source" that is not text reads as empty; a missing
    // or unparsable "savedAt" as the epoch (local time).
    static std::optional<OnlineLyricsOverride> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;

    bool operator==(const OnlineLyricsOverride &other) const = default;
};

}  // namespace moravine
