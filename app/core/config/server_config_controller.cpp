/*
 * Keeps the server configuration in memory and on disk, and decides which of a server's addresses
 * is the active endpoint. Creation starts a load that probes the stored addresses; later changes
 * go through _save, which writes the record and then publishes it with stateChanged. Setting
 * addresses normalises, resolves, compares with the old server, probes, picks an identity and
 * saves, in that order. Failover and refresh work on a snapshot of the record, probe its
 * endpoints, and compare the snapshot with the live record before activating a result. Coroutines
 * that use members after a wait hold the controller through shared_from_this.
 */
#include "core/config/server_config_controller.h"

#include "core/async/timeout.h"
#include "core/config/fnos_relay_domains.h"
#include "core/config/server_health_check.h"
#include "core/config/server_profile_archive.h"
#include "core/diagnostics/diag_log.h"
#include "core/network/fnos_connect_resolver.h"
#include "core/network/http_origin.h"
#include "core/providers/provider_container.h"
#include "core/storage/preference_store_provider.h"
#include "core/storage/secure_store_provider.h"

#include <QUrl>

#include <array>
#include <chrono>

namespace moravine {

namespace {

// Bounds the check in ensureReachableEndpoint, so that an unresponsive LAN address does not hold
// up the move to another endpoint for long.
constexpr std::chrono::milliseconds kReachabilityCheckLimit{1500};

// Normalised, or none for absent or blank text; throws for invalid text.
std::optional<QString> normalizeOptionalAddress(const std::optional<QString> &address) {
    // Blank is not an error because a user may fill in just one of the two fields; only text that
    // is present and malformed throws ServerUrlError.
    if (!address || address->trimmed().isEmpty()) return std::nullopt;
    return normalizeServerUrl(*address);
}

// Normalised, or none for blank or invalid text.
std::optional<QString> tryNormalize(const QString &url) {
    // For callers that have a fallback: failoverActiveEndpoint takes the active URL when this
    // gives none, where normalizeOptionalAddress would abort the operation.
    if (url.trimmed().isEmpty()) return std::nullopt;
    try {
        return normalizeServerUrl(url);
    } catch (const ServerUrlError &) {
        return std::nullopt;
    }
}

// None can mean an absent URL or one without a readable origin, so callers test the result before
// comparing.
std::optional<HttpOrigin> originOf(const std::optional<QString> &url) {
    return url ? httpOriginOf(*url) : std::nullopt;
}

// True when the host is the id itself with no domain after it. If the resolver reads the id
// "mynas", an address with host "mynas" counts, while "mynas.local" does not because of the dot.
bool isBareIdEntry(const QString &url, const FnosConnectResolver &resolver) {
    const QString host = QUrl(url.trimmed()).host();
    const std::optional<QString> id = resolver.extractFnosId(url);
    return id && host == *id && !host.contains(QLatin1Char('.'));
}

// Trimming serves the test only; text that is not blank is returned with its surrounding spaces.
std::optional<QString> nonBlank(const std::optional<QString> &text) {
    if (!text || text->trimmed().isEmpty()) return std::nullopt;
    return text;
}

// ---- the steps of setting new addresses --------------------------------------

struct TypedAddresses {
    // These two stay absent when nothing was typed, even though urls then holds the default
    // server, so a default is not recorded as a LAN or public address.
    std::optional<QString> internalUrl;
    std::optional<QString> externalUrl;
    // What was typed, LAN address first; the default server when nothing was.
    QStringList urls;
};

// Invalid addresses throw before anything happens.
TypedAddresses normalizeTypedAddresses(const std::optional<QString> &internalAddress,
                                       const std::optional<QString> &externalAddress) {
    // Duplicates are found after normalising: "Nas.Local:80" and "nas.local", both over http, give
    // one entry in urls while both fields stay set. The length of urls matters later, since a
    // single candidate is validated directly instead of probed.
    TypedAddresses typed;
    typed.internalUrl = normalizeOptionalAddress(internalAddress);
    typed.externalUrl = normalizeOptionalAddress(externalAddress);
    if (typed.internalUrl) typed.urls << *typed.internalUrl;
    if (typed.externalUrl && !typed.urls.contains(*typed.externalUrl)) typed.urls << *typed.externalUrl;
    if (typed.urls.isEmpty()) typed.urls << resolveDefaultServerUrl();
    return typed;
}

// The endpoints of an fnOS NAS named by either raw address. A resolver
// failure leaves the typed addresses alone to be tried.
QCoro::Task<QStringList> resolveFnosCandidates(std::shared_ptr<FnosConnectResolver> resolver,
                                               std::array<std::optional<QString>, 2> rawAddresses) {
    // Parameters are taken by value because they must outlive the wait; the shared_ptr also keeps
    // the resolver alive until then. Endpoints for the LAN field come before those for the public
    // field, and repeated URLs are kept once.
    QStringList found;
    for (const std::optional<QString> &raw : rawAddresses) {
        if (!raw || raw->trimmed().isEmpty() || !resolver->isFnosIdentifier(*raw)) continue;
        // The try sits inside the loop so that a failure for one address still lets the other one
        // be resolved.
        try {
            QCoro::Task<QList<FnosEndpointCandidate>> resolving = resolver->resolveCandidates(*raw);
            const QList<FnosEndpointCandidate> resolved = co_await resolving;
            for (const FnosEndpointCandidate &candidate : resolved) {
                if (!found.contains(candidate.url)) found << candidate.url;
            }
        } catch (...) {
        }
    }
    co_return found;
}

// Typed addresses, then the NAS's endpoints; a bare id typed as an address
// is left out once the NAS's real endpoints are known.
QStringList mergeCandidates(const QStringList &typed, const QStringList &fnosCandidates,
                            const FnosConnectResolver &resolver) {
    // Example: typed [mynas] and resolved [A, B] first give [mynas, A, B], and then [A, B] once
    // the bare id is removed. With nothing resolved the bare id stays, as it may be the only thing
    // left to try.
    QStringList candidates = typed;
    for (const QString &url : fnosCandidates) {
        if (!candidates.contains(url)) candidates << url;
    }
    if (!fnosCandidates.isEmpty()) {
        candidates.removeIf([&resolver](const QString &url) { return isBareIdEntry(url, resolver); });
    }
    return candidates;
}

// The result of comparing the newly typed addresses with the configured server; setServerAddresses
// uses it to decide on token, fnOS id, identity and probe order.
struct ServerChange {
    // The new addresses belong to another server than the configured one.
    bool differs = false;
    // Origin of the old LAN address, or of the old active endpoint when there was no LAN address;
    // none without an old record or a readable origin.
    std::optional<HttpOrigin> oldPrimary;
};

// Compares one primary address from each side, the LAN address where there is one. On the same
// host, a different port or scheme means another server: nas.local on port 80 against nas.local on
// port 8080 differs. On another host it is still the same server if the old record already lists
// the new URL, as when a user now types only the known public address.
ServerChange compareWithConfigured(const std::optional<ServerConfig> &old, const std::optional<QString> &internalUrl,
                                   const QStringList &candidates) {
    ServerChange change;
    if (!old) return change;
    change.oldPrimary = originOf(old->internalBaseUrl ? old->internalBaseUrl : std::optional<QString>(old->baseUrl));
    const std::optional<QString> newPrimaryUrl =
        internalUrl ? internalUrl : candidates.isEmpty() ? std::nullopt : std::optional<QString>(candidates.first());
    const std::optional<HttpOrigin> newPrimary = originOf(newPrimaryUrl);
    // When either origin is unknown there is nothing to compare, and differs stays false, so the
    // new addresses count as the same server.
    if (change.oldPrimary && newPrimary) {
        if (change.oldPrimary->host == newPrimary->host) {
            change.differs = change.oldPrimary->port != newPrimary->port || change.oldPrimary->scheme != newPrimary->scheme;
        } else {
            // Looks for the whole URL, path included, whereas the branch for equal hosts ignores
            // the path. newPrimaryUrl has a value here because newPrimary was derived from it.
            change.differs = !old->endpointUrls().contains(*newPrimaryUrl);
        }
    }
    return change;
}

// Another server: the old one's primary address (and its relay addresses
// when it was an fnOS NAS) is not tried for the new one.
void dropOldServerAddresses(QStringList &candidates, const ServerConfig &old, const ServerChange &change) {
    const bool oldWasFnos = !old.fnosId.value_or(QString()).isEmpty();
    candidates.removeIf([&](const QString &url) {
        const std::optional<HttpOrigin> origin = originOf(url);
        // An origin is scheme, host and port, so an entry on the old primary with another path is
        // removed as well.
        if (origin && change.oldPrimary && *origin == *change.oldPrimary) return true;
        return oldWasFnos && ServerConfigController::isRelayUrl(url);
    });
}

// The same server's known endpoint is probed first.
QStringList probeOrderFor(const QStringList &candidates, const std::optional<ServerConfig> &old, bool differs) {
    // Only the first match in the old record's own order moves to the front, and that order starts
    // with its active endpoint. Candidates [A, B, C] with old endpoints [X, C, A] give [C, A, B].
    QStringList order = candidates;
    if (!old || differs) return order;
    for (const QString &url : old->endpointUrls()) {
        if (candidates.contains(url)) {
            order.removeAll(url);
            order.prepend(url);
            break;
        }
    }
    return order;
}

// The fnOS connect id named by the first of `sources` that names one.
std::optional<QString> findFnosId(const FnosConnectResolver &resolver,
                                  const std::array<std::optional<QString>, 3> &sources) {
    // The order of sources is the priority: setServerAddresses passes the LAN text, the public
    // text and then the chosen URL, so typed text wins over what the probe found.
    for (const std::optional<QString> &text : sources) {
        if (!text || text->trimmed().isEmpty()) continue;
        if (std::optional<QString> id = resolver.extractFnosId(*text)) return id;
    }
    return std::nullopt;
}

// A public address that is only the NAS's bare id becomes its relay address.
std::optional<QString> relayAddressForBareId(const std::optional<QString> &externalUrl, const QString &fnosId) {
    // With the id "mynas", a public address whose host is just "mynas" is replaced by the relay
    // URL for that id; a host with a dot is left as typed.
    if (!externalUrl) return externalUrl;
    const QString host = QUrl(*externalUrl).host();
    if (host == fnosId && !host.contains(QLatin1Char('.'))) return fnosRelayUrlForId(fnosId);
    return externalUrl;
}

// The same server keeps its identity (and caches) while any of its known
// endpoints is still among the new addresses.
bool keepsAnAddress(const ServerConfig &old, const QStringList &candidates) {
    // One shared URL is enough, compared as whole text, so a changed port or path counts as a
    // different address.
    for (const QString &url : old.endpointUrls()) {
        if (candidates.contains(url)) return true;
    }
    return false;
}

}  // namespace

// Does not start the load: _load calls shared_from_this, which needs an owning shared_ptr and
// would throw from inside the constructor. Use create instead.
ServerConfigController::ServerConfigController(std::shared_ptr<ServerConfigStorage> storage,
                                               std::shared_ptr<ServerProfileArchive> profiles,
                                               std::shared_ptr<ServerConnectionValidator> validator,
                                               std::shared_ptr<FnosConnectResolver> resolver)
    : _storage(std::move(storage)),
      _profiles(std::move(profiles)),
      _validator(std::move(validator)),
      _resolver(std::move(resolver)) {}

std::shared_ptr<ServerConfigController> ServerConfigController::create(
    std::shared_ptr<ServerConfigStorage> storage, std::shared_ptr<ServerProfileArchive> profiles,
    std::shared_ptr<ServerConnectionValidator> validator, std::shared_ptr<FnosConnectResolver> resolver) {
    std::shared_ptr<ServerConfigController> controller(
        new ServerConfigController(std::move(storage), std::move(profiles), std::move(validator), std::move(resolver)));
    // Started once the shared_ptr exists: the load holds the controller.
    controller->_load();
    // The load may still be waiting when the controller is returned; code that needs the record
    // awaits future().
    return controller;
}

ServerConfigController::~ServerConfigController() = default;

bool ServerConfigController::isRelayUrl(const QString &url) { return isFnosRelayUrl(url); }

// Value, status and error are set before the signal so that slots see a consistent state. This
// also clears an earlier load failure, so a successful save recovers the controller from the error
// state.
void ServerConfigController::_publish(ServerConfig config) {
    _value = std::move(config);
    _status = Status::data;
    _loadError = nullptr;
    Q_EMIT stateChanged();
}

// Waits for the first load only; afterwards it answers with the current record. A value takes
// precedence over a stored load error, which is rethrown just when there is no value.
QCoro::Task<ServerConfig> ServerConfigController::future() {
    const auto self = shared_from_this();
    if (!_loaded.isCompleted()) {
        QCoro::Task<void> loading = _loaded.future();
        co_await loading;
    }
    // A copy: QCoro 0.8 moves from an lvalue given to co_return.
    if (self->_value) co_return ServerConfig(*self->_value);
    if (self->_loadError) std::rethrow_exception(self->_loadError);
    throw ServerConfigStateError(QStringLiteral("The server configuration is not available."));
}

QCoro::Task<std::optional<QString>> ServerConfigController::_select(QStringList candidates,
                                                                    std::optional<QString> fnosToken) {
    // Nothing of the controller is used after the wait.
    QCoro::Task<std::optional<QString>> selection =
        selectHealthyServerUrl(_validator, std::move(candidates), std::move(fnosToken));
    co_return co_await selection;
}

// Failures are stored for future() rather than thrown, because create does not await this task.
QCoro::Task<void> ServerConfigController::_load() {
    const auto self = shared_from_this();
    try {
        QCoro::Task<StoredServerConfig> reading = _storage->load();
        const StoredServerConfig stored = co_await reading;
        ServerConfig record = stored.record;
        if (record.configured) {
            // Start-up probe: the stored active URL first, then every other endpoint.
            QStringList candidates;
            if (stored.storedActiveUrl) candidates << *stored.storedActiveUrl;
            for (const QString &url : record.endpointUrls()) {
                // An empty optional compares unequal to any text, so without a stored active URL
                // each endpoint is added; with one, it is not probed twice.
                if (url != stored.storedActiveUrl) candidates << url;
            }
            QCoro::Task<std::optional<QString>> probe = self->_select(candidates, record.fnosToken);
            const std::optional<QString> chosen = co_await probe;
            // When no endpoint answers, the record is published with its stored base URL, so the
            // program starts configured even while the server is out of reach.
            if (chosen && *chosen != record.baseUrl) {
                // Only a hint for the next start: a failed write must not
                // cost this session its configuration.
                try {
                    self->_storage->saveActiveUrl(*chosen);
                } catch (const std::exception &error) {
                    DiagLog::warn(QStringLiteral("server_config"), QStringLiteral("active_url_hint_not_saved"),
                                  {{QStringLiteral("url"), QUrl(*chosen)}}, error);
                }
                record = record.copyWith({.baseUrl = *chosen, .isRelayMode = isRelayUrl(*chosen)});
            }
        }
        // A changed endpoint is published without a full save; on disk only the active URL hint is
        // written.
        self->_publish(record);
    } catch (...) {
        self->_loadError = std::current_exception();
        self->_status = Status::error;
        Q_EMIT self->stateChanged();
    }
    // Comes after both outcomes have set their state, since waiters in future() read _value and
    // _loadError as soon as they wake. Leaving it out on any path would keep them waiting forever.
    self->_loaded.complete();
}

// Writes first and publishes second: if the write throws, the old record stays current, no signal
// is sent and the caller gets the exception. config is moved only after the write has finished
// with it.
QCoro::Task<void> ServerConfigController::_save(ServerConfig config) {
    const auto self = shared_from_this();
    QCoro::Task<void> write = _storage->save(config);
    co_await write;
    self->_publish(std::move(config));
}

// Replaces the base URL and the relay flag together, as the flag is derived from the URL. The
// addresses, token and serverIdentity carry over, so a change of endpoint does not look like a
// change of server.
QCoro::Task<void> ServerConfigController::_activate(ServerConfig record, QString endpoint) {
    ServerConfig::Changes changes;
    changes.baseUrl = endpoint;
    changes.isRelayMode = isRelayUrl(endpoint);
    const ServerConfig activated = record.copyWith(changes);
    // _save holds the controller; nothing here is used after the wait.
    QCoro::Task<void> save = _save(activated);
    co_await save;
}

// Nothing is archived or saved until an active URL has been chosen, so invalid text or an
// unreachable server leaves the present configuration as it was. The raw texts are kept beside the
// normalised ones because the resolver and findFnosId work on what was typed.
QCoro::Task<void> ServerConfigController::setServerAddresses(std::optional<QString> internalAddress,
                                                             std::optional<QString> externalAddress,
                                                             std::optional<QString> fnosToken) {
    const auto self = shared_from_this();
    TypedAddresses typed = normalizeTypedAddresses(internalAddress, externalAddress);

    QCoro::Task<QStringList> resolving = resolveFnosCandidates(_resolver, {internalAddress, externalAddress});
    const QStringList fnosCandidates = co_await resolving;
    QStringList candidates = mergeCandidates(typed.urls, fnosCandidates, *self->_resolver);

    // Copied after the resolver's wait, so it reflects a record published meanwhile, and as a copy
    // it stays fixed through the waits that follow.
    const std::optional<ServerConfig> old = self->_value;
    const ServerChange change = compareWithConfigured(old, typed.internalUrl, candidates);
    // differs is true only when there is an old record, so old can be dereferenced here.
    if (change.differs) dropOldServerAddresses(candidates, *old, change);
    const bool sameServer = old && !change.differs;

    // The same server keeps its token unless a new one is given.
    std::optional<QString> token = nonBlank(fnosToken);
    // A token of another server is not carried over; for that case the new record has a token only
    // if one was given.
    if (sameServer && !token) token = old->fnosToken;

    QCoro::Task<QString> choosing =
        self->_chooseActiveUrl(candidates, probeOrderFor(candidates, old, change.differs), token);
    const QString activeUrl = co_await choosing;

    // The chosen URL is searched too, because it may name the id when neither typed text does.
    std::optional<QString> fnosId = findFnosId(*self->_resolver, {internalAddress, externalAddress, activeUrl});
    if (fnosId) typed.externalUrl = relayAddressForBareId(typed.externalUrl, *fnosId);
    // Keeps the id when, for example, only a plain LAN address of the same NAS was typed.
    if (!fnosId && sameServer) fnosId = old->fnosId;

    // Being the same server is not enough, since that test ignores the path on an equal host.
    // Changing /music to /audio on the only address keeps the token, but no old endpoint remains,
    // so the record gets a new identity and the old one is archived.
    const bool identityStays = sameServer && keepsAnAddress(*old, candidates);
    // Uses cacheScopeId rather than serverIdentity: an old record without an identity was keyed by
    // its base URL, and storing that key keeps its caches reachable after the base URL changes. A
    // new identity covers every remaining candidate, not just the chosen one.
    const QString identity = identityStays ? old->cacheScopeId() : serverIdentityForUrls(candidates);
    // Must run before the save, while the old record is still the one stored and published.
    if (old && !identityStays) {
        QCoro::Task<void> archiving = self->_archiveActive();
        co_await archiving;
    }

    // Built from an empty record, so nothing of the old server survives except the token, id and
    // identity decided above.
    ServerConfig config;
    config.baseUrl = activeUrl;
    config.internalBaseUrl = typed.internalUrl;
    config.externalBaseUrl = typed.externalUrl;
    config.serverIdentity = identity.isEmpty() ? std::nullopt : std::optional<QString>(identity);
    config.isRelayMode = isRelayUrl(activeUrl);
    config.fnosToken = token;
    config.fnosId = fnosId;
    config.configured = true;
    QCoro::Task<void> save = self->_save(config);
    co_await save;
}

// The number of candidates selects the path. With one, the validator's own exception reaches the
// caller and tells why it failed; with several, only a general message is given when none is
// chosen. probeOrder matters just in the second case.
QCoro::Task<QString> ServerConfigController::_chooseActiveUrl(QStringList candidates, QStringList probeOrder,
                                                              std::optional<QString> fnosToken) {
    const auto self = shared_from_this();
    // One candidate reports its own health-check failure.
    if (candidates.size() == 1) {
        QCoro::Task<void> check = _validator->validate(candidates.first(), fnosToken);
        co_await check;
        co_return candidates.first();
    }
    QCoro::Task<std::optional<QString>> probe = self->_select(probeOrder, fnosToken);
    const std::optional<QString> chosen = co_await probe;
    if (!chosen) throw ServerConfigStateError(QString::fromUtf8(kNoHealthyServerAddressMessage));
    co_return *chosen;
}

QCoro::Task<void> ServerConfigController::_archiveActive() {
    // Holds the archive, not the controller: nothing of this is used after the wait.
    const std::shared_ptr<ServerProfileArchive> profiles = _profiles;
    try {
        QCoro::Task<void> snapshot = profiles->snapshotActive();
        co_await snapshot;
    } catch (...) {
        // The archive is best effort; the new configuration is saved anyway.
        DiagLog::warn(QStringLiteral("config"), QStringLiteral("server_profile_archive_failed"), {},
                      std::current_exception());
    }
}

// Replaces the whole record with a single validated address: the public address is dropped, and
// the token becomes the argument, even when that is none. A failed check throws before anything is
// saved.
QCoro::Task<void> ServerConfigController::setBaseUrl(QString url, std::optional<QString> fnosToken) {
    const auto self = shared_from_this();
    const QString normalized = normalizeServerUrl(url);
    QCoro::Task<void> check = _validator->validate(normalized, fnosToken);
    co_await check;
    ServerConfig config;
    config.baseUrl = normalized;
    config.internalBaseUrl = normalized;
    config.serverIdentity = serverIdentityForUrls({normalized});
    config.isRelayMode = isRelayUrl(normalized);
    config.fnosToken = fnosToken;
    config.fnosId = self->_resolver->extractFnosId(normalized);
    config.configured = true;
    QCoro::Task<void> save = self->_save(config);
    co_await save;
}

// Switches without any health check, so it also works while the server is offline; only an invalid
// URL or a failed save throws.
QCoro::Task<void> ServerConfigController::setServerAddressForSwitch(QString url, std::optional<QString> serverScopeId) {
    const QString normalized = normalizeServerUrl(url);
    const QString scope = serverScopeId.value_or(QString()).trimmed();
    ServerConfig config;
    config.baseUrl = normalized;
    config.internalBaseUrl = normalized;
    // A given scope is kept as the identity so that the server finds the caches stored under it; "
    // abc " becomes "abc", and a blank scope falls back to an identity computed from the URL.
    config.serverIdentity = scope.isEmpty() ? serverIdentityForUrls({normalized}) : scope;
    config.isRelayMode = false;
    config.configured = true;
    // _save holds the controller; nothing here is used after the wait.
    QCoro::Task<void> save = _save(config);
    co_await save;
}

QCoro::Task<void> ServerConfigController::updateFnosToken(QString token) {
    const auto self = shared_from_this();
    // Before the first load has finished there is no record to change, so the call waits for it; a
    // failed load is rethrown here and nothing is saved.
    std::optional<ServerConfig> current = _value;
    if (!current) {
        QCoro::Task<ServerConfig> loading = future();
        current = co_await loading;
    }
    ServerConfig::Changes changes;
    // An absent token in Changes means "leave as it is", so removal needs its own flag.
    if (token.isEmpty()) {
        changes.clearFnosToken = true;
    } else {
        changes.fnosToken = token;
    }
    const ServerConfig updated = current->copyWith(changes);
    QCoro::Task<void> save = self->_save(updated);
    co_await save;
}

// True means the active endpoint is no longer the failed one, so the caller can retry with the
// current base URL. That includes the case where an earlier request has already switched; without
// a record the answer is false.
QCoro::Task<bool> ServerConfigController::failoverActiveEndpoint(QString failedBaseUrl) {
    if (!_value) co_return false;
    const ServerConfig start = *_value;
    // Blank or invalid input is taken to mean the active endpoint, which lets the failover go
    // ahead.
    const QString failedUrl = tryNormalize(failedBaseUrl).value_or(start.baseUrl);
    // Another request already moved on.
    if (start.baseUrl != failedUrl) co_return true;
    // The shared probe holds the controller; nothing here is used after the wait.
    QCoro::Task<bool> failover = _failover.run(
        [self = shared_from_this(), start, failedUrl]() { return self->_runFailover(start, failedUrl); });
    co_return co_await failover;
}

// The probe takes time, so the live record is read again afterwards. If it moved from A to B while
// A was the failed URL, the answer is true without another switch. Any exception, including a
// failed save, becomes false.
QCoro::Task<bool> ServerConfigController::_runFailover(ServerConfig start, QString failedUrl) {
    const auto self = shared_from_this();
    try {
        QStringList candidates = start.endpointUrls();
        candidates.removeAll(failedUrl);
        QCoro::Task<std::optional<QString>> probe = _select(candidates, start.fnosToken);
        const std::optional<QString> chosen = co_await probe;
        if (!chosen) co_return false;
        if (!self->_value) co_return false;
        const ServerConfig current = *self->_value;
        // The same scope and base URL mean that no one else switched. The activation then builds
        // on current, not start, so that a token updated during the probe is kept.
        if (current.cacheScopeId() == start.cacheScopeId() && current.baseUrl == start.baseUrl) {
            // The addresses can change while scope and base URL stay equal; an endpoint the record
            // no longer lists must not become active.
            if (!current.endpointUrls().contains(*chosen)) co_return false;
            QCoro::Task<void> activation = self->_activate(current, *chosen);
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
    const auto self = shared_from_this();
    const ServerConfig record = *_value;
    // Acts only when the active endpoint is on the LAN and a public address exists to move to, as
    // after leaving the home network.
    if (record.connectionMode() != FnosConnectionMode::lan || record.externalBaseUrl.value_or(QString()).isEmpty())
        co_return;
    bool reachable = true;
    try {
        QCoro::Task<void> check = withTimeout(_validator->validate(record.baseUrl, record.fnosToken),
                                              kReachabilityCheckLimit);
        co_await check;
    } catch (...) {
        // Any exception counts as unreachable, whatever its cause, and leads to a failover.
        reachable = false;
    }
    if (!reachable) {
        // Passing the recorded URL makes this a no-op if the endpoint has changed during the
        // check. The result is ignored because the method only makes an attempt.
        QCoro::Task<bool> failover = self->failoverActiveEndpoint(record.baseUrl);
        co_await failover;
    }
}

// Does nothing when already on the LAN. Otherwise the refresh probes all endpoints, so true says
// that the endpoint changed, not that the new one is a LAN address.
QCoro::Task<bool> ServerConfigController::autoPreferLanEndpoint() {
    if (!_value || _value->connectionMode() == FnosConnectionMode::lan) co_return false;
    // refreshActiveEndpoint holds the controller; nothing here is used after the wait.
    QCoro::Task<bool> refresh = refreshActiveEndpoint();
    co_return co_await refresh;
}

// Unlike a failover, the current base URL stays among the candidates and may win again, which
// gives false.
QCoro::Task<bool> ServerConfigController::refreshActiveEndpoint() {
    if (!_value) co_return false;
    const auto self = shared_from_this();
    const ServerConfig start = *_value;
    QStringList candidates = start.endpointUrls();
    const QString fnosId = start.fnosId.value_or(QString()).trimmed();
    if (!fnosId.isEmpty()) {
        try {
            QCoro::Task<QList<FnosEndpointCandidate>> resolving = _resolver->resolveCandidates(fnosId);
            const QList<FnosEndpointCandidate> resolved = co_await resolving;
            for (const FnosEndpointCandidate &candidate : resolved) {
                // Freshly resolved endpoints go after the known ones. They need not be in the
                // stored record, and a resolver failure still leaves the stored endpoints to be
                // probed.
                if (!candidates.contains(candidate.url)) candidates << candidate.url;
            }
        } catch (...) {
            DiagLog::warn(QStringLiteral("network"), QStringLiteral("fnos_candidate_resolve_failed"),
                          {{QStringLiteral("fnosId"), fnosId}}, std::current_exception());
        }
    }
    QCoro::Task<std::optional<QString>> probe = self->_select(candidates, start.fnosToken);
    const std::optional<QString> chosen = co_await probe;
    if (!chosen || *chosen == start.baseUrl) co_return false;
    const std::optional<ServerConfig> &now = self->_value;
    // Discards the probe's result if the server or the endpoint changed during the waits;
    // otherwise an address of the previous server could be activated over the new record.
    if (!now || now->cacheScopeId() != start.cacheScopeId() || now->baseUrl != start.baseUrl) co_return false;
    QCoro::Task<void> activation = self->_activate(start, *chosen);
    co_await activation;
    co_return true;
}

const Provider<ServerConfigController> serverConfigControllerProvider(
    QStringLiteral("serverConfigControllerProvider"),
    [](ProviderRef &ref) {
        // Creating the controller starts its load at once, so the first read of this provider
        // already triggers storage access and, for a configured server, the probe.
        auto controller = ServerConfigController::create(
            std::make_shared<ServerConfigStorage>(ref.read(preferenceStoreProvider), ref.read(secureStoreProvider)),
            ref.read(serverProfileArchiveProvider), ref.read(serverConnectionValidatorProvider),
            ref.read(fnosConnectResolverProvider));
        ref.bindChanges(controller.get(), &ServerConfigController::stateChanged);
        return controller;
    },
    ProviderLifetime::keepAlive);

// Does not wait for the load: callers that must have the record use the controller's future()
// instead.
std::optional<ServerConfig> currentServerConfig(const QPointer<ProviderContainer> &container) {
    auto controller = readFrom(container, serverConfigControllerProvider);
    if (!controller) return std::nullopt;
    return controller->current();
}

}  // namespace moravine
