/*
 * Derives stable names for offline data from ids typed or stored in varying forms. The constructor
 * trims and checks its texts and normalises the base URL; cacheKey then hashes the cleaned fields,
 * so equal owners get equal keys. fromJson goes through the same constructor, which means stored
 * data meets the same rules as new data.
 */
#include "features/offline/domain/offline_cache_scope.h"

#include "core/json/json_text.h"
#include "features/offline/domain/offline_errors.h"
#include "features/offline/domain/offline_records.h"

#include <QCryptographicHash>
#include <QUrl>

namespace moravine {

namespace {

QString offlineCacheScopeSha256Hex(const QString &text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// `name` ends up in the exception, so the caller learns which argument was blank.
QString requireText(const QString &value, const char *name) {
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty()) throw OfflineArgumentError(QString::fromLatin1(name), QStringLiteral("Must not be empty."));
    return trimmed;
}

}  // namespace

QString normalizeOfflineServerUrl(const QString &serverBaseUrl) {
    const QString text = serverBaseUrl.trimmed();
    QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty()) {
        throw OfflineArgumentError(QStringLiteral("serverBaseUrl"), QStringLiteral("Must be an http(s) URL with a host."),
                                   serverBaseUrl);
    }
    // Taken in encoded form, so an escaped "%2F" at the end is not mistaken for a separator and
    // cut.
    QString path = url.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    url.setScheme(scheme);
    url.setHost(url.host().toLower());
    // The path is already encoded. The default mode of setPath would escape its percent signs a
    // second time.
    url.setPath(path, QUrl::TolerantMode);
    return url.toString(QUrl::FullyEncoded);
}

// The hash has 64 hexadecimal digits, so an id with slashes or other special characters still
// gives a usable file name.
QString offlineTrackKey(const QString &trackId) { return offlineCacheScopeSha256Hex(requireText(trackId, "trackId")); }

QString offlineJoinPath(const QString &first, const QString &second) {
    if (first.endsWith(QLatin1Char('/')) || first.endsWith(QLatin1Char('\\'))) return first + second;
    return first + QLatin1Char('/') + second;
}

OfflineCacheScope::OfflineCacheScope(const QString &profileId, const QString &serverBaseUrl,
                                     const std::optional<QString> &serverIdentity, const QString &userId) {
    _profileId = requireText(profileId, "profileId");
    _userId = requireText(userId, "userId");
    _serverBaseUrl = normalizeOfflineServerUrl(serverBaseUrl);
    // Needs _serverBaseUrl to be set first, as it is the fallback. An identity that is present but
    // blank throws instead of falling back.
    _serverIdentity = requireText(serverIdentity.value_or(_serverBaseUrl), "serverIdentity");
}

QString OfflineCacheScope::cacheKey() const {
    // Member order and spacing are part of the hashed text: changing them would give existing
    // owners another directory. The single arg() call fills the places together, so a "%2" inside
    // a profile id is not replaced.
    const QString json = QStringLiteral("{\"profileId\":%1,\"serverIdentity\":%2,\"userId\":%3}")
                             .arg(compactJsonString(_profileId), compactJsonString(_serverIdentity),
                                  compactJsonString(_userId));
    return offlineCacheScopeSha256Hex(json);
}

QString OfflineCacheScope::toString() const {
    return QStringLiteral("OfflineCacheScope(profileId: %1, userId: %2, serverIdentity: %3)")
        .arg(_profileId, _userId, _serverIdentity);
}

QByteArray OfflineCacheScope::toJson() const {
    return offline_json::object({{"profileId", offline_json::text(_profileId)},
                                 {"serverIdentity", offline_json::text(_serverIdentity)},
                                 {"serverBaseUrl", offline_json::text(_serverBaseUrl)},
                                 {"userId", offline_json::text(_userId)}});
}

OfflineCacheScope OfflineCacheScope::fromJson(const QJsonObject &json) {
    return OfflineCacheScope(offline_json::readText(json, "profileId").value_or(QString()),
                             offline_json::readText(json, "serverBaseUrl").value_or(QString()),
                             offline_json::readText(json, "serverIdentity"),
                             offline_json::readText(json, "userId").value_or(QString()));
}

}  // namespace moravine
