#pragma once
// The on-disk artwork cache of one server and user.
//
// resolve() answers the file: URL of a local copy of the requested image,
// or nothing. Fresh copies are served without a request; stale ones are
// revalidated with If-None-Match (a 304 renews them); when the server cannot
// be reached a stale copy is served as it is. Image files are named after
// the cache key and a version taken from the entity tag or the content, so
// unchanged content is never written twice. All servers and users share one
// folder and its quota of 262,144,000 bytes; the least used images go first.
// At most four downloads run at once in the whole process. A cover the
// server does not have (404) is normal: it is asked for once per run (until
// the repository is rebuilt) and noted once, at debug level
// ("moravine.artwork").

#include "core/artwork/artwork_cache_request.h"
#include "core/artwork/artwork_cache_scope.h"
#include "core/artwork/artwork_cache_store.h"
#include "core/network/http_request.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

class HttpClient;

class ArtworkCacheRepository : public std::enable_shared_from_this<ArtworkCacheRepository> {
public:
    static constexpr qint64 quotaBytes = 262144000;

    ArtworkCacheRepository(QString directory, ArtworkCacheScope scope, std::shared_ptr<HttpClient> client);

    // The application-support folder's "moravine-artwork-cache".
    static QString defaultDirectory();

    const QString &directory() const { return _directory; }
    const ArtworkCacheScope &scope() const { return _scope; }

    // The file: URL of the cached image, or nothing. Network and file
    // failures while fetching or storing never reach the caller; a failed
    // first load of the folder does, every time.
    QCoro::Task<std::optional<QUrl>> resolve(ArtworkCacheRequest request);

    // Lower-case hex SHA-256 of "<scope key>|<source>|<size>|<url without token>".
    QString cacheKey(const ArtworkCacheRequest &request) const;

    // Completes once the index writes scheduled so far have ended.
    QCoro::Task<void> flush();

    // The first 16 hex digits of the SHA-256 of the entity tag when there is
    // a non-empty one, else of the body.
    static QString versionFor(const QByteArray &body, const std::optional<QString> &etag);
    // Now plus the Cache-Control max-age (3,600 s without one), bounded to
    // 60 s .. 86,400 s.
    static QDateTime expiryFrom(const HttpHeaders &headers, const QDateTime &now);

private:
    // What the index holds for one key, read once per resolution.
    struct Cached {
        QString key;
        std::optional<ArtworkCacheEntry> entry;
        bool fileExists = false;  // the entry's image is on disk
    };

    static QCoro::Task<std::optional<QUrl>> _resolve(std::shared_ptr<ArtworkCacheRepository> self,
                                                     ArtworkCacheRequest request);
    // The steps of one resolution.
    Cached _lookUp(const ArtworkCacheRequest &request) const;
    static HttpRequest _revalidatingRequest(const ArtworkCacheRequest &request, const Cached &cached);
    // The reply, or nothing when the server could not be reached or refused.
    static QCoro::Task<std::optional<HttpResponseData>> _fetch(std::shared_ptr<HttpClient> client,
                                                               HttpRequest request);
    // The cached image (touched), or nothing without one.
    std::optional<QUrl> _serveStale(const Cached &cached);
    // A 304: the cached image stays, with a new expiry.
    QUrl _renew(const Cached &cached, const HttpHeaders &headers);
    // A new body: written, indexed and within the quota.
    std::optional<QUrl> _keepNewImage(const Cached &cached, const HttpResponseData &response);
    std::optional<QUrl> _cachedFileUrl(const Cached &cached) const;
    QString _filePath(const QString &fileName) const { return _store->filePath(fileName); }
    void _touch(const QString &key, const ArtworkCacheEntry &entry);
    void _enforceQuota(const QString &keep);
    void _deleteFile(const QString &fileName);

    QString _directory;
    ArtworkCacheScope _scope;
    QString _scopeKey;
    std::shared_ptr<HttpClient> _client;
    std::shared_ptr<ArtworkCacheStore> _store;
    // Cache keys the server answered 404 for in this run.
    QSet<QString> _missing;
};

}  // namespace moravine
