#pragma once
// The interceptor that makes the shared HTTP client talk to the configured
// Moravine server:
//
// request  - points relative requests at the active endpoint of the current
//            configuration; adds "Authorization: Bearer <session token>"
//            when the stored session belongs to that server and the request
//            goes to one of its endpoints (an absolute URL on any other
//            origin never gets the token), and records what it sent in the
//            request's markers; adds the fnOS relay cookies and header on
//            the server's own relay addresses (never on another origin).
// response - counts accepted responses to authorised requests (a retry that
//            succeeds counts too).
// error    - logs the failure; on a connection failure, time-out or 5xx of a
//            relative request, switches to another endpoint once and retries
//            through the retry client; on a 401 from an fnOS server, re-signs
//            into fnOS once and retries; on a 401 that concerns the session,
//            server and endpoint that are still current, forgets the session
//            and counts the rejection. Otherwise the first failure reaches
//            the caller.
//
// Retries go through a client without interceptors on the same connection
// pool, so a retried request is never failed over, re-signed or counted
// again.

#include "core/config/server_config.h"
#include "core/network/http_client.h"
#include "core/network/http_session_source.h"

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace moravine {

// What the interceptor reads and calls; each is looked up at the moment of
// use, so configuration changes never require a new client.
struct ServerApiHooks {
    // The configuration's current value; none while it has not loaded.
    std::function<std::optional<ServerConfig>()> currentConfig;
    // Switches the active endpoint away from `failedBaseUrl`; true when the
    // active endpoint is now another one.
    std::function<QCoro::Task<bool>(QString failedBaseUrl)> failoverActiveEndpoint;
    // The silent fnOS re-login.
    std::function<QCoro::Task<bool>(bool force)> refreshFnosToken;
    std::function<std::shared_ptr<HttpSessionSource>()> sessionSource;
    // A 401 rejected the current session.
    std::function<void()> sessionRejected;
    // An authorised request was accepted.
    std::function<void()> authorisedResponseAccepted;
};

class ServerApiInterceptor : public HttpInterceptor {
public:
    // `initialConfig` stands in while the configuration has no value;
    // without one, a record with an empty base URL is used.
    ServerApiInterceptor(ServerApiHooks hooks, std::shared_ptr<HttpClient> retryClient,
                         std::optional<ServerConfig> initialConfig);

    QCoro::Task<HttpRequest> onRequest(HttpRequest request) override;
    QCoro::Task<HttpResponseData> onResponse(HttpRequest request, HttpResponseData response) override;
    QCoro::Task<std::optional<HttpResponseData>> onError(HttpRequest request, HttpFailure failure) override;

    // The configuration the interceptor works with right now.
    ServerConfig configuration() const;

private:
    // The client keeps its interceptors alive while a call runs, so these
    // member coroutines never outlive the object.
    QCoro::Task<void> rejectSessionIfCurrent(HttpRequest request);
    // Sends a retry once through the retry client: its response (counted
    // as accepted), or the failure it met.
    QCoro::Task<std::variant<HttpResponseData, HttpFailure>> sendRetry(HttpRequest retry);
    // Counts an accepted response to a request that carried the session's
    // bearer token, whether it was accepted at once or on a retry.
    void noteAccepted(const HttpRequest &request) const;

    ServerApiHooks _hooks;
    std::shared_ptr<HttpClient> _retryClient;
    ServerConfig _fallbackConfig;
};

// The stored session belongs to the configured server: its scope id, when
// it has one, equals cacheScopeId; otherwise its base URL is one of the
// endpoints.
bool sessionMatchesConfig(const HttpSessionCredentials &session, const ServerConfig &config);

// The request's address is on the origin of one of the server's endpoints.
bool isConfiguredServerUrl(const QUrl &url, const ServerConfig &config);

// The URL is on a relay host and its origin is one of the server's
// endpoints: only such requests carry the fnOS relay credentials.
bool carriesFnosRelayCredentials(const QUrl &url, const ServerConfig &config);

// The fnOS relay cookies ("mode=relay", "fnos-token=", "token=") and the
// X-Fnos-Token header, for a URL that carriesFnosRelayCredentials. With
// `overwrite`, earlier token entries are replaced; on any other URL they are
// then removed (a retry that moved off the relay).
void applyRelayHeaders(HttpHeaders &headers, const QUrl &url, const ServerConfig &config, bool overwrite = false);

}  // namespace moravine
