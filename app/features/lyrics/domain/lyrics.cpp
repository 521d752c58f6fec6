/*
 * Turns the server's JSON reply into a Lyrics value, checking two fields for type first, so a bad
 * reply throws before anything is filled in.
 */
#include "features/lyrics/domain/lyrics.h"

#include <QJsonObject>

namespace moravine {

Lyrics Lyrics::fromJson(const QString &requestedTrackId, const QJsonValue &reply) {
    const QJsonObject map = reply.isObject() ? reply.toObject() : QJsonObject();
    for (const char *key : {"path", "encoding"}) {
        const QJsonValue value = map.value(QLatin1String(key));
        // null counts as absent (servers write it for a missing file).
        if (!value.isUndefined() && !value.isNull() && !value.isString())
            throw LyricsFormatError(QByteArray("lyrics reply: \"") + key + "\" is not text");
    }
    Lyrics lyrics;
    // A missing, null, array or object id falls back to the requested one; a numeric 42 becomes
    // "42".
    const QJsonValue id = map.value(QLatin1String("track_id"));
    if (id.isString())
        lyrics.trackId = id.toString();
    else if (id.isDouble())
        lyrics.trackId = QString::number(id.toDouble(), 'g', 17);
    else if (id.isBool())
        lyrics.trackId = id.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    else
        lyrics.trackId = requestedTrackId;
    // Content of another type raises no error, unlike "path" and "encoding"; it just leaves the
    // text empty.
    const QJsonValue content = map.value(QLatin1String("content"));
    if (content.isString()) lyrics.content = content.toString();
    return lyrics;
}

}  // namespace moravine
