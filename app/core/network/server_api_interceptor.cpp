/*
 * Prepares requests for the active server and decides what happens when one fails. onRequest fills
 * in the base URL, adds the session token and relay credentials, and records in markers which
 * token, scope and endpoint were used. onError tries another endpoint or a renewed fnOS token, and
 * after a remaining 401 compares those markers with the present state before it ends the session.
 * Markers also keep a request from repeating the same kind of retry. Configuration and session
 * come from hooks and can change during a co_await, so the code reads the configuration again
 * after waiting.
 */
#include "core/network/server_api_interceptor.h"

#include "core/config/fnos_relay_domains.h"
#include "core/diagnostics/diag_log.h"
#include "core/network/fnos_relay_cookies.h"
#include "core/network/http_origin.h"
#include "core/network/not_found_expected.h"

#include <algorithm>
#include <variant>

namespace moravine {

namespace {

const QString kNetwork = QStringLiteral("network");
const QString kAuth = QStringLiteral("auth");

// A marker that was never set reads as an empty text, which the session check takes as "not
// recorded".
QString marker(const HttpRequest &request, const char *key) {
    return request.options.extra.value(QString::fromLatin1(key)).toString();
}

// The endpoint a request went to: its base URL, or the origin of an
// absolute URL.
QString requestEndpoint(const HttpRequest &request) {
    if (request.options.hasAbsolutePath()) return httpOrigin(QUrl(request.options.path));
    return request.options.baseUrl;
}

// Tells whether another endpoint could do better: a 503 or a timeout moves on, while a 404 or a
// 401 is the server's own answer and stays.
bool failsOver(const HttpFailure &failure) {
    switch (failure.kind()) {
    case HttpFailureKind::connectionTimeout:
    case HttpFailureKind::sendTimeout:
    case HttpFailureKind::receiveTimeout:
    case HttpFailureKind::connectionError:
    case HttpFailureKind::unknown:
        return true;
    case HttpFailureKind::badResponse:
        // 501 says the server does not implement the call (an older server
        // asked for a newer feature): another endpoint of the same server
        // would answer the same, and the caller has its own fallback.
        return failure.response() && failure.response()->statusCode >= 500 &&
               failure.response()->statusCode != 501;
    // A cancelled request must not be sent again elsewhere. onRequest uses this kind too, for
    // account requests it holds back.
    case HttpFailureKind::badCertificate:
    case HttpFailureKind::cancel:
        break;
    }
    return false;
}

bool hasStatus(const HttpFailure &failure, int status) {
    return failure.response() && failure.response()->statusCode == status;
}

// The endpoint a request recorded is the active one. A relative request
// recorded the base URL itself; an absolute one recorded its origin, which
// is compared with the origin of the base URL (that may have a path, as
// relay addresses do).
bool endpointIsCurrent(const HttpRequest &request, const QString &recordedEndpoint, const QString &baseUrl) {
    // Nothing was recorded when onRequest attached no session token, so such a request never
    // counts as current.
    if (recordedEndpoint.isEmpty()) return false;
    if (request.options.hasAbsolutePath()) return isSameHttpOrigin(QUrl(recordedEndpoint), QUrl(baseUrl.trimmed()));
    return recordedEndpoint == baseUrl;
}

// Goes by the header and not by the markers, so an Authorization header that the caller set itself
// counts as well.
bool carriedSessionToken(const HttpRequest &request) {
    return !request.options.marked(RequestMarker::skipAuthentication) &&
           request.options.headers.contains("Authorization");
}

// Endpoint text for the log: "unknown", "invalid" or the address made safe.
QString safeEndpoint(const QString &endpoint) {
    if (endpoint.trimmed().isEmpty()) return QStringLiteral("unknown");
    const QUrl url(endpoint, QUrl::StrictMode);
    // Text that cannot be read as an address is not copied into the log, just the word "invalid".
    if (!url.isValid() || url.host().isEmpty()) return QStringLiteral("invalid");
    return DiagLog::safeUri(url);
}

// A request about the signed-in account ("/api/v1/me/..."), which means
// nothing without its session.
bool isAccountRequest(const HttpRequest &request, const ServerConfig &config) {
    static const QString prefix = QStringLiteral("/api/v1/me/");
    if (!request.options.hasAbsolutePath()) return request.options.path.startsWith(prefix);
    const QUrl url = request.options.uri();
    return isConfiguredServerUrl(url, config) && url.path().contains(prefix);
}

}  // namespace

bool sessionMatchesConfig(const HttpSessionCredentials &session, const ServerConfig &config) {
    const QString scope = session.serverScopeId.value_or(QString()).trimmed();
    // A recorded scope decides alone: a session of scope "a" does not match a configuration of
    // scope "b", even if its base URL is among the endpoints. The address is compared only for
    // sessions without a scope.
    if (!scope.isEmpty()) return scope == config.cacheScopeId();
    return config.endpointUrls().contains(session.serverBaseUrl);
}

bool isConfiguredServerUrl(const QUrl &url, const ServerConfig &config) {
    const std::optional<HttpOrigin> origin = httpOriginOf(url);
    if (!origin) return false;
    const QStringList endpoints = config.endpointUrls();
    // An endpoint that has no origin gives an empty optional, which cannot equal `origin`, known
    // to be present here.
    return std::any_of(endpoints.begin(), endpoints.end(),
                       [&](const QString &endpoint) { return httpOriginOf(endpoint) == origin; });
}

// Both conditions are needed. The host test alone would give this server's token to another server
// behind the relay; the second alone would send it to the server's direct addresses.
bool carriesFnosRelayCredentials(const QUrl &url, const ServerConfig &config) {
    return isFnosRelayHost(url.host()) && isConfiguredServerUrl(url, config);
}

void applyRelayHeaders(HttpHeaders &headers, const QUrl &url, const ServerConfig &config, bool overwrite) {
    if (!carriesFnosRelayCredentials(url, config)) {
        // Relay credentials never leave this server's relay addresses. A
        // retry that moved to another endpoint drops the ones the first
        // attempt carried.
        if (overwrite) removeFnosRelayCredentials(headers);
        return;
    }
    addFnosRelayCredentials(headers, config.fnosToken.value_or(QString()), overwrite);
}

ServerApiInterceptor::ServerApiInterceptor(ServerApiHooks hooks, std::shared_ptr<HttpClient> retryClient,
                                           std::optional<ServerConfig> initialConfig)
    : _hooks(std::move(hooks)), _retryClient(std::move(retryClient)) {
    if (initialConfig) {
        _fallbackConfig = *initialConfig;
    } else {
        _fallbackConfig.configured = true;
    }
}

// Asks the hook on each call, so two calls around a co_await may differ. The fallback serves when
// there is no hook or it has no answer.
ServerConfig ServerApiInterceptor::configuration() const {
    if (_hooks.currentConfig) {
        if (std::optional<ServerConfig> current = _hooks.currentConfig()) return *current;
    }
    return _fallbackConfig;
}

QCoro::Task<HttpRequest> ServerApiInterceptor::onRequest(HttpRequest request) {
    ServerConfig config = configuration();
    // An absolute URL keeps its own address; only relative paths follow the active endpoint.
    if (!request.options.hasAbsolutePath()) request.options.baseUrl = config.baseUrl;

    const std::shared_ptr<HttpSessionSource> sessions = _hooks.sessionSource ? _hooks.sessionSource() : nullptr;
    if (!request.options.marked(RequestMarker::skipAuthentication) && sessions) {
        auto readActiveSession = sessions->readActiveSession();
        const std::optional<HttpSessionCredentials> session = co_await std::move(readActiveSession);
        config = configuration();  // reading the session may have taken a while
        // Set again so that address and session are judged by the same configuration. If the
        // server was switched during the wait, the request would otherwise go to the old address
        // with the new server's token.
        if (!request.options.hasAbsolutePath()) request.options.baseUrl = config.baseUrl;
        // A relative path goes to the active server by construction. An absolute URL has to match
        // one of its endpoints, or the session token would be sent to a foreign host.
        const bool toThisServer =
            !request.options.hasAbsolutePath() || isConfiguredServerUrl(request.options.uri(), config);
        if (session && toThisServer && sessionMatchesConfig(*session, config)) {
            request.options.headers.set("Authorization", "Bearer " + session->token.toUtf8());
            // The markers keep what this request was sent with. By the time a 401 comes back the
            // active session may be another one, and rejectSessionIfCurrent needs both to tell
            // them apart. The endpoint is recorded after the base URL has its final value.
            request.withMarker(RequestMarker::authenticatedSessionToken, session->token);
            request.withMarker(RequestMarker::authenticatedServerScope, config.cacheScopeId());
            request.withMarker(RequestMarker::authenticatedRequestEndpoint, requestEndpoint(request));
        } else if (isAccountRequest(request, config) && !request.options.headers.contains("Authorization")) {
            // Sent bare it would only meet a 401, and a 401 may end the
            // next account's session: an account request without a session
            // is not sent at all.
            DiagLog::diagnostic(kAuth, QStringLiteral("account_request_without_session_not_sent"),
                                {{"method", request.options.method}, {"url", request.options.uri()}});
            // failsOver answers false for the cancel kind, so this failure does not set off an
            // endpoint switch.
            throw HttpFailure(HttpFailureKind::cancel, request.options, std::nullopt,
                              QStringLiteral("not signed in: the account's request was not sent"));
        }
    }
    // Runs for requests that skip authentication too, since the relay credentials are separate
    // from the session. It needs the final address, so it comes after the base URL is settled.
    applyRelayHeaders(request.options.headers, request.options.uri(), config);
    co_return request;
}

QCoro::Task<HttpResponseData> ServerApiInterceptor::onResponse(HttpRequest request, HttpResponseData response) {
    noteAccepted(request);
    co_return response;
}

// Hands a failure back as a value so that the caller chooses: the endpoint retry throws it, the
// token retry carries on after a 401. Exceptions other than HttpFailure pass through.
QCoro::Task<std::variant<HttpResponseData, HttpFailure>> ServerApiInterceptor::sendRetry(HttpRequest retry) {
    try {
        auto send = _retryClient->send(retry);
        HttpResponseData response = co_await std::move(send);
        noteAccepted(retry);
        co_return response;
    } catch (const HttpFailure &failure) {
        co_return failure;
    }
}

// A response to a request without a session token says nothing about the session, so it is not
// reported.
void ServerApiInterceptor::noteAccepted(const HttpRequest &request) const {
    if (carriedSessionToken(request) && _hooks.authorisedResponseAccepted) _hooks.authorisedResponseAccepted();
}

QCoro::Task<std::optional<HttpResponseData>> ServerApiInterceptor::onError(HttpRequest request,
                                                                            HttpFailure failure) {
    // Affects the log alone. The 404 itself passes through the steps below untouched: it neither
    // fails over nor counts as a 401, so the result is empty.
    const bool expectedNotFound = request.options.marked(RequestMarker::notFoundExpected) && failure.response() &&
                                  failure.response()->statusCode == 404;
    if (!expectedNotFound)
        DiagLog::error(kNetwork, QStringLiteral("request_failed"),
                       {{"method", request.options.method},
                        {"url", request.options.uri()},
                        {"type", httpFailureKindName(failure.kind())},
                        {"status", failure.response() ? DiagValue(failure.response()->statusCode) : DiagValue("none")}},
                       failure);

    // 1. Another endpoint, once per request.
    if (!request.options.marked(RequestMarker::endpointFailoverRetried) && !request.options.hasAbsolutePath() &&
        failsOver(failure) && _hooks.failoverActiveEndpoint) {
        const QString failedBaseUrl = request.options.baseUrl;
        bool switched = false;
        try {
            auto failoverActiveEndpoint = _hooks.failoverActiveEndpoint(failedBaseUrl);
            switched = co_await std::move(failoverActiveEndpoint);
        } catch (...) {
            // A hook that throws counts as no switch, so its exception does not hide the request's
            // own failure.
            switched = false;
        }
        // Read after the hook, because the switch changes the configuration. The fallback is not
        // used here: without a current configuration there is no new address to send to.
        const std::optional<ServerConfig> current = _hooks.currentConfig ? _hooks.currentConfig() : std::nullopt;
        if (switched && current) {
            DiagLog::warn(kNetwork, QStringLiteral("endpoint_failover_retry"), {{"failedBaseUrl", failedBaseUrl}});
            HttpRequest retry = request;
            retry.withMarker(RequestMarker::endpointFailoverRetried);
            retry.options.baseUrl = current->baseUrl;
            // Keeps the recorded endpoint in step with the new base URL. The token and scope
            // markers stay, since the copied Authorization header is still the same.
            retry.withMarker(RequestMarker::authenticatedRequestEndpoint, requestEndpoint(retry));
            // The copied headers were made for the failed endpoint. Overwriting replaces its relay
            // credentials, or removes them when the new endpoint is no relay address.
            applyRelayHeaders(retry.options.headers, retry.options.uri(), *current, true);
            auto send = sendRetry(retry);
            auto outcome = co_await std::move(send);
            if (auto *response = std::get_if<HttpResponseData>(&outcome)) co_return std::move(*response);
            const HttpFailure retryFailure = std::get<HttpFailure>(std::move(outcome));
            DiagLog::error(kNetwork, QStringLiteral("endpoint_failover_retry_failed"), {{"url", retry.options.uri()}},
                           retryFailure);
            // The retry's failure takes the place of the first one, and steps 2 and 3 are not
            // reached.
            throw retryFailure;
        }
    }

    // 2. A fresh fnOS token, once per request.
    if (hasStatus(failure, 401) && configuration().isFnos() &&
        !request.options.marked(RequestMarker::fnosTokenRetried) && _hooks.refreshFnosToken) {
        auto refreshFnosToken = _hooks.refreshFnosToken(true);
        const bool renewed = co_await std::move(refreshFnosToken);
        if (renewed) {
            HttpRequest retry = request;
            retry.withMarker(RequestMarker::fnosTokenRetried);
            // Read after the renewal, so that it holds the new token. If the address takes no
            // relay credentials, the retry goes out with the headers of the first attempt.
            const ServerConfig current = configuration();
            const QString token = current.fnosToken.value_or(QString());
            if (!token.isEmpty() && carriesFnosRelayCredentials(retry.options.uri(), current))
                addFnosRelayCredentials(retry.options.headers, token, true);
            auto resend = sendRetry(retry);
            auto outcome = co_await std::move(resend);
            if (auto *response = std::get_if<HttpResponseData>(&outcome)) co_return std::move(*response);
            const HttpFailure retryFailure = std::get<HttpFailure>(std::move(outcome));
            // A second 401 means the fnOS token was not the cause, so the session is looked at in
            // step 3. Anything else, such as a 500, replaces the first failure.
            if (!hasStatus(retryFailure, 401)) throw retryFailure;
        }
    }

    // 3. A rejected session, when it is still the current one.
    if (hasStatus(failure, 401)) {
        auto reject = rejectSessionIfCurrent(request);
        co_await std::move(reject);
    }

    co_return std::nullopt;
}

// Ends the active session only if it is the one the request was sent with. Say a request leaves
// with token A and the user signs in again and gets token B: when the 401 for A arrives, the
// active token is B, the comparison fails and the new session stays.
QCoro::Task<void> ServerApiInterceptor::rejectSessionIfCurrent(HttpRequest request) {
    DiagLog::warn(kAuth, QStringLiteral("session_rejected"), {{"status", 401}});
    const std::shared_ptr<HttpSessionSource> sessions = _hooks.sessionSource ? _hooks.sessionSource() : nullptr;
    std::optional<HttpSessionCredentials> session;
    if (sessions) {
        auto readActiveSession = sessions->readActiveSession();
        session = co_await std::move(readActiveSession);
    }

    // Read after the session, as the server may have been switched during that wait.
    const ServerConfig config = configuration();

    const QString recordedEndpoint = marker(request, RequestMarker::authenticatedRequestEndpoint);
    const bool endpointMatches = endpointIsCurrent(request, recordedEndpoint, config.baseUrl);
    DiagLog::warn(kAuth, QStringLiteral("session_rejected_endpoint_check"),
                  {{"request_endpoint", safeEndpoint(recordedEndpoint)},
                   {"current_endpoint", safeEndpoint(config.baseUrl)},
                   {"endpoint_matches", endpointMatches}});

    const QString recordedToken = marker(request, RequestMarker::authenticatedSessionToken);
    const QString recordedScope = marker(request, RequestMarker::authenticatedServerScope);
    // Empty markers mean that onRequest attached no session, so the 401 proves nothing about the
    // active one. A present `session` also implies that `sessions` is not null, which the call
    // below relies on.
    if (session && !recordedToken.isEmpty() && !recordedScope.isEmpty() && session->token == recordedToken &&
        config.cacheScopeId() == recordedScope && endpointMatches && sessionMatchesConfig(*session, config)) {
        auto clearActiveSession = sessions->clearActiveSession();
        co_await std::move(clearActiveSession);
        // Called after the clearing has completed, so whoever is told does not find the rejected
        // session still active.
        if (_hooks.sessionRejected) _hooks.sessionRejected();
    }
}

}  // namespace moravine
