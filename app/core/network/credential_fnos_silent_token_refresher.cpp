/*
 * Signs in again from stored credentials and stores the new token. refresh() hands runOnce() to
 * _flight; runOnce() loads the configuration, applies the spacing and suspension checks, reads the
 * credentials, authenticates, then saves the token. The steps share one State through a
 * shared_ptr, so a running coroutine does not need the refresher itself. A wrong password or a
 * banned address suspends attempts until the credential store's revision changes. The provider at
 * the end wires this to the configuration controller, the credential store and the sign-in client.
 */
#include "core/network/credential_fnos_silent_token_refresher.h"

#include "core/config/server_config_controller.h"
#include "core/diagnostics/diag_log.h"
#include "core/network/fnos_auth_client.h"
#include "core/network/fnos_credential_store.h"
#include "core/providers/provider_container.h"

#include <exception>

namespace moravine {

namespace {

// Expects a non-null pointer. A refusal without an errno code, like any other exception, gives
// false, so a network failure does not stop later attempts.
bool endsSilentSignIns(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const FnosAuthException &refusal) {
        const std::optional<int> code = refusal.errnoCode();
        return code == fnos_errno::wrongPassword || code == fnos_errno::addressBanned;
    } catch (...) {
        return false;
    }
}

// The configuration once it has loaded (always a record: the unconfigured
// one when nothing is stored); a failed load throws.
QCoro::Task<std::optional<ServerConfig>> loadedConfig(ProviderContainer *container) {
    // Held in the coroutine frame, so the controller lives through the wait even if the container
    // replaces it.
    const std::shared_ptr<ServerConfigController> controller = container->read(serverConfigControllerProvider);
    auto ready = controller->future();
    ServerConfig config = co_await std::move(ready);
    co_return std::optional<ServerConfig>(std::move(config));
}

QCoro::Task<void> saveFnosToken(ProviderContainer *container, QString token) {
    const std::shared_ptr<ServerConfigController> controller = container->read(serverConfigControllerProvider);
    auto updateFnosToken = controller->updateFnosToken(std::move(token));
    co_await std::move(updateFnosToken);
}

}  // namespace

CredentialFnosSilentTokenRefresher::CredentialFnosSilentTokenRefresher(ConfigSource config, TokenSink storeToken,
                                                                       std::shared_ptr<FnosCredentialStore> credentials,
                                                                       std::shared_ptr<FnosAuthClient> client, Clock clock)
    : _state(std::make_shared<State>()) {
    _state->config = std::move(config);
    _state->storeToken = std::move(storeToken);
    _state->credentials = std::move(credentials);
    _state->client = std::move(client);
    _state->clock = clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); });
}

bool CredentialFnosSilentTokenRefresher::suspended() const {
    // The recorded revision is compared, not cleared: once the store moves on from, say, 4 to 5, a
    // suspension made at 4 no longer counts.
    return _state->suspendedAtRevision && *_state->suspendedAtRevision == _state->credentials->revision();
}

QCoro::Task<bool> CredentialFnosSilentTokenRefresher::refresh(bool force) {
    std::shared_ptr<State> state = _state;
    return _flight.run([state, force] { return runOnce(state, force); });
}

QCoro::Task<bool> CredentialFnosSilentTokenRefresher::runOnce(std::shared_ptr<State> state, bool force) {
    std::optional<ServerConfig> config;
    try {
        auto loadConfig = state->config();
        config = co_await std::move(loadConfig);
    } catch (...) {
        DiagLog::warn(QStringLiteral("auth"), QStringLiteral("fnos_silent_refresh_failed"), {},
                      DiagError(std::current_exception()));
        co_return false;
    }
    if (!config || !config->isFnos()) co_return false;

    // Within the spacing the last sign-in still counts and nothing is sent; force skips this check
    // but not the suspension below. Failures do not set lastSuccess, so they are not spaced.
    if (!force && state->lastSuccess && state->clock() - *state->lastSuccess < minimumSpacing) co_return true;

    // Taken before the wait for read(): if the credentials change during the attempt, a suspension
    // is recorded for the old revision and the new ones are still tried.
    const quint64 revision = state->credentials->revision();
    if (state->suspendedAtRevision && *state->suspendedAtRevision == revision) co_return false;

    auto read = state->credentials->read();
    const std::optional<FnosCredentials> credentials = co_await std::move(read);
    if (!credentials) co_return false;

    // hostOrId wins; if it is empty, fnosId is used, and baseUrl only when that is empty or absent
    // too.
    QString host = credentials->hostOrId;
    if (host.isEmpty()) host = config->fnosId.value_or(QString());
    if (host.isEmpty()) host = config->baseUrl;

    std::exception_ptr failure;
    try {
        auto authenticate = state->client->authenticate(host, credentials->username, credentials->password);
        const FnosAuthResult result = co_await std::move(authenticate);

        // Inside the try, so a token that cannot be stored makes the attempt a failure and
        // lastSuccess stays as it was.
        auto storeToken = state->storeToken(result.token);
        co_await std::move(storeToken);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        DiagLog::warn(QStringLiteral("auth"), QStringLiteral("fnos_silent_refresh_failed"),
                      {{QStringLiteral("host"), host}, {QStringLiteral("username"), credentials->username}},
                      DiagError(failure));
        if (endsSilentSignIns(failure)) {
            state->suspendedAtRevision = revision;
            DiagLog::warn(QStringLiteral("auth"), QStringLiteral("fnos_silent_refresh_suspended"),
                          {{QStringLiteral("host"), host}});
        }
        co_return false;
    }
    state->lastSuccess = state->clock();
    state->suspendedAtRevision.reset();
    co_return true;
}

// One refresher for the process, over the configuration controller (read at
// each call), the credential store and the sign-in client.
const Provider<FnosSilentTokenRefresher> fnosSilentTokenRefresherProvider(
    QStringLiteral("fnosSilentTokenRefresherProvider"),
    [](ProviderRef &ref) -> std::shared_ptr<FnosSilentTokenRefresher> {
        // The refresher lives in this container; the controller is read at
        // each call so that a rebuilt controller is the one used.
        ProviderContainer *container = &ref.container();
        // Unlike the controller, the store and the client are read once here and kept.
        return std::make_shared<CredentialFnosSilentTokenRefresher>(
            [container] { return loadedConfig(container); },
            [container](QString token) { return saveFnosToken(container, std::move(token)); },
            ref.read(fnosCredentialStoreProvider), ref.read(fnosAuthClientProvider));
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
