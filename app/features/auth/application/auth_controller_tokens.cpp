// AuthController: the HTTP client's counters (a session the server rejected,
// one it accepted again) and the media and fnOS tokens.

#include "features/auth/application/auth_controller.h"

#include "core/config/server_config_controller.h"
#include "core/network/media_access_token.h"
#include "core/providers/provider_container.h"
#include "features/auth/data/auth_api.h"
#include "features/auth/data/auth_session_store.h"

#include <algorithm>

namespace moravine {

// ---- the HTTP client's counters ------------------------------------------------------------

void AuthController::onUnauthorizedGeneration(qint64 value) {
    const std::optional<qint64> previous = _lastUnauthorizedGeneration;
    _lastUnauthorizedGeneration = value;
    if (!previous || value <= *previous || _disposed) return;
    // The server rejected the session: sign out without the detach hook.
    if (!_state || !_state->session) return;
    _stopTokenTimers();
    _spawn(_store()->clear(), "clear_rejected_session");
    _sessionEndedByServer = true;
    _publish(AuthState{_state->initialized, std::nullopt, AuthConnectionState::online});
}

void AuthController::onAuthenticatedRequestGeneration(qint64 value) {
    const std::optional<qint64> previous = _lastAuthenticatedGeneration;
    _lastAuthenticatedGeneration = value;
    if (!previous || value <= *previous || _disposed) return;
    if (!_state || !_state->session || _state->connectionState != AuthConnectionState::offline) return;
    const AuthSession original = *_state->session;
    const std::optional<ServerConfig> config = _currentConfig();
    const AuthSession moved = config ? original.copyWith(config->baseUrl, config->cacheScopeId(), utcNow())
                                     : original.copyWith(original.serverBaseUrl, original.serverScopeId, utcNow());
    _publish(AuthState{_state->initialized, moved, AuthConnectionState::online});
    _spawn(_writeSessionIfOwned(original, moved), "write_confirmed_session");
}

QCoro::Task<void> AuthController::_writeSessionIfOwned(AuthSession original, AuthSession moved) {
    auto self = shared_from_this();
    const std::optional<ServerConfig> config = _currentConfig();
    if (!config) co_return;
    auto owns = _ownsActiveSession(*config, original);
    if (!co_await std::move(owns)) co_return;

    auto write = _storeWrite(moved);
    co_await std::move(write);
    auto ensureMediaAccessToken = _ensureMediaAccessToken();
    co_await std::move(ensureMediaAccessToken);
}

// ---- media and fnOS tokens -----------------------------------------------------------------

QCoro::Task<void> AuthController::_refreshMediaAccessToken() {
    return _mediaTokenRefreshInFlight.run([self = shared_from_this()]() { return self->_refreshMediaAccessTokenOnce(); });
}

QCoro::Task<void> AuthController::renewMediaAccessToken() {
    auto self = shared_from_this();
    if (_disposed || !hasSession() || !MediaAccessToken::sessionToken()) co_return;
    auto refreshing = _refreshMediaAccessToken();
    co_await std::move(refreshing);
}

QCoro::Task<void> AuthController::_ensureMediaAccessToken() {
    // A media token is dropped whenever the session changes, so one that is
    // held belongs to this session; the running timer says the last refresh
    // succeeded and renews it in time.
    auto self = shared_from_this();
    if (!_mediaTokenRefreshInFlight.inFlight() && MediaAccessToken::mediaToken() && _mediaTokenRefreshTimer.isActive())
        co_return;
    auto refreshMediaAccessToken = _refreshMediaAccessToken();
    co_await std::move(refreshMediaAccessToken);
}

QCoro::Task<void> AuthController::_refreshMediaAccessTokenOnce() {
    auto self = shared_from_this();
    // The token belongs to the session that is active when it was asked
    // for; an account change meanwhile must not receive it.
    const std::optional<QString> sessionToken = MediaAccessToken::sessionToken();
    std::chrono::milliseconds next = _timings.mediaTokenRefreshInterval;
    std::optional<QString> mediaToken;
    try {
        const auto api = _api();
        auto fetchMediaToken = api->fetchMediaTokenGrant();
        const AuthApi::MediaTokenGrant grant = co_await std::move(fetchMediaToken);
        mediaToken = grant.token;
        // A token that lasts less than the interval is renewed before it
        // runs out: a fifth of its life early (at least 5 s), after 1 s at
        // the soonest.
        if (grant.expiresIn && *grant.expiresIn < next) {
            const std::chrono::milliseconds life = *grant.expiresIn;
            const std::chrono::milliseconds early = std::max<std::chrono::milliseconds>(life / 5, std::chrono::seconds(5));
            next = std::max<std::chrono::milliseconds>(life - early, std::chrono::seconds(1));
        }
    } catch (...) {
        next = _timings.mediaTokenRetryInterval;
    }
    if (MediaAccessToken::sessionToken() == sessionToken) MediaAccessToken::setMediaToken(mediaToken);
    // A sign-out while the request ran stopped the timer for good: a refresh
    // that ends afterwards must not start it again.
    if (_disposed || !MediaAccessToken::sessionToken()) co_return;
    _mediaTokenRefreshTimer.stop();
    _mediaTokenRefreshTimer.start(next);
}

void AuthController::_cancelMediaTokenRefreshTimer() { _mediaTokenRefreshTimer.stop(); }

void AuthController::_startFnosTokenRefreshTimer() {
    if (_disposed) return;
    _fnosTokenRefreshTimer.stop();
    _fnosTokenRefreshTimer.start(_timings.fnosTokenRefreshInterval);
}

void AuthController::_stopFnosTokenRefreshTimer() { _fnosTokenRefreshTimer.stop(); }

}  // namespace moravine
