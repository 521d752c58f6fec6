#pragma once
// AuthController: the sign-in state of the whole program, published as
// AuthState through authControllerProvider.
//
// The published value is asynchronous: loading until the first build has
// settled, then the state, or the error the build failed with. Operations
// replace the state directly (never going back to loading).
//
// Start-up is offline-first: a stored session with a token is published at
// once as offline and confirmed in the background; an unreachable server
// never signs the user out. Every change of account first awaits the
// runtime-detach hook (authRuntimeDetachProvider), so that the player and
// per-account state let go of the old account.
//
// While a session is published the controller renews the media token every
// 240 s (30 s after a failure; one request at a time) and, for fnOS servers,
// the fnOS account token every 30 minutes. It follows the shared HTTP
// client's counters: a rejected session signs out (without the hook), an
// accepted authorised request turns an offline session online.
//
// QML reads the state through the properties below; operations are C++.

#include "core/async/single_flight.h"
#include "core/config/server_config.h"
#include "core/providers/provider.h"
#include "features/auth/domain/auth_result.h"
#include "features/auth/domain/auth_state.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace moravine {

class AuthApi;
class AuthSessionStore;
class ProviderContainer;
class ServerConfigController;

// The controller's intervals; tests shorten them.
struct AuthControllerTimings {
    std::chrono::milliseconds mediaTokenRefreshInterval{240'000};
    std::chrono::milliseconds mediaTokenRetryInterval{30'000};
    std::chrono::milliseconds fnosTokenRefreshInterval{1'800'000};
    // How long a sign-out waits for the server's logout reply at most.
    std::chrono::milliseconds logoutTimeout{2'000};
};

extern const Provider<AuthControllerTimings> authControllerTimingsProvider;

class AuthController : public QObject, public std::enable_shared_from_this<AuthController> {
    Q_OBJECT
    Q_PROPERTY(bool loading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    // The published state (a signed-out, initialised state while none is).
    Q_PROPERTY(moravine::AuthState state READ stateOrDefault NOTIFY stateChanged)
    Q_PROPERTY(bool hasSession READ hasSession NOTIFY stateChanged)
    // True while no state is known.
    Q_PROPERTY(bool initialized READ isInitialized NOTIFY stateChanged)
    Q_PROPERTY(bool offline READ isOfflineAuthenticated NOTIFY stateChanged)
    // The published session could not be given to a secret service (none
    // runs): it lasts for this run only.
    Q_PROPERTY(bool sessionNotRemembered READ sessionNotRemembered NOTIFY stateChanged)

public:
    AuthController(ProviderContainer &container, AuthControllerTimings timings, QObject *parent = nullptr);
    ~AuthController() override;

    // Starts the first build (the provider does this once it holds the
    // controller).
    void start();
    // Stops the timers; later background results change nothing.
    void dispose();

    // ---- published value ----
    bool isLoading() const { return _loading; }
    bool hasError() const { return !_loading && !_state && _error; }
    std::exception_ptr error() const { return _state ? nullptr : _error; }
    QString errorMessage() const;
    const std::optional<AuthState> &state() const { return _state; }
    AuthState stateOrDefault() const { return _state.value_or(AuthState()); }
    bool hasSession() const { return _state && _state->session; }
    bool isInitialized() const { return !_state || _state->initialized; }
    bool isOfflineAuthenticated() const { return _state && _state->isOfflineAuthenticated(); }
    bool sessionNotRemembered() const { return _sessionNotRemembered; }
    // The server ended the session (a 401 rejected it) and nobody signed in
    // since: the login page says so.
    bool sessionEndedByServer() const { return _sessionEndedByServer; }
    // Asks the server for a new media token now (one request at a time),
    // while signed in: a stream whose URL carried a token the server no
    // longer accepts calls it before its next attempt.
    QCoro::Task<void> renewMediaAccessToken();
    // The state once the first build has settled; rethrows its failure.
    QCoro::Task<AuthState> loadedState();

    // ---- operations ----
    // ApiError "请输入用户名和密码" for a blank user name or empty password.
    QCoro::Task<void> login(QString username, QString password);
    QCoro::Task<void> registerAdmin(QString username, QString password);
    QCoro::Task<void> logout();
    // Signs out for the sign-in of another account; saved accounts and the
    // mirror stay, so a restart restores the previous account.
    QCoro::Task<void> prepareAccountLogin();
    // AuthStateError "Saved account not found." when the account is gone.
    QCoro::Task<void> switchToSavedAccount(AuthSession session);
    // Data handed over by QR code ("server_base_url", "internal_base_url",
    // "external_base_url", "token", "username", "user_id", "role", "status",
    // "fnos_token"); AuthFormatError "授权数据缺少服务器地址或令牌。" without
    // server URL or token.
    QCoro::Task<void> restoreSessionFromQrData(QVariantMap data);
    QCoro::Task<void> loginWithToken(QString serverUrl, QString token, std::optional<QString> username = std::nullopt);
    QCoro::Task<void> completeQRLogin(AuthResult result);
    QCoro::Task<void> configureServerAddresses(std::optional<QString> lanAddress, std::optional<QString> publicAddress,
                                               std::optional<QString> fnosToken = std::nullopt);
    // The server's initialised flag (published while signed out).
    QCoro::Task<bool> refreshServerInitialization();
    // Whether the server confirmed the published session.
    QCoro::Task<bool> refreshCurrentSession();
    // On every return to the foreground.
    QCoro::Task<void> handleAppResumed();
    // Whether the fnOS token was renewed.
    QCoro::Task<bool> silentRefreshFnosAuth();

    // The shared HTTP client's counters (wired by the provider): a rise
    // from a known value signs out / turns an offline session online.
    void onUnauthorizedGeneration(qint64 value);
    void onAuthenticatedRequestGeneration(qint64 value);

    // For tests: whether the timers run and when the media token is due.
    bool mediaTokenRefreshScheduled() const { return _mediaTokenRefreshTimer.isActive(); }
    std::chrono::milliseconds mediaTokenRefreshDelay() const { return _mediaTokenRefreshTimer.intervalAsDuration(); }
    bool fnosTokenRefreshRunning() const { return _fnosTokenRefreshTimer.isActive(); }

Q_SIGNALS:
    void stateChanged();

private:
    template <typename T>
    std::shared_ptr<T> _read(const Provider<T> &provider) const;
    std::shared_ptr<AuthApi> _api() const;
    std::shared_ptr<AuthSessionStore> _store() const;
    // The store's read, write and clear on the store the container holds
    // when they start; the store is held until they end.
    QCoro::Task<std::optional<AuthSession>> _storeRead();
    QCoro::Task<void> _storeWrite(AuthSession session);
    QCoro::Task<void> _storeClear();
    std::shared_ptr<ServerConfigController> _configController() const;
    std::optional<ServerConfig> _currentConfig() const;
    QCoro::Task<ServerConfig> _awaitConfig();
    QCoro::Task<void> _detach();
    // Detaches the signed-in runtime, stops the token timers and drops the
    // media token; its callers hold the keep-alive.
    QCoro::Task<void> _endSession();

    void _publish(AuthState state);
    void _spawn(QCoro::Task<void> task, const char *label);
    static QCoro::Task<void> _runDetached(QCoro::Task<void> task, QString label);

    QCoro::Task<void> _build();
    QCoro::Task<std::optional<AuthSession>> _sessionForConfig(ServerConfig config, std::optional<AuthSession> stored);
    QCoro::Task<AuthState> _loadOnlineAuthState(ServerConfig config, std::optional<AuthSession> session);
    QCoro::Task<void> _verifyCachedSession(ServerConfig config, AuthSession session);
    QCoro::Task<void> _authenticate(QString username, QString password, bool registerFirst);
    // A sign-in's end: the configuration, the store and the media token;
    // completeQRLogin without the detach hook.
    QCoro::Task<void> _completeSignIn(AuthResult result);
    // Stores the new session, fetches its media token and publishes it;
    // throws ApiError 401 (and publishes the signed-out state) when the
    // server rejected the session meanwhile.
    QCoro::Task<void> _finishSignIn(AuthSession session, ServerConfig config, bool refreshFnosNow);
    QCoro::Task<void> _migrateSessionToConfig(ServerConfig config);
    QCoro::Task<void> _writeSessionIfOwned(AuthSession original, AuthSession moved);
    QCoro::Task<void> _sendLogout(std::optional<QString> token);
    QCoro::Task<void> _clearFnosCredentials();
    QCoro::Task<void> _refreshCurrentSessionInBackground();

    QCoro::Task<bool> _ownsActiveSession(ServerConfig config, AuthSession session);
    QCoro::Task<bool> _storeStillHolds(ServerConfig config, AuthSession session);
    // Whether the active stored session still has this token (the shared
    // HTTP client clears a session the server rejects).
    QCoro::Task<bool> _storeHoldsToken(QString token);
    QCoro::Task<bool> _ownsStoredSessionForMigration(ServerConfig config, AuthSession session);
    bool _hasCurrentCachedSession(const AuthSession &session) const;
    bool _isCurrentVerificationEndpoint(const ServerConfig &config) const;

    QCoro::Task<void> _refreshMediaAccessToken();
    // For a session that is confirmed or written again: joins a refresh in
    // flight, and fetches only when the session holds no media token that
    // the last refresh issued (at start-up the background verification and
    // the first accepted request both confirm the session; one request).
    QCoro::Task<void> _ensureMediaAccessToken();
    QCoro::Task<void> _refreshMediaAccessTokenOnce();
    void _cancelMediaTokenRefreshTimer();
    void _startFnosTokenRefreshTimer();
    void _stopFnosTokenRefreshTimer();
    // Both token refresh timers.
    void _stopTokenTimers();

    QPointer<ProviderContainer> _container;
    AuthControllerTimings _timings;
    bool _loading = true;
    bool _disposed = false;
    std::optional<AuthState> _state;
    // Counts the states published, so that a late answer can tell whether
    // anything was published since it began.
    quint64 _publishCount = 0;
    bool _sessionNotRemembered = false;
    bool _sessionEndedByServer = false;
    std::exception_ptr _error;
    std::shared_ptr<Completer<void>> _built;
    QTimer _mediaTokenRefreshTimer;
    QTimer _fnosTokenRefreshTimer;
    SingleFlight<void> _mediaTokenRefreshInFlight;
    std::optional<qint64> _lastUnauthorizedGeneration;
    std::optional<qint64> _lastAuthenticatedGeneration;
};

// The one controller of the process; lives as long as the process.
extern const Provider<AuthController> authControllerProvider;

}  // namespace moravine
