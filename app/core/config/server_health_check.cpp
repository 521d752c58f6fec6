/*
 * Decides whether a server address is healthy and picks the best healthy one of several. The check
 * requests healthz, sends fnOS credentials to relay hosts only, and returns normally only for a
 * JSON object whose status is ok; other outcomes are logged and thrown. The selection starts a
 * probe for each address without waiting for the one before, and the probes share a state object
 * that records the best result so far. It settles once no better-ranked address is pending or a
 * grace time ends, and probes that finish later change nothing.
 */
#include "core/config/server_health_check.h"

#include "core/async/completer.h"
#include "core/config/fnos_relay_domains.h"
#include "core/config/server_config.h"
#include "core/diagnostics/diag_log.h"
#include "core/json/json_text.h"
#include "core/network/api_error.h"
#include "core/network/fnos_relay_cookies.h"
#include "core/providers/provider_container.h"

#include <QJsonObject>
#include <QSet>
#include <QTimer>
#include <QUrl>

namespace moravine {

namespace {

// A missing value gives none, while a number, null or object is given as its JSON text, so that
// the exception can still show what the server reported.
std::optional<QString> textOf(const QJsonValue &value) {
    if (value.isString()) return value.toString();
    if (value.isUndefined()) return std::nullopt;
    return QString::fromUtf8(compactJson(value));
}

// The relay's cookies and header, for relay addresses only.
HttpHeaders healthCheckHeaders(const QString &baseUrl, const std::optional<QString> &fnosToken) {
    HttpHeaders headers;
    if (isFnosRelayUrl(baseUrl)) addFnosRelayCredentials(headers, fnosToken.value_or(QString()));
    return headers;
}

}  // namespace

QString serverHealthCheckFailureName(ServerHealthCheckFailure failure) {
    switch (failure) {
    case ServerHealthCheckFailure::invalidResponse: return QStringLiteral("invalidResponse");
    case ServerHealthCheckFailure::unexpectedStatus: return QStringLiteral("unexpectedStatus");
    case ServerHealthCheckFailure::fnosRelayAuthRequired: break;
    }
    // The last case breaks to this return, so each path ends in one. A new enumerator needs its
    // own case, or it is reported under this name.
    return QStringLiteral("fnosRelayAuthRequired");
}

ServerHealthCheckException::ServerHealthCheckException(ServerHealthCheckFailure failure,
                                                       std::optional<QString> reportedStatus)
    : _failure(failure), _reportedStatus(std::move(reportedStatus)) {
    QString text = QStringLiteral("ServerHealthCheckException: ") + serverHealthCheckFailureName(failure);
    if (_reportedStatus) text += QStringLiteral(" (") + *_reportedStatus + QLatin1Char(')');
    _what = text.toUtf8();
}

QString serverEndpointTierName(ServerEndpointTier tier) {
    switch (tier) {
    case ServerEndpointTier::lan: return QStringLiteral("lan");
    case ServerEndpointTier::direct: return QStringLiteral("direct");
    case ServerEndpointTier::relay: break;
    }
    return QStringLiteral("relay");
}

ServerEndpointTier classifyServerEndpoint(const QString &url) {
    const QUrl parsed(url.trimmed());
    const QString host = parsed.isValid() ? parsed.host().toLower() : QString();
    // Relay is tested before LAN, so a host that matches both counts as relay. An invalid URL has
    // an empty host here and ends as direct.
    if (isFnosRelayHost(host) && !host.isEmpty()) return ServerEndpointTier::relay;
    if (!host.isEmpty() && ServerConfig::isLanHost(host)) return ServerEndpointTier::lan;
    return ServerEndpointTier::direct;
}

// ---- validator ------------------------------------------------------------------

HttpServerConnectionValidator::HttpServerConnectionValidator(std::chrono::milliseconds connectTimeout,
                                                             std::chrono::milliseconds receiveTimeout) {
    HttpClientOptions options;
    options.connectTimeout = connectTimeout;
    options.receiveTimeout = receiveTimeout;
    // The two limits together bound a whole probe, so an address that keeps
    // trickling bytes cannot hold up the choice of an endpoint.
    options.deadline = connectTimeout + receiveTimeout;
    // A redirect has to reach check() as an answer, where it is refused. Statuses up to 499 are
    // accepted as well, so that the body of a 401, for example, can be searched for the relay's
    // token message.
    options.followRedirects = false;
    options.validateStatus = [](int status) { return status > 0 && status < 500; };
    _client = std::make_shared<HttpClient>(options);
}

QCoro::Task<void> HttpServerConnectionValidator::validate(QString baseUrl, std::optional<QString> fnosToken) {
    // check() gets its own reference to the client and uses nothing of the validator, so a running
    // check does not need the validator to stay alive.
    return check(_client, std::move(baseUrl), std::move(fnosToken));
}

void HttpServerConnectionValidator::close() { _client->close(); }

QCoro::Task<void> HttpServerConnectionValidator::check(std::shared_ptr<HttpClient> client, QString baseUrl,
                                                       std::optional<QString> fnosToken) {
    std::optional<HttpResponseData> response;
    std::exception_ptr failure;
    try {
        HttpRequest request = HttpRequest::get(buildServerUri(baseUrl, {QStringLiteral("healthz")}).toString());
        request.options.headers = healthCheckHeaders(baseUrl, fnosToken);
        auto send = client->send(std::move(request));
        response = co_await std::move(send);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        DiagLog::warn(QStringLiteral("network"), QStringLiteral("health_check_failed"), {{"baseUrl", baseUrl}},
                      failure);
        throw ApiError::fromObject(failure);
    }

    // Refused whatever the body holds, because an address that points elsewhere has not shown that
    // it is the server itself.
    if (response->statusCode == 301 || response->statusCode == 302) {
        DiagLog::warn(QStringLiteral("network"), QStringLiteral("health_check_redirect_rejected"),
                      {{"baseUrl", baseUrl}, {"location", response->headers.value("Location")}});
        throw ServerHealthCheckException(ServerHealthCheckFailure::invalidResponse, std::nullopt);
    }

    const QJsonValue &json = response->json;
    std::optional<QString> text;
    // A JSON string and a body that is not JSON are both read as plain text. For a JSON object
    // text stays empty, so the same words inside an object are not taken for the relay's message.
    if (json.isString())
        text = json.toString();
    else if (json.isUndefined() && !response->body.isEmpty())
        text = QString::fromUtf8(response->body);

    if (text && text->contains(QLatin1String("invalid token"))) {
        DiagLog::warn(QStringLiteral("network"), QStringLiteral("health_check_fnos_relay_auth_required"),
                      {{"baseUrl", baseUrl}});
        throw ServerHealthCheckException(ServerHealthCheckFailure::fnosRelayAuthRequired,
                                         QStringLiteral("fnos_relay_auth_required"));
    }
    if (json.isObject()) {
        const QJsonObject body = json.toObject();
        if (!body.contains(QLatin1String("status"))) {
            DiagLog::warn(QStringLiteral("network"), QStringLiteral("health_check_missing_status"),
                          {{"baseUrl", baseUrl}});
            throw ServerHealthCheckException(ServerHealthCheckFailure::invalidResponse, std::nullopt);
        }
        const QJsonValue status = body.value(QLatin1String("status"));
        // Only this exact string passes; OK, true or 1 count as an unexpected status.
        if (status.isString() && status.toString() == QLatin1String("ok")) co_return;
        DiagLog::warn(QStringLiteral("network"), QStringLiteral("health_check_unexpected_status"),
                      {{"baseUrl", baseUrl}, {"status", status}});
        throw ServerHealthCheckException(ServerHealthCheckFailure::unexpectedStatus, textOf(status));
    }
    DiagLog::warn(QStringLiteral("network"), QStringLiteral("health_check_invalid_response"), {{"baseUrl", baseUrl}});
    throw ServerHealthCheckException(ServerHealthCheckFailure::invalidResponse, std::nullopt);
}

const Provider<ServerConnectionValidator> serverConnectionValidatorProvider(
    "serverConnectionValidatorProvider", [](ProviderRef &ref) {
        auto validator = std::make_shared<HttpServerConnectionValidator>();
        ref.onDispose([validator] { validator->close(); });
        return std::static_pointer_cast<ServerConnectionValidator>(validator);
    });

// ---- choosing among endpoints ------------------------------------------------------

namespace {

// The state shared by the probes of one selection. pending holds the addresses without a result
// yet. A lower rank is better, and bestRank must start above what selectionRank() can return, so
// that the first healthy address is accepted.
struct Selection {
    QSet<QString> pending;
    QHash<QString, int> ranks;
    std::optional<QString> bestUrl;
    int bestRank = 99;
    std::unique_ptr<QTimer> graceTimer;
    bool settled = false;
    Completer<std::optional<QString>> result;

    void settle(std::optional<QString> url) {
        if (settled) return;
        // Set before the result is completed, so that a timer or probe that ends later, or code
        // resumed by the result, cannot complete it again.
        settled = true;
        if (graceTimer) graceTimer->stop();
        result.complete(std::move(url));
    }

    void evaluate() {
        if (settled) return;
        if (!bestUrl) {
            if (pending.isEmpty()) settle(std::nullopt);
            return;
        }
        bool betterPending = false;
        // Only a strictly lower rank is worth waiting for: with a best rank of 2, a pending 3 does
        // not delay the result, but a pending 1 does.
        for (const QString &url : std::as_const(pending))
            if (ranks.value(url) < bestRank) betterPending = true;
        if (!betterPending) {
            settle(bestUrl);
            return;
        }
        // Created once, at the first healthy address that has to wait. A better one that answers
        // meanwhile does not restart it, so the extra wait stays within one grace time.
        if (!graceTimer) {
            graceTimer = std::make_unique<QTimer>();
            graceTimer->setSingleShot(true);
            // Capturing this is valid because the selection owns the timer and destroys it with
            // itself.
            QObject::connect(graceTimer.get(), &QTimer::timeout, graceTimer.get(), [this] { settle(bestUrl); });
            graceTimer->start(kBetterTierGrace);
        }
    }
};

// Tiers first; within a tier an https address ranks before a plain http
// one, so that a healthy https address is not passed over for a plain one
// of the same server that merely answered first.
int selectionRank(const QString &url) {
    const int tier = serverEndpointTierRank(classifyServerEndpoint(url));
    const bool https = QUrl(url.trimmed()).scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    // Tier rank 1 gives 2 for https and 3 for http, and tier rank 2 starts at 4, so the scheme
    // cannot outweigh the tier.
    return tier * 2 + (https ? 0 : 1);
}

QCoro::Task<void> probe(std::shared_ptr<Selection> selection, std::shared_ptr<ServerConnectionValidator> validator,
                        QString url, std::optional<QString> fnosToken) {
    const ServerEndpointTier tier = classifyServerEndpoint(url);
    const int rank = selection->ranks.value(url);
    std::exception_ptr failure;
    try {
        auto validate = validator->validate(url, fnosToken);
        co_await std::move(validate);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        DiagLog::warn(QStringLiteral("network"), QStringLiteral("server_probe_failed"),
                      {{"baseUrl", url}, {"tier", serverEndpointTierName(tier)}}, failure);
    } else if (!selection->settled && rank < selection->bestRank) {
        selection->bestUrl = url;
        selection->bestRank = rank;
    }
    // Failed probes come here too, or the selection could wait for them without end. The best
    // address is recorded first, because evaluate() settles with none when pending is empty and
    // there is no best.
    selection->pending.remove(url);
    selection->evaluate();
}

}  // namespace

QCoro::Task<std::optional<QString>> selectHealthyServerUrl(std::shared_ptr<ServerConnectionValidator> validator,
                                                           QStringList urls, std::optional<QString> fnosToken) {
    // pending is a set, so the first of two probes for the same address would remove the entry for
    // both.
    urls.removeDuplicates();
    if (urls.isEmpty()) co_return std::nullopt;

    auto selection = std::make_shared<Selection>();
    // Every address is entered before the first probe starts. A probe that ends at once calls
    // evaluate(), which could settle too early, even with none, on a half-filled set.
    for (const QString &url : std::as_const(urls)) {
        selection->pending.insert(url);
        selection->ranks.insert(url, selectionRank(url));
    }
    auto result = selection->result.future();
    // The probes run on their own; each holds the selection until it ends.
    for (const QString &url : std::as_const(urls)) probe(selection, validator, url, fnosToken);
    co_return co_await std::move(result);
}

}  // namespace moravine
