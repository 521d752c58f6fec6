#pragma once
// The sending half of HttpClient: one QNetworkAccessManager, and with it one
// connection pool, shared by every client made from the same transport (the
// shared client and its retry client), and a second one on a reading thread
// of its own for the few replies read there (readOnOwnThread). It sends one request, follows
// redirects itself, enforces the time limits and the status rule, and turns
// every outcome into either a response or an HttpFailure.
//
// - Cookies: the manager's cookie jar is never used (neither sent nor
//   filled); the few cookies the server needs are built by hand.
// - Redirects: followed only for GET and HEAD, at most five hops, and only
//   when the request allows it. A hop to another origin drops the
//   Authorization, Cookie and X-Fnos-Token headers, so credentials never
//   leave the origin they were meant for.
// - Time limits (zero means none):
//   connect: from sending until the connection carries the request
//            (HttpFailureKind::connectionTimeout);
//   send:    longest pause while the body uploads (sendTimeout);
//   receive: longest wait for the reply and between its pieces once the
//            request went out (receiveTimeout);
//   deadline: the whole call, redirects included; when it passes the call
//            fails with the time-out kind of the phase it was in.
// - Reply bodies kept in memory are limited (maxResponseBytes): a reply that
//   announces or delivers more fails with HttpFailure::replyTooLarge, and
//   nothing more of it is read. Downloads stream to their file instead.
// - Downloads: the file is opened only once the status is accepted; see
//   HttpDownloadTarget. Every write, the final flush and the close are
//   checked, so a full disk fails the call. A target without a path has no
//   file: its onChunk is handed each piece of the accepted body as it
//   arrives, for a caller that reads a large body while the rest is in
//   transit (the body is not kept; the response comes back without it).
//   Such a body counts against maxResponseBytes like one kept in memory;
//   a reply cut off or failed halfway fails the call as usual, and a retry
//   starts over with onAccepted, so the caller drops what it was handed.
//   Such a target may ask for its reply to be read on the transport's
//   reading thread (readOnOwnThread): a manager of its own living there
//   sends it and runs its time limits, and only the outcome comes back.

#include "core/network/http_failure.h"
#include "core/network/http_request.h"

#include <QHash>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;
class QNetworkReply;
class QThread;

namespace moravine {

// What one request is sent with, after the client's defaults were applied.
struct HttpTransportSettings {
    std::chrono::milliseconds connectTimeout{0};
    std::chrono::milliseconds sendTimeout{0};
    std::chrono::milliseconds receiveTimeout{0};
    std::chrono::milliseconds deadline{0};
    qint64 maxResponseBytes = 0;    // zero: no limit
    HttpStatusRule validateStatus;  // empty: 200..299
    bool followRedirects = true;
    int maxRedirects = 5;
};

class HttpTransport : public QObject {
    Q_OBJECT
public:
    explicit HttpTransport(QObject *parent = nullptr);
    ~HttpTransport() override;

    // Sends `request` to request.options.uri() and answers the response that
    // the status rule accepts; throws HttpFailure otherwise. `self` keeps the
    // transport alive while the request runs.
    static QCoro::Task<HttpResponseData> perform(std::shared_ptr<HttpTransport> self, HttpRequest request,
                                                 HttpTransportSettings settings);

    // Aborts every open request (each fails with HttpFailureKind::cancel) and
    // refuses new ones the same way.
    void close();
    bool isClosed() const { return _closed; }
    int openRequestCount() const { return int(_abortHooks.size()); }

    QNetworkAccessManager *manager() const { return _manager; }

private:
    class Hop;
    struct HopResult;
    // One request and its reply, without following a redirect.
    static QCoro::Task<HopResult> exchange(std::shared_ptr<HttpTransport> self, HttpRequest request,
                                           HttpTransportSettings settings, QUrl url, QByteArray method,
                                           HttpHeaders headers, bool mayFollow,
                                           std::chrono::milliseconds timeLeft);
    static QCoro::Task<HopResult> exchangeOnReadingThread(std::shared_ptr<HttpTransport> self, HttpRequest request,
                                                          HttpTransportSettings settings, QUrl url,
                                                          QByteArray method, HttpHeaders headers, bool mayFollow,
                                                          std::chrono::milliseconds timeLeft);
    // wholeBodyUpTo > 0: a reply announcing a body of at most that many
    // bytes is received into one buffer of that size as it arrives (the
    // manager's own thread then hands over no piece of its own).
    static QNetworkReply *startReply(QNetworkAccessManager *manager, const HttpRequest &request, const QUrl &url,
                                     const QByteArray &method, const HttpHeaders &headers, QString *error,
                                     qint64 wholeBodyUpTo = 0);
    // The manager on the reading thread (made when first asked for).
    QNetworkAccessManager *readingManager();

    QNetworkAccessManager *_manager;
    QThread *_readingThread = nullptr;
    QNetworkAccessManager *_readingManager = nullptr;
    QHash<const void *, std::function<void()>> _abortHooks;  // by exchange
    bool _closed = false;
};

// True for a JSON media type (application/json, text/json, */*+json).
bool isJsonContentType(const QByteArray &contentType);

// The body decoded as JSON (objects, arrays and single values); undefined
// when it is not JSON.
QJsonValue decodeJsonBody(const QByteArray &body);

}  // namespace moravine
