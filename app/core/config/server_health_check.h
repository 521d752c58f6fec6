#pragma once
// The server's health check (GET /healthz) and the choice among a server's
// addresses.
//
// `validate` asks one address whether a Moravine server answers there: over
// a client of its own (connect 4 s, receive 5 s, no interceptors), without
// following redirects, and judged by the body. Relay addresses get the fnOS
// relay cookies and header; no other address ever sees the fnOS token.
//
// `selectHealthyServerUrl` probes every candidate at once and picks the best
// healthy one by tier (LAN before direct before relay; within a tier https
// before plain http): the best possible rank wins as soon as it answers, a
// worse one wins once no better candidate is pending, and at the latest
// 900 ms after the first healthy answer.

#include "core/network/http_client.h"
#include "core/providers/provider.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

enum class ServerHealthCheckFailure { invalidResponse, unexpectedStatus, fnosRelayAuthRequired };

QString serverHealthCheckFailureName(ServerHealthCheckFailure failure);

// The answer of a server that is not a healthy Moravine server.
class ServerHealthCheckException : public std::exception {
public:
    ServerHealthCheckException(ServerHealthCheckFailure failure, std::optional<QString> reportedStatus);

    ServerHealthCheckFailure failure() const { return _failure; }
    // The server's "status" value (as text) for unexpectedStatus,
    // "fnos_relay_auth_required" for fnosRelayAuthRequired, none otherwise.
    const std::optional<QString> &reportedStatus() const { return _reportedStatus; }
    const char *what() const noexcept override { return _what.constData(); }

private:
    ServerHealthCheckFailure _failure;
    std::optional<QString> _reportedStatus;
    QByteArray _what;
};

// Endpoint tiers, best first; the rank is the enum's value.
enum class ServerEndpointTier { lan = 0, direct = 1, relay = 2 };

QString serverEndpointTierName(ServerEndpointTier tier);
inline int serverEndpointTierRank(ServerEndpointTier tier) { return int(tier); }

// relay: the host ends with "." + a relay domain; lan: ServerConfig::isLanHost;
// everything else (and a URL that does not parse) direct.
ServerEndpointTier classifyServerEndpoint(const QString &url);

class ServerConnectionValidator {
public:
    virtual ~ServerConnectionValidator() = default;
    // Completes when a healthy server answers at `baseUrl`; otherwise throws
    // ApiError (transport failure or a status of 500 or more) or
    // ServerHealthCheckException (the answer is not a healthy server's).
    virtual QCoro::Task<void> validate(QString baseUrl, std::optional<QString> fnosToken) = 0;
};

class HttpServerConnectionValidator : public ServerConnectionValidator {
public:
    static constexpr std::chrono::milliseconds defaultConnectTimeout{4000};
    static constexpr std::chrono::milliseconds defaultReceiveTimeout{5000};

    explicit HttpServerConnectionValidator(std::chrono::milliseconds connectTimeout = defaultConnectTimeout,
                                           std::chrono::milliseconds receiveTimeout = defaultReceiveTimeout);

    QCoro::Task<void> validate(QString baseUrl, std::optional<QString> fnosToken) override;

    // Aborts every open check and refuses new ones.
    void close();

private:
    static QCoro::Task<void> check(std::shared_ptr<HttpClient> client, QString baseUrl,
                                   std::optional<QString> fnosToken);
    std::shared_ptr<HttpClient> _client;
};

extern const Provider<ServerConnectionValidator> serverConnectionValidatorProvider;

// The chosen healthy URL among `urls` (duplicates are probed once), or none
// when no candidate is healthy. Never throws.
QCoro::Task<std::optional<QString>> selectHealthyServerUrl(std::shared_ptr<ServerConnectionValidator> validator,
                                                           QStringList urls, std::optional<QString> fnosToken);

// How long a healthy answer waits for a better tier still pending.
inline constexpr std::chrono::milliseconds kBetterTierGrace{900};

}  // namespace moravine
