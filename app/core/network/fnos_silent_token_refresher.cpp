/*
 * Signs in to fnOS again with the stored credentials and hands the new token to a sink. A refresh
 * passes a chain of early exits (no fnOS configuration, a recent success, a suspension, no
 * credentials) before it contacts the server. All working state sits in one shared State object. A
 * refusal for a wrong password or a banned address suspends further attempts until the credential
 * store's revision changes.
 */
#include "core/network/fnos_silent_token_refresher.h"

#include "core/diagnostics/diag_log.h"
#include "core/network/fnos_auth_client.h"
#include "core/network/fnos_credential_store.h"

#include <exception>

namespace moravine {

namespace {

// Rethrowing is how the stored exception's type is found. Other refusals, network errors included,
// answer false, so the next refresh may try again.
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

}  // namespace

FnosSilentTokenRefresher::FnosSilentTokenRefresher(ConfigSource config, TokenSink storeToken,
                                                   std::shared_ptr<FnosCredentialStore> credentials,
                                                   std::shared_ptr<FnosAuthClient> client, Clock clock)
    : _state(std::make_shared<State>()) {
    _state->config = std::move(config);
    _state->storeToken = std::move(storeToken);
    _state->credentials = std::move(credentials);
    _state->client = std::move(client);
    _state->clock = clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); });
}

bool FnosSilentTokenRefresher::suspended() const {
    return _state->suspendedAtRevision && *_state->suspendedAtRevision == _state->credentials->revision();
}

QCoro::Task<bool> FnosSilentTokenRefresher::refresh(bool force) {
    // The coroutine holds its own reference, so the state outlives a refresher destroyed while a
    // sign-in is waiting.
    std::shared_ptr<State> state = _state;
    return _flight.run([state, force] { return runOnce(state, force); });
}

QCoro::Task<bool> FnosSilentTokenRefresher::runOnce(std::shared_ptr<State> state, bool force) {
    std::optional<ServerConfig> config;
    try {
        config = co_await state->config();
    } catch (...) {
        DiagLog::warn(QStringLiteral("auth"), QStringLiteral("fnos_silent_refresh_failed"), {},
                      DiagError(std::current_exception()));
        co_return false;
    }
    if (!config || !config->isFnos()) co_return false;

    // True here means the last sign-in is recent enough, not that one took place. Force skips this
    // spacing but not the suspension below.
    if (!force && state->lastSuccess && state->clock() - *state->lastSuccess < minimumSpacing) co_return true;

    // Taken before the credentials are read: if the revision moves during the sign-in, a
    // suspension is tied to the old number and does not hold.
    const quint64 revision = state->credentials->revision();
    if (state->suspendedAtRevision && *state->suspendedAtRevision == revision) co_return false;

    const std::optional<FnosCredentials> credentials = co_await state->credentials->read();
    if (!credentials) co_return false;

    QString host = credentials->hostOrId;
    if (host.isEmpty()) host = config->fnosId.value_or(QString());
    if (host.isEmpty()) host = config->baseUrl;

    std::exception_ptr failure;
    try {
        const FnosAuthResult result = co_await state->client->authenticate(host, credentials->username,
                                                                           credentials->password);
        co_await state->storeToken(result.token);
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
    // Reached only once the sink has finished, so a token that could not be stored does not count
    // as a success.
    state->lastSuccess = state->clock();
    state->suspendedAtRevision.reset();
    co_return true;
}

}  // namespace moravine
