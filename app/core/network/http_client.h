#pragma once
// HttpClient: a small coroutine HTTP client on QNetworkAccessManager with an
// interceptor chain. Every call throws HttpFailure on failure; API objects
// turn that into ApiError (ApiError::fromObject).
//
//   auto client = ProviderContainer::instance().read(httpClientProvider);
//   auto request = HttpRequest::get("/api/v1/tracks", {{"limit", "50"}});
//   auto send = client->send(std::move(request));
//   HttpResponseData reply = co_await std::move(send);
//
// Name the request and the task before awaiting them (docs/ASYNC.md §5). A
// request can also download to a file (downloadTo, withProgress,
// withCancelToken) or post multipart fields (withMultipart).
//
// Interceptors (HttpInterceptor) run in the order they were added:
// onRequest before sending, onResponse for every accepted response, onError
// for every failure. An onError that answers a response completes the call
// with it (later error interceptors do not run); one that answers nothing
// passes the failure on; one that throws ends the call with what it threw.
//
// The defaults (HttpClientOptions) are fixed when the client is made; each
// request may override the time limits, the deadline, the status rule and
// redirects.
// retryClient() makes a client with the same defaults on the same transport
// (the same connection pool) and no interceptors.

#include "core/network/http_failure.h"
#include "core/network/http_request.h"

#include <QJsonValue>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace moravine {

class HttpTransport;

struct HttpClientOptions {
    // Used for relative paths when a request names no base URL itself.
    QString baseUrl;
    std::chrono::milliseconds connectTimeout{8000};
    std::chrono::milliseconds receiveTimeout{15000};
    std::chrono::milliseconds sendTimeout{0};  // zero: none
    HttpStatusRule validateStatus;             // empty: 200..299
    bool followRedirects = true;
    // The longest one call may take from sending until its whole reply is
    // in, redirects included, however steadily the data trickles (the
    // limits above only catch silence). Zero: none. Calls that stream a
    // file (downloadTo, multipart file fields) have none unless the request
    // sets one: their length depends on the file.
    std::chrono::milliseconds deadline{60000};
    // The most bytes of one reply body kept in memory; a larger reply fails
    // with HttpFailure::replyTooLarge as soon as that is known. Downloads
    // stream to their file and are not limited. Zero: no limit.
    qint64 maxResponseBytes = qint64(64) * 1024 * 1024;
};

class HttpInterceptor {
public:
    virtual ~HttpInterceptor() = default;

    // Answers the request to send (changed or not). Throwing ends the call.
    virtual QCoro::Task<HttpRequest> onRequest(HttpRequest request);
    // Answers the response to pass on.
    virtual QCoro::Task<HttpResponseData> onResponse(HttpRequest request, HttpResponseData response);
    // A response completes the call with it; nothing passes the failure on.
    virtual QCoro::Task<std::optional<HttpResponseData>> onError(HttpRequest request, HttpFailure failure);
};

class HttpClient {
public:
    explicit HttpClient(HttpClientOptions options = {});
    // A client on an existing transport (shares its connection pool).
    HttpClient(HttpClientOptions options, std::shared_ptr<HttpTransport> transport);

    const HttpClientOptions &options() const { return _core->options; }
    const std::shared_ptr<HttpTransport> &transport() const { return _core->transport; }

    // Adds an interceptor at the end of the chain. Calls already running
    // keep the chain they started with.
    void addInterceptor(std::shared_ptr<HttpInterceptor> interceptor);

    // Same defaults, same transport, no interceptors.
    std::shared_ptr<HttpClient> retryClient() const;

    // Sends the request through the interceptors. Throws HttpFailure (or what
    // an interceptor threw).
    QCoro::Task<HttpResponseData> send(HttpRequest request) const;

    // GET and answer the decoded JSON body (undefined when it was not JSON).
    QCoro::Task<QJsonValue> getJson(const QString &path, const HttpQueryItems &query = {}) const;

    // Aborts every open request of the transport (they fail with
    // HttpFailureKind::cancel) and refuses later ones. Closes the retry
    // client too: they share the transport.
    void close();

private:
    struct Core {
        HttpClientOptions options;
        std::shared_ptr<HttpTransport> transport;
        std::vector<std::shared_ptr<HttpInterceptor>> interceptors;
    };
    static QCoro::Task<HttpResponseData> run(std::shared_ptr<Core> core, HttpRequest request);

    std::shared_ptr<Core> _core;
};

}  // namespace moravine
