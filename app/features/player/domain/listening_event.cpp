/*
 * Writes a listening event as JSON in two shapes, compact text and a QJsonObject, reads one back,
 * and makes ids for new events. Both writers take the time from the same helper, so it always
 * leaves in UTC with milliseconds. Reading starts from a default event and fills in what the
 * object holds, so an absent key keeps its default.
 */
#include "features/player/domain/listening_event.h"

#include "core/json/json_text.h"

#include <QRandomGenerator>

#include <chrono>
#include <cmath>

namespace moravine {

namespace {

QString playedAtText(const QDateTime &time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

}  // namespace

// The text is joined by hand because a QJsonObject keeps its keys sorted, which would put
// "completed" first. No quotes are added around the strings here, so compactJsonString has to
// supply them.
QString ListeningEvent::toJsonText() const {
    return QStringLiteral("{\"event_id\":") + compactJsonString(eventId) + QStringLiteral(",\"track_id\":") +
           compactJsonString(trackId) + QStringLiteral(",\"listened_ms\":") + QString::number(listenedMs) +
           QStringLiteral(",\"completed\":") + (completed ? QStringLiteral("true") : QStringLiteral("false")) +
           QStringLiteral(",\"played_at\":") + compactJsonString(playedAtText(playedAt)) + QLatin1Char('}');
}

QJsonObject ListeningEvent::toJson() const {
    return QJsonObject{{QStringLiteral("event_id"), eventId},
                       {QStringLiteral("track_id"), trackId},
                       {QStringLiteral("listened_ms"), listenedMs},
                       {QStringLiteral("completed"), completed},
                       {QStringLiteral("played_at"), playedAtText(playedAt)}};
}

std::optional<ListeningEvent> ListeningEvent::fromJson(const QJsonObject &json) {
    // Answers false only for a value of the wrong type. An absent or null value answers true and
    // leaves `out` as it was.
    auto textField = [&](const char *key, QString &out) {
        const QJsonValue value = json.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull()) return true;
        if (!value.isString()) return false;
        out = value.toString();
        return true;
    };
    ListeningEvent event;
    if (!textField("event_id", event.eventId) || !textField("track_id", event.trackId)) return std::nullopt;

    const QJsonValue listened = json.value(QLatin1String("listened_ms"));
    if (!listened.isUndefined() && !listened.isNull()) {
        if (!listened.isDouble() || !std::isfinite(listened.toDouble())) return std::nullopt;
        const double truncated = std::trunc(listened.toDouble());
        // Below 2^53 (about 9.007e15) a double holds whole numbers exactly, so within this bound
        // the cast to qint64 loses nothing. 1234.9 has become 1234 by now; negative numbers pass.
        if (std::abs(truncated) > 9.0e15) return std::nullopt;
        event.listenedMs = qint64(truncated);
    }
    // A 1 or "true" here reads as false and does not reject the event.
    event.completed = json.value(QLatin1String("completed")) == QJsonValue(true);

    QString playedAt;
    if (!textField("played_at", playedAt)) return std::nullopt;
    QDateTime parsed = QDateTime::fromString(playedAt.trimmed(), Qt::ISODateWithMs);
    event.playedAt = parsed.isValid() ? parsed.toUTC() : QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    return event;
}

QString newListeningEventId() {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const quint32 random = QRandomGenerator::system()->generate();
    // The padding keeps the random part at eight digits: 0x2a becomes "0000002a".
    return QStringLiteral("listen-%1-%2").arg(micros).arg(random, 8, 16, QLatin1Char('0'));
}

}  // namespace moravine
