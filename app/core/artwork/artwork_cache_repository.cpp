/*
 * Answers image requests from a folder of files plus an index, and goes to the server when the
 * copy is absent or expired. resolve() waits for the index to load, looks the request up, and then
 * serves, fetches, renews or replaces the image. The index belongs to a store that repositories
 * for one folder share, so it can change at each co_await, and a lookup made before a request is
 * only a snapshot. Steps that change the index also schedule its write.
 */
#include "core/artwork/artwork_cache_repository.h"

#include "core/artwork/artwork_fetch_limiter.h"
#include "core/network/http_client.h"
#include "core/network/not_found_expected.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

namespace moravine {

namespace {

// Debug lines are off unless asked for (QT_LOGGING_RULES="moravine.artwork.debug=true").
Q_LOGGING_CATEGORY(lcArtwork, "moravine.artwork", QtInfoMsg)

QString sha256Hex(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QUrl fileUrl(const QString &path) { return QUrl::fromLocalFile(path); }

// Writes `body` to `path` through a uniquely named temporary file.
bool writeImage(const QString &directory, const QString &path, const QByteArray &body) {
    if (!QDir().mkpath(directory)) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(body) != body.size()) {
        // A short write, as on a full disk, must not replace an existing image: after
        // cancelWriting(), commit() discards the temporary file and leaves `path` as it was.
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit();
}

}  // namespace

// The scope key is built from the member because the argument has been moved from by then, so
// _scope must stay declared before _scopeKey, and _directory before _store. Repositories for one
// folder get the same store.
ArtworkCacheRepository::ArtworkCacheRepository(QString directory, ArtworkCacheScope scope,
                                               std::shared_ptr<HttpClient> client)
    : _directory(std::move(directory)),
      _scope(std::move(scope)),
      _scopeKey(_scope.key()),
      _client(std::move(client)),
      _store(ArtworkCacheStore::forDirectory(_directory)) {}

QString ArtworkCacheRepository::defaultDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/moravine-artwork-cache");
}

QString ArtworkCacheRepository::cacheKey(const ArtworkCacheRequest &request) const {
    // The scope key keeps two users with the same URL apart, and leaving out the token lets a copy
    // outlive a token change. Sizes 200 and 400 of one cover are two entries.
    const QString text = _scopeKey + QLatin1Char('|') + request.source + QLatin1Char('|') +
                         QString::number(request.size) + QLatin1Char('|') + request.urlWithoutToken();
    return sha256Hex(text.toUtf8());
}

QString ArtworkCacheRepository::versionFor(const QByteArray &body, const std::optional<QString> &etag) {
    // An empty tag would give every such image the same version, so the body is hashed instead.
    const QByteArray source = etag && !etag->isEmpty() ? etag->toUtf8() : body;
    return sha256Hex(source).left(16);
}

QDateTime ArtworkCacheRepository::expiryFrom(const HttpHeaders &headers, const QDateTime &now) {
    static const QRegularExpression maxAge(QStringLiteral("max-age=(\\d+)"));
    const QString cacheControl = QString::fromLatin1(headers.value("cache-control"));
    qint64 seconds = 3600;
    const QRegularExpressionMatch match = maxAge.match(cacheControl);
    if (match.hasMatch()) {
        bool ok = false;
        const qint64 parsed = match.captured(1).toLongLong(&ok);
        // A number too long for 64 bits leaves the default of 3600 in place.
        if (ok) seconds = parsed;
    }
    // For example, max-age=30 becomes 60, max-age=604800 becomes 86400, and max-age=7200 stays.
    seconds = qBound(qint64(60), seconds, qint64(86400));
    return now.addSecs(seconds);
}

QCoro::Task<void> ArtworkCacheRepository::flush() { return _store->flushWrites(); }

// The repository must be owned by a shared_ptr, or shared_from_this() throws. The static
// _resolve() holds that pointer, so the repository stays alive during a request even if its owner
// lets go.
QCoro::Task<std::optional<QUrl>> ArtworkCacheRepository::resolve(ArtworkCacheRequest request) {
    // Named arguments: g++ 12 destroys a temporary passed to a coroutine twice.
    auto self = shared_from_this();
    return _resolve(self, std::move(request));
}

void ArtworkCacheRepository::_touch(const QString &key, const ArtworkCacheEntry &entry) {
    // copyWith() makes its copy before insert() runs, so `entry` may refer to a value inside this
    // same map.
    _store->entries().insert(key, entry.copyWith(entry.hits + 1, QDateTime::currentDateTime()));
    _store->scheduleWrite();
}

void ArtworkCacheRepository::_deleteFile(const QString &fileName) {
    // A file that cannot be deleted stays; its entry is gone either way.
    QFile::remove(_filePath(fileName));
}

// Adds up the sizes recorded in the index, not those on disk, and removes entries until the sum
// fits. `keep` is counted but is no candidate, so the total stays over the quota if that image
// alone exceeds it.
void ArtworkCacheRepository::_enforceQuota(const QString &keep) {
    ArtworkEntryMap &entries = _store->entries();
    qint64 total = 0;
    for (const QString &key : entries.keys()) total += entries.find(key)->bytes;
    if (total <= quotaBytes) return;

    struct Candidate {
        QString key;
        ArtworkCacheEntry entry;
    };
    // Copies, since removing entries changes the key list that a direct loop would be walking.
    std::vector<Candidate> candidates;
    for (const QString &key : entries.keys())
        if (key != keep) candidates.push_back({key, *entries.find(key)});
    // Fewer hits go first, and equal hits fall back to the older access: 1 hit today goes before 5
    // hits last week.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        if (a.entry.hits != b.entry.hits) return a.entry.hits < b.entry.hits;
        return a.entry.lastAccessedAt < b.entry.lastAccessedAt;
    });
    for (const Candidate &candidate : candidates) {
        if (total <= quotaBytes) break;
        if (const auto removed = entries.remove(candidate.key)) {
            _deleteFile(removed->fileName);
            total -= removed->bytes;
        }
    }
}

QCoro::Task<std::optional<QUrl>> ArtworkCacheRepository::_resolve(std::shared_ptr<ArtworkCacheRepository> self,
                                                                  ArtworkCacheRequest request) {
    // Until the load ends the index is empty and a lookup would miss images on disk. A failed load
    // throws at the co_await and reaches the caller.
    auto initialize = self->_store->initialize();
    co_await std::move(initialize);

    const Cached cached = self->_lookUp(request);
    if (cached.fileExists && cached.entry->expiresAt > QDateTime::currentDateTime()) {
        self->_touch(cached.key, *cached.entry);
        co_return self->_cachedFileUrl(cached);
    }
    // A remembered 404 counts only without a copy on disk; with one, the server is asked again
    // once the copy has expired.
    if (!cached.fileExists && self->_missing.contains(cached.key)) co_return std::nullopt;

    auto fetching = _fetch(self->_client, _revalidatingRequest(request, cached));
    const std::optional<HttpResponseData> response = co_await std::move(fetching);
    if (response && response->statusCode == 404) {
        // An expired copy can bring the same 404 again; this check keeps the debug line to once
        // per key.
        if (!self->_missing.contains(cached.key)) {
            self->_missing.insert(cached.key);
            qCDebug(lcArtwork).noquote() << "no artwork on the server for" << request.source << "size" << request.size;
        }
        co_return self->_serveStale(cached);
    }
    // Unreachable or refused: a stale copy is better than none.
    if (!response) co_return self->_serveStale(cached);
    if (response->statusCode == 304 && cached.fileExists) co_return self->_renew(cached, response->headers);
    if (response->statusCode != 304 && !response->body.isEmpty()) co_return self->_keepNewImage(cached, *response);
    // An empty body, or a 304 without a usable copy: nothing changes.
    co_return self->_cachedFileUrl(cached);
}

ArtworkCacheRepository::Cached ArtworkCacheRepository::_lookUp(const ArtworkCacheRequest &request) const {
    Cached cached;
    cached.key = cacheKey(request);
    // Copied by value, because a pointer into the map might not survive the wait for the server.
    if (const ArtworkCacheEntry *found = _store->entries().find(cached.key)) cached.entry = *found;
    cached.fileExists = cached.entry && QFile::exists(_filePath(cached.entry->fileName));
    return cached;
}

HttpRequest ArtworkCacheRepository::_revalidatingRequest(const ArtworkCacheRequest &request, const Cached &cached) {
    HttpRequest httpRequest = HttpRequest::get(request.url);
    // 304 passes next to 2xx because it is a useful reply to a revalidation. 404 is left out and
    // reaches _fetch() as a failure.
    httpRequest.withResponseType(HttpResponseType::bytes)
        .withStatusRule([](int status) { return status == 304 || (status >= 200 && status <= 299); })
        .withMarker(RequestMarker::notFoundExpected);
    if (request.receiveTimeout) httpRequest.withTimeouts(std::nullopt, request.receiveTimeout);
    // Sent only with the file on disk: a 304 brings no body, so without a copy there would be
    // nothing to show.
    if (cached.fileExists && cached.entry->etag && !cached.entry->etag->isEmpty())
        httpRequest.withHeader("If-None-Match", cached.entry->etag->toUtf8());
    return httpRequest;
}

QCoro::Task<std::optional<HttpResponseData>> ArtworkCacheRepository::_fetch(std::shared_ptr<HttpClient> client,
                                                                            HttpRequest request) {
    try {
        // The function owns copies of the client pointer and the request, so both stay valid while
        // it waits for a download slot.
        std::function<QCoro::Task<HttpResponseData>()> fetch = [client, request]() { return client->send(request); };
        auto download = artworkFetchLimiter().run<HttpResponseData>(std::move(fetch));
        co_return co_await std::move(download);
    } catch (const HttpFailure &failure) {
        // "Not here" is an answer, not a failure: the caller remembers it.
        if (failure.response() && failure.response()->statusCode == 404) co_return *failure.response();
    }
    co_return std::nullopt;
}

std::optional<QUrl> ArtworkCacheRepository::_cachedFileUrl(const Cached &cached) const {
    if (!cached.fileExists) return std::nullopt;
    return fileUrl(_filePath(cached.entry->fileName));
}

std::optional<QUrl> ArtworkCacheRepository::_serveStale(const Cached &cached) {
    if (!cached.fileExists) return std::nullopt;
    // The entry may have changed while the request ran.
    const ArtworkCacheEntry *current = _store->entries().find(cached.key);
    _touch(cached.key, current ? *current : *cached.entry);
    return _cachedFileUrl(cached);
}

QUrl ArtworkCacheRepository::_renew(const Cached &cached, const HttpHeaders &headers) {
    const QDateTime now = QDateTime::currentDateTime();
    const ArtworkCacheEntry *current = _store->entries().find(cached.key);
    // Counts from the current entry, so hits added meanwhile are kept: a snapshot of 3 and a
    // current 5 give 6.
    const ArtworkCacheEntry base = current ? *current : *cached.entry;
    _store->entries().insert(cached.key, base.copyWith(base.hits + 1, now, expiryFrom(headers, now)));
    _store->scheduleWrite();
    return fileUrl(_filePath(cached.entry->fileName));
}

std::optional<QUrl> ArtworkCacheRepository::_keepNewImage(const Cached &cached, const HttpResponseData &response) {
    std::optional<QString> etag;
    if (response.headers.contains("etag")) {
        const QString trimmed = QString::fromLatin1(response.headers.value("etag")).trimmed();
        if (!trimmed.isEmpty()) etag = trimmed;
    }
    // 64 digits of key, a dash, 16 digits of version and ".image" make 87 characters. A new
    // version gets its own name, so the old file is still whole if the write fails.
    const QString fileName = cached.key + QLatin1Char('-') + versionFor(response.body, etag) + QStringLiteral(".image");
    const QString path = _filePath(fileName);
    const std::optional<ArtworkCacheEntry> &entry = cached.entry;
    const bool unchanged = entry && entry->fileName == fileName && QFile::exists(path);
    // On a failed write the index is left alone and the old copy, if there is one, is served.
    if (!unchanged && !writeImage(_directory, path, response.body)) return _cachedFileUrl(cached);
    if (entry && entry->fileName != fileName) _deleteFile(entry->fileName);

    const QDateTime now = QDateTime::currentDateTime();
    ArtworkCacheEntry stored;
    stored.fileName = fileName;
    stored.etag = etag;
    stored.bytes = response.body.size();
    stored.lastAccessedAt = now;
    stored.hits = entry ? entry->hits + 1 : 1;
    stored.expiresAt = expiryFrom(response.headers, now);
    // Inserted before the quota pass so that its bytes count towards the total. The write is
    // scheduled after that pass so that the saved index leaves out the removed images.
    _store->entries().insert(cached.key, stored);
    // The image just stored is never the one the quota pass removes.
    _enforceQuota(cached.key);
    _store->scheduleWrite();
    return fileUrl(path);
}

}  // namespace moravine
