#include "core/artwork/artwork_cache_repository.h"

#include "core/artwork/artwork_fetch_limiter.h"
#include "core/network/http_client.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

namespace moravine {

namespace {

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
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit();
}

}  // namespace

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
    const QString text = _scopeKey + QLatin1Char('|') + request.source + QLatin1Char('|') +
                         QString::number(request.size) + QLatin1Char('|') + request.urlWithoutToken();
    return sha256Hex(text.toUtf8());
}

QString ArtworkCacheRepository::versionFor(const QByteArray &body, const std::optional<QString> &etag) {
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
        if (ok) seconds = parsed;
    }
    seconds = qBound(qint64(60), seconds, qint64(86400));
    return now.addSecs(seconds);
}

QCoro::Task<void> ArtworkCacheRepository::flush() { return _store->flushWrites(); }

QCoro::Task<std::optional<QUrl>> ArtworkCacheRepository::resolve(ArtworkCacheRequest request) {
    // Named arguments: g++ 12 destroys a temporary passed to a coroutine twice.
    auto self = shared_from_this();
    return _resolve(self, std::move(request));
}

void ArtworkCacheRepository::_touch(const QString &key, const ArtworkCacheEntry &entry) {
    _store->entries().insert(key, entry.copyWith(entry.hits + 1, QDateTime::currentDateTime()));
    _store->scheduleWrite();
}

void ArtworkCacheRepository::_deleteFile(const QString &fileName) {
    // A file that cannot be deleted stays; its entry is gone either way.
    QFile::remove(_filePath(fileName));
}

void ArtworkCacheRepository::_enforceQuota(const QString &keep) {
    ArtworkEntryMap &entries = _store->entries();
    qint64 total = 0;
    for (const QString &key : entries.keys()) total += entries.find(key)->bytes;
    if (total <= quotaBytes) return;

    struct Candidate {
        QString key;
        ArtworkCacheEntry entry;
    };
    std::vector<Candidate> candidates;
    for (const QString &key : entries.keys())
        if (key != keep) candidates.push_back({key, *entries.find(key)});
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
    co_await self->_store->initialize();

    const QString key = self->cacheKey(request);
    std::optional<ArtworkCacheEntry> entry;
    if (const ArtworkCacheEntry *found = self->_store->entries().find(key)) entry = *found;
    const bool fileExists = entry && QFile::exists(self->_filePath(entry->fileName));

    if (entry && fileExists && entry->expiresAt > QDateTime::currentDateTime()) {
        self->_touch(key, *entry);
        co_return fileUrl(self->_filePath(entry->fileName));
    }

    HttpRequest httpRequest = HttpRequest::get(request.url);
    httpRequest.withResponseType(HttpResponseType::bytes)
        .withStatusRule([](int status) { return status == 304 || (status >= 200 && status <= 299); });
    if (request.receiveTimeout) httpRequest.withTimeouts(std::nullopt, request.receiveTimeout);
    if (entry && fileExists && entry->etag && !entry->etag->isEmpty())
        httpRequest.withHeader("If-None-Match", entry->etag->toUtf8());

    std::optional<HttpResponseData> response;
    try {
        auto client = self->_client;
        std::function<QCoro::Task<HttpResponseData>()> fetch = [client, httpRequest]() {
            return client->send(httpRequest);
        };
        auto download = artworkFetchLimiter().run<HttpResponseData>(std::move(fetch));
        response = co_await std::move(download);
    } catch (const HttpFailure &) {
        response.reset();
    }

    if (!response) {
        // Unreachable or refused: a stale copy is better than none.
        if (!fileExists) co_return std::nullopt;
        const ArtworkCacheEntry *current = self->_store->entries().find(key);
        self->_touch(key, current ? *current : *entry);
        co_return fileUrl(self->_filePath(entry->fileName));
    }

    const QDateTime now = QDateTime::currentDateTime();
    if (response->statusCode == 304 && entry && fileExists) {
        const ArtworkCacheEntry *current = self->_store->entries().find(key);
        const ArtworkCacheEntry base = current ? *current : *entry;
        self->_store->entries().insert(key, base.copyWith(base.hits + 1, now, expiryFrom(response->headers, now)));
        self->_store->scheduleWrite();
        co_return fileUrl(self->_filePath(entry->fileName));
    }

    if (response->statusCode != 304 && !response->body.isEmpty()) {
        std::optional<QString> etag;
        if (response->headers.contains("etag")) {
            const QString trimmed = QString::fromLatin1(response->headers.value("etag")).trimmed();
            if (!trimmed.isEmpty()) etag = trimmed;
        }
        const QString fileName = key + QLatin1Char('-') + versionFor(response->body, etag) + QStringLiteral(".image");
        const QString path = self->_filePath(fileName);
        const bool unchanged = entry && entry->fileName == fileName && QFile::exists(path);
        if (!unchanged && !writeImage(self->_directory, path, response->body)) {
            if (fileExists) co_return fileUrl(self->_filePath(entry->fileName));
            co_return std::nullopt;
        }
        if (entry && entry->fileName != fileName) self->_deleteFile(entry->fileName);

        ArtworkCacheEntry stored;
        stored.fileName = fileName;
        stored.etag = etag;
        stored.bytes = response->body.size();
        stored.lastAccessedAt = now;
        stored.hits = entry ? entry->hits + 1 : 1;
        stored.expiresAt = expiryFrom(response->headers, now);
        self->_store->entries().insert(key, stored);
        // The image just stored is never the one the quota pass removes.
        self->_enforceQuota(key);
        self->_store->scheduleWrite();
        co_return fileUrl(path);
    }

    // An empty body, or a 304 without a usable copy: nothing changes.
    if (fileExists) co_return fileUrl(self->_filePath(entry->fileName));
    co_return std::nullopt;
}

}  // namespace moravine
