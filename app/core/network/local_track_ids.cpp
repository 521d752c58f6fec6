/*
 * Recognises ids of local files in URLs and JSON bodies, and masks them in URLs. The checks come
 * down to isLocalTrackId, which looks for the prefix after leading blanks. In a query or a JSON
 * object a value counts only under a key that contains "id", while a path segment counts by
 * itself. The functions keep no state between calls.
 */
#include "core/network/local_track_ids.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QUrlQuery>

namespace moravine {

namespace {

const QString kPrefix = QStringLiteral("local:");
const QString kWithheld = QStringLiteral("local:\u2026");

// A plain substring test: "track_ids" and "albumId" match, and so does "width". An unrelated match
// does no harm, because the value must also start with the prefix.
bool namesIds(const QString &key) { return key.contains(QLatin1String("id"), Qt::CaseInsensitive); }

bool listHoldsLocalId(const QString &value) {
    for (const QString &item : value.split(QLatin1Char(',')))
        if (isLocalTrackId(item)) return true;
    return false;
}

// `value` sits under a key that names ids: a text or a list of texts.
bool namesLocalId(const QJsonValue &value) {
    if (value.isString()) return listHoldsLocalId(value.toString());
    if (value.isArray())
        for (const QJsonValue &item : value.toArray())
            if (item.isString() && isLocalTrackId(item.toString())) return true;
    return false;
}

bool jsonCarriesLocalTrackId(const QJsonValue &value, int depth) {
    if (depth > 32) return false;
    if (value.isArray()) {
        for (const QJsonValue &item : value.toArray())
            if (jsonCarriesLocalTrackId(item, depth + 1)) return true;
        return false;
    }
    if (!value.isObject()) return false;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // {"items":[{"id":"local:a"}]} is found by recursion: "items" does not name ids, so the
        // walk enters the array, then the object, where "id" matches.
        if (namesIds(it.key()) && namesLocalId(it.value())) return true;
        if (jsonCarriesLocalTrackId(it.value(), depth + 1)) return true;
    }
    return false;
}

}  // namespace

bool bodyCarriesLocalTrackId(const QByteArray &body) {
    // Cheap first: a body without the prefix names no local id.
    if (body.isEmpty() || !body.contains("local:")) return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) return false;
    return jsonCarriesLocalTrackId(document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()), 0);
}

bool isLocalTrackId(QStringView id) { return id.trimmed().startsWith(kPrefix); }

bool carriesLocalTrackId(const QUrl &url) {
    // Decoding comes before splitting, so "local:%2Fhome%2Fa.mp3" falls apart into "local:",
    // "home" and "a.mp3". The first piece still has the prefix, which is enough.
    for (const QString &segment : url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (isLocalTrackId(segment)) return true;
    const QUrlQuery query(url);
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded))
        if (namesIds(key) && listHoldsLocalId(value)) return true;
    return false;
}

QUrl withoutLocalTrackIds(const QUrl &url) {
    if (!carriesLocalTrackId(url)) return url;
    QUrl result(url);
    // The path up to the first local id; the rest of it is the file's path.
    const QString path = url.path(QUrl::FullyDecoded);
    // "/api/v1/tracks/local:/home/a.mp3/artwork" becomes "/api/v1/tracks/local:…". The index is -1
    // when just the query holds an id, and the path then stays.
    const qsizetype at = path.indexOf(kPrefix);
    if (at >= 0) result.setPath(path.left(at) + kWithheld);
    const QUrlQuery query(url);
    if (!query.isEmpty()) {
        QUrlQuery kept;
        // The whole value is replaced, so "7,local:/a.mp3" under "ids" loses its 7 too.
        for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded))
            kept.addQueryItem(key, namesIds(key) && listHoldsLocalId(value) ? kWithheld : value);
        result.setQuery(kept);
    }
    return result;
}

QString localTrackIdRefusedMessage() {
    return QStringLiteral("A track on this computer is never sent to the server.");
}

}  // namespace moravine
