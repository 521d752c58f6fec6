#include "core/config/server_config_controller.h"

#include "core/async/timeout.h"
#include "core/config/fnos_relay_domains.h"
#include "core/config/server_health_check.h"
#include "core/diagnostics/diag_log.h"
#include "core/network/fnos_connect_resolver.h"
#include "core/providers/provider_container.h"
#include "core/storage/preference_store_provider.h"
#include "core/storage/secure_store_provider.h"
#include "features/auth/data/server_profiles_store.h"

#include <QUrl>

#include <array>
#include <chrono>

namespace moravine {

namespace {

constexpr std::chrono::milliseconds kReachabilityCheckLimit{1500};

// Normalised, or none for absent or blank text; throws for invalid text.
std::optional<QString> normalizeOptionalAddress(const std::optional<QString> &address) {
    if (!address || address->trimmed().isEmpty()) return std::nullopt;
    return normalizeServerUrl(*address);
}

// Normalised, or none for blank or invalid text.
std::optional<QString> tryNormalize(const QString &url) {
    if (url.trimmed().isEmpty()) return std::nullopt;
    try {
        return normalizeServerUrl(url);
    } catch (const ServerUrlError &) {
        return std::nullopt;
    }
}

struct Origin {
    QString scheme;
    QString host;
    int port = 0;
};

std::optional<Origin> originOf(const std::optional<QString> &url) {
    if (!url || url->trimmed().isEmpty()) return std::nullopt;
    const QUrl parsed(url->trimmed());
    if (!parsed.isValid() || parsed.host().isEmpty()) return std::nullopt;
    const QString scheme = parsed.scheme().toLower();
    const int port = parsed.port() != -1 ? parsed.port() : scheme == QLatin1String("https") ? 443 : 80;
    return Origin{scheme, parsed.host().toLower(), port};
}

bool sameOrigin(const Origin &a, const Origin &b) {
    return a.host == b.host && a.port == b.port && a.scheme == b.scheme;
}

bool isBareIdEntry(const QString &url, const FnosConnectResolver &resolver) {
    const QString host = QUrl(url.trimmed()).host();
    const std::optional<QString> id = resolver.extractFnosId(url);
    return id && host == *id && !host.contains(QLatin1Char('.'));
}

std::optional<QString> nonBlank(const std::optional<QString> &text) {
    if (!text || text->trimmed().isEmpty()) return std::nullopt;
    return text;
}

}  // namespace

ServerConfigController::ServerConfigController(std::shared_ptr<ServerConfigStorage> storage,
                                               std::shared_ptr<ServerProfilesStore> profiles,
                                               std::shared_ptr<ServerConnectionValidator> validator,
                                               std::shared_ptr<FnosConnectResolver> resolver, QObject *parent)
    : QObject(parent),
      _storage(std::move(storage)),
      _profiles(std::move(profiles)),
      _validator(std::move(validator)),
      _resolver(std::move(resolver)) {
    _load();
}

ServerConfigController::~ServerConfigController() = default;

bool ServerConfigController::isRelayUrl(const QString &url) { return isFnosRelayUrl(url); }

void ServerConfigController::_publish(ServerConfig config) {
    _value = std::move(config);
    _status = Status::data;
    _loadError = nullptr;
    Q_EMIT stateChanged();
}

QCoro::Task<ServerConfig> ServerConfigController::future() {
    if (!_loaded.isCompleted()) {
        QCoro::Task<void> loading = _loaded.future();
        co_await loading;
    }
    // A copy: QCoro 0.8 moves from an lvalue given to co_return.
    if (_value) co_return ServerConfig(*_value);
    if (_loadError) std::rethrow_exception(_loadError);
    throw ServerConfigStateError(QStringLiteral("The server configuration is not available."));
}

QCoro::Task<std::optional<QString>> ServerConfigController::_select(QStringList candidates,
                                                                    std::optional<QString> fnosToken) {
    QCoro::Task<std::optional<QString>> selection =
        selectHealthyServerUrl(_validator, std::move(candidates), std::move(fnosToken));
    co_return co_await selection;
}

QCoro::Task<void> ServerConfigController::_load() {
    try {
        const StoredServerConfig stored = co_await _storage->load();
        ServerConfig record = stored.record;
        if (record.configured) {
            // Start-up probe: the stored active URL first, then every other endpoint.
            QStringList candidates;
            if (stored.storedActiveUrl) candidates << *stored.storedActiveUrl;
            for (const QString &url : record.endpointUrls()) {
                if (url != stored.storedActiveUrl) candidates << url;
            }
            QCoro::Task<std::optional<QString>> probe = _select(candidates, record.fnosToken);
            const std::optional<QString> chosen = co_await probe;
            if (chosen && *chosen != record.baseUrl) {
                // Only a hint for the next start: a failed write must not
                // cost this session its configuration.
                try {
                    _storage->saveActiveUrl(*chosen);
                } catch (const std::exception &error) {
                    DiagLog::warn(QStringLiteral("server_config"), QStringLiteral("active_url_hint_not_saved"),
                                  {{QStringLiteral("url"), QUrl(*chosen)}}, error);
                }
                record = record.copyWith({.baseUrl = *chosen, .isRelayMode = isRelayUrl(*chosen)});
            }
        }
        _publish(record);
    } catch (...) {
        _loadError = std::current_exception();
        _status = Status::error;
        Q_EMIT stateChanged();
    }
    _loaded.complete();
}

QCoro::Task<void> ServerConfigController::_save(ServerConfig config) {
    QCoro::Task<void> write = _storage->save(config);
    co_await write;
    _publish(std::move(config));
}

QCoro::Task<void> ServerConfigController::_activate(ServerConfig record, QString endpoint) {
    ServerConfig::Changes changes;
    changes.baseUrl = endpoint;
    changes.isRelayMode = isRelayUrl(endpoint);
    const ServerConfig activated = record.copyWith(changes);
    QCoro::Task<void> save = _save(activated);
    co_await save;
}

QCoro::Task<void> ServerConfigController::setServerAddresses(std::optional<QString> internalAddress,
                                                             std::optional<QString> externalAddress,
                                                             std::optional<QString> fnosToken) {
    // 1. Normalise (invalid addresses throw before anything happens).
    const std::optional<QString> internalUrl = normalizeOptionalAddress(internalAddress);
    std::optional<QString> externalUrl = normalizeOptionalAddress(externalAddress);

    // 2. What was typed.
    QStringList typed;
    if (internalUrl) typed << *internalUrl;
    if (externalUrl && !typed.contains(*externalUrl)) typed << *externalUrl;
    if (typed.isEmpty()) typed << resolveDefaultServerUrl();

    // 3. Candidates of an fnOS NAS named by either address.
    QStringList fnosCandidates;
    const std::array<std::optional<QString>, 2> rawAddresses{internalAddress, externalAddress};
    for (const std::optional<QString> &raw : rawAddresses) {
        if (!raw || raw->trimmed().isEmpty() || !_resolver->isFnosIdentifier(*raw)) continue;
        try {
            QCoro::Task<QList<FnosEndpointCandidate>> resolving = _resolver->resolveCandidates(*raw);
            const QList<FnosEndpointCandidate> resolved = co_await resolving;
            for (const FnosEndpointCandidate &candidate : resolved) {
                if (!fnosCandidates.contains(candidate.url)) fnosCandidates << candidate.url;
            }
        } catch (...) {
            // The typed addresses alone are tried.
        }
    }

    // 4. The candidate list, without bare ids typed as addresses.
    QStringList candidates = typed;
    for (const QString &url : fnosCandidates) {
        if (!candidates.contains(url)) candidates << url;
    }
    if (!fnosCandidates.isEmpty()) {
        candidates.removeIf([this](const QString &url) { return isBareIdEntry(url, *_resolver); });
    }

    // 5. and 6. Is this another server than the one configured?
    const std::optional<ServerConfig> old = _value;
    bool differs = false;
    std::optional<Origin> oldPrimary;
    if (old) {
        oldPrimary = originOf(old->internalBaseUrl ? old->internalBaseUrl : std::optional<QString>(old->baseUrl));
        const std::optional<QString> newPrimaryUrl =
            internalUrl ? internalUrl : candidates.isEmpty() ? std::nullopt : std::optional<QString>(candidates.first());
        const std::optional<Origin> newPrimary = originOf(newPrimaryUrl);
        if (oldPrimary && newPrimary) {
            if (oldPrimary->host == newPrimary->host) {
                differs = oldPrimary->port != newPrimary->port || oldPrimary->scheme != newPrimary->scheme;
            } else {
                differs = !old->endpointUrls().contains(*newPrimaryUrl);
            }
        }
    }

    // 7. Leave the old server's addresses out when it is another server.
    if (differs) {
        const bool oldWasFnos = !old->fnosId.value_or(QString()).isEmpty();
        candidates.removeIf([&](const QString &url) {
            const std::optional<Origin> origin = originOf(url);
            if (origin && oldPrimary && sameOrigin(*origin, *oldPrimary)) return true;
            return oldWasFnos && isRelayUrl(url);
        });
    }

    // 8. The same server keeps its token unless a new one is given.
    std::optional<QString> token = nonBlank(fnosToken);
    if (old && !differs && !token) token = old->fnosToken;

    // 9. Probe order: the same server's known endpoint first.
    QStringList probeOrder = candidates;
    if (old && !differs) {
        for (const QString &url : old->endpointUrls()) {
            if (candidates.contains(url)) {
                probeOrder.removeAll(url);
                probeOrder.prepend(url);
                break;
            }
        }
    }

    // 10. Choose the active URL.
    QString activeUrl;
    if (candidates.size() == 1) {
        QCoro::Task<void> check = _validator->validate(candidates.first(), token);
        co_await check;
        activeUrl = candidates.first();
    } else {
        QCoro::Task<std::optional<QString>> probe = _select(probeOrder, token);
        const std::optional<QString> chosen = co_await probe;
        if (!chosen) throw ServerConfigStateError(QString::fromUtf8(kNoHealthyServerAddressMessage));
        activeUrl = *chosen;
    }

    // 11. Relay mode.
    const bool relayMode = isRelayUrl(activeUrl);

    // 12. The fnOS connect id.
    std::optional<QString> fnosId;
    const std::array<std::optional<QString>, 3> idSources{internalAddress, externalAddress, activeUrl};
    for (const std::optional<QString> &text : idSources) {
        if (!text || text->trimmed().isEmpty()) continue;
        fnosId = _resolver->extractFnosId(*text);
        if (fnosId) break;
    }
    if (fnosId && externalUrl) {
        const QString host = QUrl(*externalUrl).host();
        if (host == *fnosId && !host.contains(QLatin1Char('.'))) externalUrl = fnosRelayUrlForId(*fnosId);
    }
    if (!fnosId && old && !differs) fnosId = old->fnosId;

    // 13. The identity stays when the same server keeps an address.
    bool identityStays = false;
    if (old && !differs) {
        for (const QString &url : old->endpointUrls()) {
            if (candidates.contains(url)) {
                identityStays = true;
                break;
            }
        }
    }
    const QString identity = identityStays ? old->cacheScopeId() : serverIdentityForUrls(candidates);

    // 14. Archive the server being left.
    if (old && !identityStays) {
        try {
            QCoro::Task<void> snapshot = _profiles->snapshotActive();
            co_await snapshot;
        } catch (...) {
            // The archive is best effort; the new configuration is saved anyway.
        }
    }

    // 15. Save.
    ServerConfig config;
    config.baseUrl = activeUrl;
    config.internalBaseUrl = internalUrl;
    config.externalBaseUrl = externalUrl;
    config.serverIdentity = identity.isEmpty() ? std::nullopt : std::optional<QString>(identity);
    config.isRelayMode = relayMode;
    config.fnosToken = token;
    config.fnosId = fnosId;
    config.configured = true;
    QCoro::Task<void> save = _save(config);
    co_await save;
}

QCoro::Task<void> ServerConfigController::setBaseUrl(QString url, std::optional<QString> fnosToken) {
    const QString normalized = normalizeServerUrl(url);
    QCoro::Task<void> check = _validator->validate(normalized, fnosToken);
    co_await check;
    ServerConfig config;
    config.baseUrl = normalized;
    config.internalBaseUrl = normalized;
    config.serverIdentity = serverIdentityForUrls({normalized});
    config.isRelayMode = isRelayUrl(normalized);
    config.fnosToken = fnosToken;
    config.fnosId = _resolver->extractFnosId(normalized);
    config.configured = true;
    QCoro::Task<void> save = _save(config);
    co_await save;
}

QCoro::Task<void> ServerConfigController::setServerAddressForSwitch(QString url, std::optional<QString> serverScopeId) {
    const QString normalized = normalizeServerUrl(url);
    const QString scope = serverScopeId.value_or(QString()).trimmed();
    ServerConfig config;
    config.baseUrl = normalized;
    config.internalBaseUrl = normalized;
    config.serverIdentity = scope.isEmpty() ? serverIdentityForUrls({normalized}) : scope;
    config.isRelayMode = false;
    config.configured = true;
    QCoro::Task<void> save = _save(config);
    co_await save;
}

QCoro::Task<void> ServerConfigController::updateFnosToken(QString token) {
    std::optional<ServerConfig> current = _value;
    if (!current) {
        QCoro::Task<ServerConfig> loading = future();
        current = co_await loading;
    }
    ServerConfig::Changes changes;
    if (token.isEmpty()) {
        changes.clearFnosToken = true;
    } else {
        changes.fnosToken = token;
    }
    const ServerConfig updated = current->copyWith(changes);
    QCoro::Task<void> save = _save(updated);
    co_await save;
}

QCoro::Task<bool> ServerConfigController::failoverActiveEndpoint(QString failedBaseUrl) {
    if (!_value) co_return false;
    const ServerConfig start = *_value;
    const QString failedUrl = tryNormalize(failedBaseUrl).value_or(start.baseUrl);
    // Another request already moved on.
    if (start.baseUrl != failedUrl) co_return true;
    QCoro::Task<bool> failover =
        _failover.run([this, start, failedUrl]() { return _runFailover(start, failedUrl); });
    co_return co_await failover;
}

QCoro::Task<bool> ServerConfigController::_runFailover(ServerConfig start, QString failedUrl) {
    try {
        QStringList candidates = start.endpointUrls();
        candidates.removeAll(failedUrl);
        QCoro::Task<std::optional<QString>> probe = _select(candidates, start.fnosToken);
        const std::optional<QString> chosen = co_await probe;
        if (!chosen) co_return false;
        if (!_value) co_return false;
        const ServerConfig current = *_value;
        if (current.cacheScopeId() == start.cacheScopeId() && current.baseUrl == start.baseUrl) {
            if (!current.endpointUrls().contains(*chosen)) co_return false;
            QCoro::Task<void> activation = _activate(current, *chosen);
            co_await activation;
            co_return true;
        }
        // The configuration changed meanwhile.
        co_return current.baseUrl != failedUrl;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<void> ServerConfigController::ensureReachableEndpoint() {
    if (!_value) co_return;
    const ServerConfig record = *_value;
    if (record.connectionMode() != FnosConnectionMode::lan || record.externalBaseUrl.value_or(QString()).isEmpty())
        co_return;
    bool reachable = true;
    try {
        QCoro::Task<void> check = withTimeout(_validator->validate(record.baseUrl, record.fnosToken),
                                              kReachabilityCheckLimit);
        co_await check;
    } catch (...) {
        reachable = false;
    }
    if (!reachable) {
        QCoro::Task<bool> failover = failoverActiveEndpoint(record.baseUrl);
        co_await failover;
    }
}

QCoro::Task<bool> ServerConfigController::autoPreferLanEndpoint() {
    if (!_value || _value->connectionMode() == FnosConnectionMode::lan) co_return false;
    QCoro::Task<bool> refresh = refreshActiveEndpoint();
    co_return co_await refresh;
}

QCoro::Task<bool> ServerConfigController::refreshActiveEndpoint() {
    if (!_value) co_return false;
    const ServerConfig start = *_value;
    QStringList candidates = start.endpointUrls();
    const QString fnosId = start.fnosId.value_or(QString()).trimmed();
    if (!fnosId.isEmpty()) {
        try {
            QCoro::Task<QList<FnosEndpointCandidate>> resolving = _resolver->resolveCandidates(fnosId);
            const QList<FnosEndpointCandidate> resolved = co_await resolving;
            for (const FnosEndpointCandidate &candidate : resolved) {
                if (!candidates.contains(candidate.url)) candidates << candidate.url;
            }
        } catch (...) {
            DiagLog::warn(QStringLiteral("network"), QStringLiteral("fnos_candidate_resolve_failed"),
                          {{QStringLiteral("fnosId"), fnosId}}, std::current_exception());
        }
    }
    QCoro::Task<std::optional<QString>> probe = _select(candidates, start.fnosToken);
    const std::optional<QString> chosen = co_await probe;
    if (!chosen || *chosen == start.baseUrl) co_return false;
    if (!_value || _value->cacheScopeId() != start.cacheScopeId() || _value->baseUrl != start.baseUrl) co_return false;
    QCoro::Task<void> activation = _activate(start, *chosen);
    co_await activation;
    co_return true;
}

const Provider<ServerConfigController> serverConfigControllerProvider(
    QStringLiteral("serverConfigControllerProvider"),
    [](ProviderRef &ref) {
        auto preferences = ref.read(preferenceStoreProvider);
        auto secure = ref.read(secureStoreProvider);
        auto controller = std::make_shared<ServerConfigController>(
            std::make_shared<ServerConfigStorage>(preferences, secure),
            std::make_shared<ServerProfilesStore>(preferences, secure), ref.read(serverConnectionValidatorProvider),
            ref.read(fnosConnectResolverProvider));
        ref.bindChanges(controller.get(), &ServerConfigController::stateChanged);
        return controller;
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
