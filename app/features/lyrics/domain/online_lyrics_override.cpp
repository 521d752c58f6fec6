/*
 * Converts one stored lyric entry between JSON and its struct, rejecting entries without a usable
 * track id or content and filling defaults for the rest.
 */
#include "features/lyrics/domain/online_lyrics_override.h"

#include <QJsonValue>

namespace moravine {

namespace {

// Null, missing, array and object values give an empty string, which fails date parsing and so
// leads fromJson to its epoch fallback.
QString onlineLyricsOverrideTextOf(const QJsonValue &value) {
    if (value.isString()) return value.toString();
    // 17 significant digits are enough for a double to survive the trip through text.
    if (value.isDouble()) return QString::number(value.toDouble(), 'g', 17);
    if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString();
}

}  // namespace

std::optional<OnlineLyricsOverride> OnlineLyricsOverride::fromJson(const QJsonValue &value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject map = value.toObject();
    const QJsonValue trackId = map.value(QLatin1String("trackId"));
    const QJsonValue content = map.value(QLatin1String("content"));
    // A missing key reads as undefined, so isString rejects it too; empty content is accepted.
    if (!trackId.isString() || trackId.toString().isEmpty() || !content.isString()) return std::nullopt;
    OnlineLyricsOverride entry;
    entry.trackId = trackId.toString();
    entry.content = content.toString();
    const QJsonValue source = map.value(QLatin1String("source"));
    if (source.isString()) entry.source = source.toString();
    QDateTime savedAt = QDateTime::fromString(onlineLyricsOverrideTextOf(map.value(QLatin1String("savedAt"))), Qt::ISODateWithMs);
    if (!savedAt.isValid()) savedAt = QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime);
    entry.savedAt = savedAt;
    return entry;
}

QJsonObject OnlineLyricsOverride::toJson() const {
    // Local times are written without a zone suffix, and fromString reads such text back as local
    // time.
    return QJsonObject{{QStringLiteral("trackId"), trackId},
                       {QStringLiteral("content"), content},
                       {QStringLiteral("source"), source},
                       {QStringLiteral("savedAt"), savedAt.toString(Qt::ISODateWithMs)}};
}

}  // namespace moravine
