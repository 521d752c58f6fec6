#pragma once
// One listened stretch of a track: reported to the server so its listening
// statistics see it, kept in the outbox until the server has it.
//
// JSON (storage and wire), keys in this order:
//   {"event_id": text, "track_id": text, "listened_ms": integer,
//    "completed": boolean, "played_at": "2026-01-02T03:04:05.678Z"}

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace moravine {

struct ListeningEvent {
    QString eventId;
    QString trackId;
    qint64 listenedMs = 0;
    // True only for the stretch that ended with the track's completion.
    bool completed = false;
    // When the stretch began (UTC).
    QDateTime playedAt;

    // The compact JSON text with the keys in their fixed order.
    QString toJsonText() const;
    QJsonObject toJson() const;
    // Tolerant: missing ids read as empty text, listened_ms is truncated
    // (missing: 0), completed is true only for JSON true, a missing or
    // unparsable played_at reads as the epoch. A value of the wrong JSON type
    // under event_id, track_id, listened_ms or played_at makes the item
    // unreadable (nothing).
    static std::optional<ListeningEvent> fromJson(const QJsonObject &json);

    friend bool operator==(const ListeningEvent &, const ListeningEvent &) = default;
};

// "listen-<UTC microseconds since the epoch>-<8 lower-case hex digits of a
// secure random 32-bit number>".
QString newListeningEventId();

}  // namespace moravine
