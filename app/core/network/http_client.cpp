/*
 * Runs each request through the interceptors, the transport and the interceptors again. The static
 * coroutine run() does the work for send() and getJson() on a shared Core that it keeps alive
 * itself. It settles the base URL and download offset, lets onRequest rewrite the request, derives
 * the limits from the result and then sends it. A failure goes through the onError chain, a
 * response through the onResponse chain, never both.
 */
#include "core/network/http_client.h"

#include "core/diagnostics/diag_log.h"
#include "core/network/http_transport.h"
#include "core/network/local_track_ids.h"

#include <QFileInfo>

#include <algorithm>

namespace moravine {

namespace {

QCoro::Task<QJsonValue> bodyAsJson(QCoro::Task<HttpResponseData> call) {
    const HttpResponseData response = co_await std::move(call);
    co_return response.json;
}

// Hosts under the reserved top-level domain "invalid" never exist: a request
// built before any server was configured goes there. Fail it here rather
// than ask a name server about it.
bool isReservedInvalidHost(const QUrl &url) {
    const QString host = url.host().toLower();
    // The leading dot matters: "nas.invalid" matches, while "notinvalid" does not.
    return host == QLatin1String("invalid") || host.endsWith(QLatin1String(".invalid"));
}

// A call whose length depends on a file: a download to one or an upload of
// one (a body handed over piece by piece has the usual limits).
bool streamsFile(const HttpRequest &request) {
    return (request.download && !request.download->path.isEmpty()) ||
           std::any_of(request.multipart.cbegin(), request.multipart.cend(),
                       [](const HttpMultipartField &field) { return !field.filePath.isEmpty(); });
}

}  // namespace

QCoro::Task<HttpRequest> HttpInterceptor::onRequest(HttpRequest request) { co_return request; }

QCoro::Task<HttpResponseData> HttpInterceptor::onResponse(HttpRequest, HttpResponseData response) {
    co_return response;
}

QCoro::Task<std::optional<HttpResponseData>> HttpInterceptor::onError(HttpRequest, HttpFailure) {
    co_return std::nullopt;
}

HttpClient::HttpClient(HttpClientOptions options)
    : HttpClient(std::move(options), std::make_shared<HttpTransport>()) {}

HttpClient::HttpClient(HttpClientOptions options, std::shared_ptr<HttpTransport> transport)
    : _core(std::make_shared<Core>(Core{std::move(options), std::move(transport), {}})) {}

void HttpClient::addInterceptor(std::shared_ptr<HttpInterceptor> interceptor) {
    // Running calls hold the old core; give later calls a new one.
    auto next = std::make_shared<Core>(*_core);
    // The copied core has its own list but shares the transport and the interceptor objects, so
    // old and new calls use one connection pool.
    next->interceptors.push_back(std::move(interceptor));
    _core = std::move(next);
}

std::shared_ptr<HttpClient> HttpClient::retryClient() const {
    return std::make_shared<HttpClient>(_core->options, _core->transport);
}

QCoro::Task<HttpResponseData> HttpClient::send(HttpRequest request) const { return run(_core, std::move(request)); }

QCoro::Task<QJsonValue> HttpClient::getJson(const QString &path, const HttpQueryItems &query) const {
    // This method is no coroutine: the request is built before it returns, so path and query need
    // not outlive the call.
    return bodyAsJson(run(_core, HttpRequest::get(path, query)));
}

void HttpClient::close() { _core->transport->close(); }

QCoro::Task<HttpResponseData> HttpClient::run(std::shared_ptr<Core> core, HttpRequest request) {
    // Done first because the checks and messages below work on the resolved address.
    if (!request.options.hasAbsolutePath() && request.options.baseUrl.isEmpty())
        request.options.baseUrl = core->options.baseUrl;
    // A local file's id (its path) never leaves the device: refused before
    // any interceptor runs, so it is neither sent, retried nor logged.
    if (carriesLocalTrackId(request.options.uri()) || bodyCarriesLocalTrackId(request.body)) {
        // The failure's text contains the address, so the log and the exception both get this copy
        // with the cleaned path instead of the request's own options.
        HttpRequestOptions withheld = request.options;
        withheld.path = withoutLocalTrackIds(QUrl(request.options.path)).toString(QUrl::FullyEncoded);
        DiagLog::warn(QStringLiteral("network"), QStringLiteral("local_track_id_refused"),
                      {{"method", withheld.method}, {"url", withheld.uri()}});
        throw HttpFailure(HttpFailureKind::unknown, withheld, std::nullopt, localTrackIdRefusedMessage());
    }
    // A negative offset means "continue from what is there": appending to a file of 1000 bytes
    // starts at 1000, a missing file or a replacing download at 0. Settled before the
    // interceptors, so they see the real offset.
    if (request.download && request.download->startOffset < 0)
        request.download->startOffset =
            request.download->append ? std::max<qint64>(0, QFileInfo(request.download->path).size()) : 0;

    const auto interceptors = core->interceptors;
    // Each interceptor gets what the one before it answered. A throw here leaves run() at once,
    // without any onError call.
    for (const auto &interceptor : interceptors) {
        auto onRequest = interceptor->onRequest(std::move(request));
        request = co_await std::move(onRequest);
    }

    // Worked out after the chain, so limits that an interceptor sets on the request count too.
    HttpTransportSettings settings;
    settings.connectTimeout = request.connectTimeout.value_or(core->options.connectTimeout);
    settings.sendTimeout = request.sendTimeout.value_or(core->options.sendTimeout);
    settings.receiveTimeout = request.receiveTimeout.value_or(core->options.receiveTimeout);
    settings.validateStatus = request.validateStatus ? request.validateStatus : core->options.validateStatus;
    settings.followRedirects = request.followRedirects.value_or(core->options.followRedirects);
    // With the default of 60000 ms, a plain call gets 60000, a download to a path gets 0 (no
    // deadline), and a download whose request says 30000 keeps 30000.
    settings.deadline = request.deadline.value_or(streamsFile(request) ? std::chrono::milliseconds(0)
                                                                       : core->options.deadline);
    settings.maxResponseBytes = core->options.maxResponseBytes;

    std::optional<HttpResponseData> response;
    std::optional<HttpFailure> failure;
    const QUrl target = request.options.uri();
    // These two cases are recorded and not thrown, so the error interceptors can still answer them
    // like a failure of the transport.
    if (!target.isValid() || target.host().isEmpty()) {
        failure.emplace(HttpFailureKind::unknown, request.options, std::nullopt,
                        QStringLiteral("No host specified in URI"));
    } else if (isReservedInvalidHost(target)) {
        failure.emplace(HttpFailureKind::connectionError, request.options, std::nullopt,
                        QStringLiteral("Host %1 not found").arg(target.host()));
    } else {
        try {
            auto perform = HttpTransport::perform(core->transport, request, settings);
            response = co_await std::move(perform);
        } catch (const HttpFailure &error) {
            // Kept for after the handler, since co_await is not allowed inside a catch block.
            // Exceptions of other types are not caught and bypass the onError chain.
            failure = error;
        }
    }

    if (failure) {
        for (const auto &interceptor : interceptors) {
            auto onError = interceptor->onError(request, *failure);
            std::optional<HttpResponseData> resolved = co_await std::move(onError);
            // A response supplied here goes straight to the caller and skips the onResponse chain.
            if (resolved) co_return std::move(*resolved);
        }
        throw *failure;
    }

    // Same order as onRequest, not reversed: the interceptor added first also sees the response
    // first.
    for (const auto &interceptor : interceptors) {
        auto onResponse = interceptor->onResponse(request, std::move(*response));
        response = co_await std::move(onResponse);
    }

    co_return std::move(*response);
}

}  // namespace moravine
