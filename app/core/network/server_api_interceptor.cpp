#include "core/network/server_api_interceptor.h"

#include "core/config/fnos_relay_domains.h"
#include "core/diagnostics/diag_log.h"

namespace moravine {

namespace {

const QString kNetwork = QStringLiteral("network");
const QString kAuth = QStringLiteral("auth");

QString marker(const HttpRequest &request, const char *key) {
    return request.options.extra.value(QString::fromLatin1(key)).toString();
}

// The endpoint a request went to: its base URL, or the origin of an
// absolute URL.
QString requestEndpoint(const HttpRequest &request) {
    if (request.options.hasAbsolutePath()) return httpOrigin(QUrl(request.options.path));
    return request.options.baseUrl;
}

bool failsOver(const HttpFailure &failure) {
    switch (failure.kind()) {
    case HttpFailureKind::connectionTimeout:
    case HttpFailureKind::sendTimeout:
    case HttpFailureKind::receiveTimeout:
    case HttpFailureKind::connectionError:
    case HttpFailureKind::unknown:
        return true;
    case HttpFailureKind::badResponse:
        return failure.response() && failure.response()->statusCode >= 500;
    case HttpFailureKind::badCertificate:
    case HttpFailureKind::cancel:
        break;
    }
    return false;
}

bool hasStatus(const HttpFailure &failure, int status) {
    return failure.response() && failure.response()->statusCode == status;
}

QStringList cookieEntries(const HttpHeaders &headers) {
    QStringList entries;
    for (const QString &entry : QString::fromUtf8(headers.value("Cookie")).split(QLatin1Char(';'))) {
        const QString trimmed = entry.trimmed();
        if (!trimmed.isEmpty()) entries << trimmed;
    }
    return entries;
}

bool isTokenEntry(const QString &entry) {
    return entry.startsWith(QLatin1String("fnos-token=")) || entry.startsWith(QLatin1String("token="));
}

void setCookieEntries(HttpHeaders &headers, const QStringList &entries) {
    if (entries.isEmpty())
        headers.remove("Cookie");
    else
        headers.set("Cookie", entries.join(QLatin1String("; ")).toUtf8());
}

// Endpoint text for the log: "unknown", "invalid" or the address made safe.
QString safeEndpoint(const QString &endpoint) {
    if (endpoint.trimmed().isEmpty()) return QStringLiteral("unknown");
    const QUrl url(endpoint, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return QStringLiteral("invalid");
    return DiagLog::safeUri(url);
}

int effectivePort(const QUrl &url) { return url.port(url.scheme().compare("https", Qt::CaseInsensitive) ? 80 : 443); }

}  // namespace

bool sessionMatchesConfig(const HttpSessionCredentials &session, const ServerConfig &config) {
    const QString scope = session.serverScopeId.value_or(QString()).trimmed();
    if (!scope.isEmpty()) return scope == config.cacheScopeId();
    return config.endpointUrls().contains(session.serverBaseUrl);
}

bool isConfiguredServerUrl(const QUrl &url, const ServerConfig &config) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    for (const QString &endpoint : config.endpointUrls()) {
        const QUrl candidate(endpoint);
        if (candidate.scheme().compare(url.scheme(), Qt::CaseInsensitive) == 0 &&
            candidate.host().compare(url.host(), Qt::CaseInsensitive) == 0 &&
            effectivePort(candidate) == effectivePort(url))
            return true;
    }
    return false;
}

void applyRelayHeaders(HttpHeaders &headers, const QUrl &url, const ServerConfig &config, bool overwrite) {
    QStringList entries = cookieEntries(headers);
    if (!isFnosRelayHost(url.host())) {
        // Relay credentials never leave the relay. A retry that moved to
        // another endpoint drops the ones the first attempt carried.
        if (overwrite) {
            entries.removeIf([](const QString &entry) {
                return isTokenEntry(entry) || entry.startsWith(QLatin1String("mode=relay"));
            });
            setCookieEntries(headers, entries);
            headers.remove("X-Fnos-Token");
        }
        return;
    }
    if (!std::any_of(entries.begin(), entries.end(),
                     [](const QString &entry) { return entry.startsWith(QLatin1String("mode=relay")); }))
        entries << QStringLiteral("mode=relay");
    const QString token = config.fnosToken.value_or(QString());
    if (!token.isEmpty()) {
        if (overwrite) entries.removeIf(isTokenEntry);
        if (!std::any_of(entries.begin(), entries.end(),
                         [](const QString &entry) { return entry.startsWith(QLatin1String("fnos-token=")); }))
            entries << QStringLiteral("fnos-token=") + token;
        if (!entries.contains(QStringLiteral("token=") + token)) entries << QStringLiteral("token=") + token;
        headers.set("X-Fnos-Token", token.toUtf8());
    }
    setCookieEntries(headers, entries);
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

ServerConfig ServerApiInterceptor::configuration() const {
    if (_hooks.currentConfig) {
        if (std::optional<ServerConfig> current = _hooks.currentConfig()) return *current;
    }
    return _fallbackConfig;
}

QCoro::Task<HttpRequest> ServerApiInterceptor::onRequest(HttpRequest request) {
    ServerConfig config = configuration();
    if (!request.options.hasAbsolutePath()) request.options.baseUrl = config.baseUrl;

    const std::shared_ptr<HttpSessionSource> sessions = _hooks.sessionSource ? _hooks.sessionSource() : nullptr;
    if (!request.options.marked(RequestMarker::skipAuthentication) && sessions) {
        const std::optional<HttpSessionCredentials> session = co_await sessions->readActiveSession();
        config = configuration();  // reading the session may have taken a while
        if (!request.options.hasAbsolutePath()) request.options.baseUrl = config.baseUrl;
        const bool toThisServer =
            !request.options.hasAbsolutePath() || isConfiguredServerUrl(request.options.uri(), config);
        if (session && toThisServer && sessionMatchesConfig(*session, config)) {
            request.options.headers.set("Authorization", "Bearer " + session->token.toUtf8());
            request.withMarker(RequestMarker::authenticatedSessionToken, session->token);
            request.withMarker(RequestMarker::authenticatedServerScope, config.cacheScopeId());
            request.withMarker(RequestMarker::authenticatedRequestEndpoint, requestEndpoint(request));
        }
    }
    applyRelayHeaders(request.options.headers, request.options.uri(), config);
    co_return request;
}

QCoro::Task<HttpResponseData> ServerApiInterceptor::onResponse(HttpRequest request, HttpResponseData response) {
    if (!request.options.marked(RequestMarker::skipAuthentication) &&
        request.options.headers.contains("Authorization") && _hooks.authorisedResponseAccepted)
        _hooks.authorisedResponseAccepted();
    co_return response;
}

QCoro::Task<std::optional<HttpResponseData>> ServerApiInterceptor::onError(HttpRequest request,
                                                                            HttpFailure failure) {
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
            switched = co_await _hooks.failoverActiveEndpoint(failedBaseUrl);
        } catch (...) {
            switched = false;
        }
        const std::optional<ServerConfig> current = _hooks.currentConfig ? _hooks.currentConfig() : std::nullopt;
        if (switched && current) {
            DiagLog::warn(kNetwork, QStringLiteral("endpoint_failover_retry"), {{"failedBaseUrl", failedBaseUrl}});
            HttpRequest retry = request;
            retry.withMarker(RequestMarker::endpointFailoverRetried);
            retry.options.baseUrl = current->baseUrl;
            retry.withMarker(RequestMarker::authenticatedRequestEndpoint, requestEndpoint(retry));
            applyRelayHeaders(retry.options.headers, retry.options.uri(), *current, true);
            std::optional<HttpFailure> retryFailure;
            try {
                co_return co_await _retryClient->send(retry);
            } catch (const HttpFailure &second) {
                retryFailure = second;
            }
            DiagLog::error(kNetwork, QStringLiteral("endpoint_failover_retry_failed"), {{"url", retry.options.uri()}},
                           *retryFailure);
            throw *retryFailure;
        }
    }

    // 2. A fresh fnOS token, once per request.
    if (hasStatus(failure, 401) && configuration().isFnos() &&
        !request.options.marked(RequestMarker::fnosTokenRetried) && _hooks.refreshFnosToken) {
        const bool renewed = co_await _hooks.refreshFnosToken(true);
        if (renewed) {
            HttpRequest retry = request;
            retry.withMarker(RequestMarker::fnosTokenRetried);
            const ServerConfig current = configuration();
            const QString token = current.fnosToken.value_or(QString());
            if (!token.isEmpty() && isFnosRelayHost(retry.options.uri().host())) {
                QStringList entries = cookieEntries(retry.options.headers);
                entries.removeIf(isTokenEntry);
                entries << QStringLiteral("fnos-token=") + token << QStringLiteral("token=") + token;
                setCookieEntries(retry.options.headers, entries);
                retry.options.headers.set("X-Fnos-Token", token.toUtf8());
            }
            std::optional<HttpFailure> retryFailure;
            try {
                co_return co_await _retryClient->send(retry);
            } catch (const HttpFailure &second) {
                retryFailure = second;
            }
            if (!hasStatus(*retryFailure, 401)) throw *retryFailure;
        }
    }

    // 3. A rejected session, when it is still the current one.
    if (hasStatus(failure, 401)) co_await rejectSessionIfCurrent(request);

    co_return std::nullopt;
}

QCoro::Task<void> ServerApiInterceptor::rejectSessionIfCurrent(HttpRequest request) {
    DiagLog::warn(kAuth, QStringLiteral("session_rejected"), {{"status", 401}});
    const std::shared_ptr<HttpSessionSource> sessions = _hooks.sessionSource ? _hooks.sessionSource() : nullptr;
    std::optional<HttpSessionCredentials> session;
    if (sessions) session = co_await sessions->readActiveSession();
    const ServerConfig config = configuration();

    const QString recordedEndpoint = marker(request, RequestMarker::authenticatedRequestEndpoint);
    const bool endpointMatches = !recordedEndpoint.isEmpty() && recordedEndpoint == config.baseUrl;
    DiagLog::warn(kAuth, QStringLiteral("session_rejected_endpoint_check"),
                  {{"request_endpoint", safeEndpoint(recordedEndpoint)},
                   {"current_endpoint", safeEndpoint(config.baseUrl)},
                   {"endpoint_matches", endpointMatches}});

    const QString recordedToken = marker(request, RequestMarker::authenticatedSessionToken);
    const QString recordedScope = marker(request, RequestMarker::authenticatedServerScope);
    if (session && !recordedToken.isEmpty() && !recordedScope.isEmpty() && session->token == recordedToken &&
        config.cacheScopeId() == recordedScope && endpointMatches && sessionMatchesConfig(*session, config)) {
        co_await sessions->clearActiveSession();
        if (_hooks.sessionRejected) _hooks.sessionRejected();
    }
}

}  // namespace moravine
