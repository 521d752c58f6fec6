#pragma once
// How offline media and its sidecars reach the disk.
//
// OfflineDownloadTransport streams one media request straight into a staged
// file. The caller sees the status and headers of a 200 or 206 reply before
// any byte is written (and may refuse it or choose where writing starts),
// then every piece of the body as it is written. Other statuses below 500
// come back as a response head with nothing written; 500 and above, network
// failures, a body shorter than announced and cancellation throw the HTTP
// client's HttpFailure.
//
// OfflineSupplementalResourceFetcher fetches a track's lyrics and artwork.

#include "features/offline/domain/offline_records.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

namespace moravine {

class HttpCancelToken;
class HttpClient;

struct OfflineHttpResponseHead {
    int statusCode = 0;
    // Lower-cased names; several values of one name joined with ",".
    QList<std::pair<QByteArray, QByteArray>> headers;
    std::optional<QByteArray> header(QByteArrayView name) const;
};

struct OfflineMediaRequest {
    QUrl uri;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QString filePath;      // the staged file; appended to from startOffset
    qint64 startOffset = 0;
    // For a 200 or 206 reply, before writing: where writing starts, or
    // nothing to refuse the reply (the call then throws a cancel failure).
    std::function<std::optional<qint64>(const OfflineHttpResponseHead &head)> onAccepted;
    std::function<void(const QByteArray &chunk)> onChunk;
    std::shared_ptr<HttpCancelToken> cancelToken;
};

struct OfflineMediaResult {
    OfflineHttpResponseHead head;
    bool written = false;  // the body went into the file (a 200 or 206)
};

class OfflineDownloadTransport {
public:
    virtual ~OfflineDownloadTransport() = default;
    virtual QCoro::Task<OfflineMediaResult> fetch(OfflineMediaRequest request) = 0;
};

// Over the shared HTTP client: a connect timeout of 30 s, a receive timeout
// of 600 s, no overall deadline. The credential is added to the address for
// each request (`access_token` from `token`), never stored with a download,
// and only to an address of the active server: `isActiveServer` (by
// default, the same origin as the client's base URL or, without one, the
// signed-in session's server). Any other address is fetched as it is, with
// an `access_token` it carried taken out.
class HttpOfflineDownloadTransport : public OfflineDownloadTransport {
public:
    using TokenSource = std::function<std::optional<QString>()>;
    using ServerCheck = std::function<bool(const QUrl &)>;
    explicit HttpOfflineDownloadTransport(std::shared_ptr<HttpClient> client, TokenSource token = {},
                                          ServerCheck isActiveServer = {});
    QCoro::Task<OfflineMediaResult> fetch(OfflineMediaRequest request) override;

private:
    bool _isActiveServer(const QUrl &uri) const;

    std::shared_ptr<HttpClient> _client;
    TokenSource _token;
    ServerCheck _isActiveServerCheck;
};

struct OfflineArtwork {
    QByteArray bytes;
    std::optional<QString> contentType;
};

class OfflineSupplementalResourceFetcher {
public:
    virtual ~OfflineSupplementalResourceFetcher() = default;
    virtual QCoro::Task<std::optional<OfflineCachedLyrics>> fetchLyrics(QString trackId) = 0;
    virtual QCoro::Task<std::optional<OfflineArtwork>> fetchArtwork(QString trackId) = 0;
};

// GET /api/v1/tracks/<id>/lyrics and /artwork through the shared client; a
// 404 gives nothing, other failures reach the caller.
class HttpOfflineSupplementalResourceFetcher : public OfflineSupplementalResourceFetcher {
public:
    explicit HttpOfflineSupplementalResourceFetcher(std::shared_ptr<HttpClient> client);
    QCoro::Task<std::optional<OfflineCachedLyrics>> fetchLyrics(QString trackId) override;
    QCoro::Task<std::optional<OfflineArtwork>> fetchArtwork(QString trackId) override;

private:
    std::shared_ptr<HttpClient> _client;
};

}  // namespace moravine
