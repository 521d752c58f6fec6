/*
 * Keeps three things in step for the signed-in account: the session store, the in-memory media
 * token and the published AuthState. At start it reads the stored session, fits it to the
 * configured server, then shows it offline while a background check runs, or asks the server
 * first. Password, token and QR sign-ins detach the running account and meet in _finishSignIn,
 * which stores a session before publishing it. These are coroutines, so what was read before an
 * await may be outdated after it; the ownership helpers therefore re-read store and configuration.
 * A shared_ptr must own the controller before start(), because the coroutines call
 * shared_from_this().
 */
#include "features/auth/application/auth_controller.h"

#include "core/async/discard_result.h"
#include "core/async/timeout.h"
#include "core/config/server_config_controller.h"
#include "core/diagnostics/diag_log.h"
#include "core/network/fnos_credential_store.h"
#include "core/fnos/fnos_silent_token_refresher.h"
#include "core/network/api_error.h"
#include "core/network/http_client_provider.h"
#include "core/network/media_access_token.h"
#include "core/providers/provider_container.h"
#include "core/storage/secure_store_provider.h"
#include "features/auth/application/auth_runtime_detach.h"
#include "features/auth/data/auth_api.h"
#include "features/auth/data/auth_session_store.h"
#include "features/auth/domain/auth_errors.h"
#include "l10n/app_localizations.h"

#include <QLoggingCategory>
#include <QUrl>

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace moravine {

namespace {

// The developer's log (not the diagnostic log): identity look-ups that
// failed during a token or QR sign-in, and failed session refreshes.
Q_LOGGING_CATEGORY(lcAuthDeveloper, "auth")
Q_LOGGING_CATEGORY(lcMoravineDiagDeveloper, "MoravineDiag")

QString errorText(const std::exception_ptr &error) {
    // Rethrowing is the way to look inside an exception_ptr. The ApiError clause stands first so
    // that its own toString() is used instead of a general what().
    try {
        std::rethrow_exception(error);
    } catch (const ApiError &apiError) {
        return apiError.toString();
    } catch (const std::exception &other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Gives the bare class name of the thrown object for a log line: the dynamic type is demangled and
// cut after its last "::", so "moravine::ApiError" becomes "ApiError". Anything not derived from
// std::exception is "unknown".
QString errorTypeName(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        int status = 0;
        // The demangler allocates its result with malloc, so it must be released with free. The
        // text is copied into a QString first, and freeing the null pointer of a failed call does
        // nothing.
        char *demangled = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
        QString name = QString::fromLatin1(status == 0 && demangled ? demangled : typeid(e).name());
        std::free(demangled);
        return name.section(QLatin1String("::"), -1);
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

// Turns an empty field into "no value" so that the session's optional fields don't hold empty
// strings. Nothing is trimmed here: a text of one space stays a value.
std::optional<QString> authControllerNonEmpty(const QString &text) {
    if (text.isEmpty()) return std::nullopt;
    return text;
}

QList<AuthLibraryAccess> librariesOf(const AuthIdentity &identity) {
    QList<AuthLibraryAccess> libraries;
    for (const AuthLibraryIdentity &library : identity.libraries)
        libraries << AuthLibraryAccess{library.id, library.name, library.permission, library.kind};
    return libraries;
}

// A session just obtained by a sign-in, for the current configuration.
AuthSession newSession(const QString &token, const QString &fallbackUsername,
                       const std::optional<AuthIdentity> &identity, const ServerConfig &config) {
    AuthSession session;
    session.token = token;
    session.username = identity ? identity->username : fallbackUsername;
    session.serverBaseUrl = config.baseUrl;
    // Without an identity the user id, role, status, libraries and transcoding flag keep their
    // defaults. restoreSessionFromQrData relies on this and fills three of them from the QR data
    // afterwards.
    if (identity) {
        session.userId = authControllerNonEmpty(identity->id);
        session.role = authControllerNonEmpty(identity->role);
        session.status = authControllerNonEmpty(identity->status);
        session.libraries = librariesOf(*identity);
        session.transcodingAvailable = identity->transcodingAvailable;
    }
    session.serverScopeId = config.cacheScopeId();
    // The sign-in token doubles as the offline credential; confirmedSession later carries this
    // value over separately from the token.
    session.offlineCredential = token;
    session.lastOnlineValidatedAt = utcNow();
    return session;
}

// The session that was used, as the server confirmed it.
AuthSession confirmedSession(const AuthSession &used, const AuthIdentity &identity, const ServerConfig &config) {
    // Built from an empty session and not copied from the used one: a field that isn't set here is
    // lost when the server confirms the session. Just the token and the offline credential come
    // from the old session; the rest is the server's answer and the current configuration.
    AuthSession session;
    session.token = used.token;
    session.username = identity.username;
    session.userId = authControllerNonEmpty(identity.id);
    session.role = authControllerNonEmpty(identity.role);
    session.status = authControllerNonEmpty(identity.status);
    session.libraries = librariesOf(identity);
    session.transcodingAvailable = identity.transcodingAvailable;
    session.serverBaseUrl = config.baseUrl;
    session.serverScopeId = config.cacheScopeId();
    // A credential that is missing or blank is replaced by the token, so a session stored without
    // one gains it at its first confirmation. For example, a credential of two spaces trims to ""
    // and the token is stored instead.
    const QString credential = used.offlineCredential.value_or(QString()).trimmed();
    session.offlineCredential = credential.isEmpty() ? used.token : credential;
    session.lastOnlineValidatedAt = utcNow();
    return session;
}

// The key isForServer compares for this session: its trimmed scope id, else
// its base URL.
QString serverKeyOf(const AuthSession &session) {
    // A scope id of spaces counts as none, as in the ownership checks, and the base URL becomes
    // the key.
    const QString scope = session.serverScopeId.value_or(QString()).trimmed();
    return scope.isEmpty() ? session.serverBaseUrl : scope;
}

// Prepares an address for the diagnostic log. A missing or blank one is logged as "unknown", one
// that strict parsing refuses as "invalid", so the raw text of an unparsable address is never
// written; the others pass through DiagLog::safeUri.
QString safeAuthEndpoint(const std::optional<QString> &url) {
    if (!url || url->trimmed().isEmpty()) return QStringLiteral("unknown");
    const QUrl parsed(url->trimmed(), QUrl::StrictMode);
    if (!parsed.isValid()) return QStringLiteral("invalid");
    return DiagLog::safeUri(parsed);
}

// An empty result has two meanings: the error is no ApiError, or it is an ApiError that carries no
// HTTP status. _loadOnlineAuthState calls isApiError first to tell them apart.
std::optional<int> statusOf(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const ApiError &apiError) {
        return apiError.statusCode();
    } catch (...) {
    }
    return std::nullopt;
}

bool isApiError(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const ApiError &) {
        return true;
    } catch (...) {
        return false;
    }
}

// The account a token signs in as; none when the server cannot say (logged
// with `failure` in front of the reason). `api` is called at once.
QCoro::Task<std::optional<AuthIdentity>> identityForToken(std::function<std::shared_ptr<AuthApi>()> api, QString token,
                                                          QString failure) {
    // A failed look-up doesn't end the sign-in. It is logged and the caller goes on with an empty
    // identity, taking the user name from elsewhere.
    try {
        const auto client = api();
        // The task gets a name before it is awaited, as nearly everywhere below; the reason is
        // given in loginWithToken. `client` is a local so that the API object stays alive while
        // the request runs.
        auto fetchIdentityWithToken = client->fetchIdentityWithToken(token);
        AuthIdentity identity = co_await std::move(fetchIdentityWithToken);
        co_return identity;
    } catch (...) {
        qCInfo(lcAuthDeveloper).noquote() << failure + errorText(std::current_exception());
    }
    co_return std::nullopt;
}

}  // namespace

const Provider<AuthControllerTimings> authControllerTimingsProvider(
    QStringLiteral("authControllerTimingsProvider"),
    [](ProviderRef &) { return std::make_shared<AuthControllerTimings>(); }, ProviderLifetime::keepAlive);

// Wires the two timers but starts nothing; work begins with start(). The media token timer fires
// once for each time it is armed, while the fnOS timer repeats until it is stopped.
AuthController::AuthController(ProviderContainer &container, AuthControllerTimings timings, QObject *parent)
    : QObject(parent), _container(&container), _timings(timings), _built(std::make_shared<Completer<void>>()) {
    _mediaTokenRefreshTimer.setSingleShot(true);
    connect(&_mediaTokenRefreshTimer, &QTimer::timeout, this,
            [this]() { _spawn(_refreshMediaAccessToken(), "media_token_refresh"); });
    _fnosTokenRefreshTimer.setSingleShot(false);
    connect(&_fnosTokenRefreshTimer, &QTimer::timeout, this, [this]() {
        // The refresh yields a bool, but _spawn takes a task without a result, hence
        // discardResult.
        _spawn(discardResult(silentRefreshFnosAuth()), "fnos_token_refresh");
    });
}

AuthController::~AuthController() = default;

// Returns at the first suspension of _build. A failed build doesn't reach the caller: it is kept
// in _error, and loadedState() hands it on.
void AuthController::start() { _spawn(_build(), "build"); }

// Coroutines already under way hold a shared_ptr and can run on after this. The flag lets
// _verifyCachedSession stop before it writes to the store, and stopping the timers keeps them from
// starting new work.
void AuthController::dispose() {
    _disposed = true;
    _stopTokenTimers();
}

// Empty while there is no error. A later _publish clears the error, and with it this text.
QString AuthController::errorMessage() const {
    const std::exception_ptr failure = error();
    return failure ? errorText(failure) : QString();
}

// Waits for the first build, however it ended, then reports what holds at that moment. A state
// wins over an error, so a caller that resumes after a successful sign-in gets the signed-in state
// even if the build had failed.
QCoro::Task<AuthState> AuthController::loadedState() {
    auto self = shared_from_this();
    auto ready = _built->future();
    co_await std::move(ready);
    // A copy: co_return of a member would move out of it.
    if (_state) {
        const AuthState state = *_state;
        co_return state;
    }
    // The build completes _built on failure as well, so its error has to be picked up here;
    // otherwise a failed start would look like an empty state.
    if (_error) std::rethrow_exception(_error);
    co_return AuthState();
}

// ---- dependencies ------------------------------------------------------------

template <typename T>
std::shared_ptr<T> AuthController::_read(const Provider<T> &provider) const {
    // Detached coroutines can outlive the container. Throwing turns that into an ordinary failed
    // task, which _runDetached logs, instead of a null dereference.
    if (!_container) throw std::runtime_error("the provider container is gone");
    return _container->read(provider);
}

std::shared_ptr<AuthApi> AuthController::_api() const { return _read(authApiProvider); }
std::shared_ptr<AuthSessionStore> AuthController::_store() const { return _read(authSessionStoreProvider); }
std::shared_ptr<ServerConfigController> AuthController::_configController() const {
    return _read(serverConfigControllerProvider);
}

// The store is held in a local while the read is awaited, so it lives until the answer is there
// even if its provider lets go of it. The write and clear helpers below do the same.
QCoro::Task<std::optional<AuthSession>> AuthController::_storeRead() {
    const auto store = _store();
    auto read = store->read();
    co_return co_await std::move(read);
}

QCoro::Task<void> AuthController::_storeWrite(AuthSession session) {
    const auto store = _store();
    auto write = store->write(std::move(session));
    co_await std::move(write);
}

QCoro::Task<void> AuthController::_storeClear() {
    const auto store = _store();
    auto clear = store->clear();
    co_await std::move(clear);
}

// Answers from what is known now, without waiting, and is empty when the container is gone. The
// staleness checks use it because they must compare with the present configuration; _awaitConfig
// is for flows that need a configuration to go on.
std::optional<ServerConfig> AuthController::_currentConfig() const {
    if (!_container) return std::nullopt;
    return _configController()->current();
}

QCoro::Task<ServerConfig> AuthController::_awaitConfig() {
    auto controller = _configController();
    auto ready = controller->future();
    co_return co_await std::move(ready);
}

// Runs the hook that detaches the account in use. The sign-in, sign-out and switching flows await
// it before they change the media token, the stored session or the server address, so an exception
// from it ends the flow with those still untouched.
QCoro::Task<void> AuthController::_detach() {
    const auto hook = _read(authRuntimeDetachProvider);
    auto detaching = (*hook)();
    co_await std::move(detaching);
}

// ---- publishing and background work --------------------------------------------

void AuthController::_publish(AuthState state) {
    // The store is asked just when there is a session to show. If it cannot be asked, the session
    // counts as remembered and publishing goes on.
    bool notRemembered = false;
    if (state.session && _container) {
        try {
            notRemembered = _store()->activeSessionHeldInMemoryOnly();
        } catch (...) {
        }
    }
    // Listeners are told when something visible differs: the first state after loading, another
    // state, or another "not remembered" flag. Publishing an equal state again is silent.
    const bool changed = _loading || !_state || *_state != state || notRemembered != _sessionNotRemembered;
    _loading = false;
    _error = nullptr;
    // A new session ends the "ended by the server" notice. Publishing a signed-out state leaves
    // the flag alone, which is why _verifyCachedSession can set it just before it publishes.
    if (state.session) _sessionEndedByServer = false;
    _state = std::move(state);
    // Counts silent publishes too. _build compares this number to learn whether anyone published
    // while it waited for the server.
    ++_publishCount;
    _sessionNotRemembered = notRemembered;
    // Emitted last, so that a slot reading the controller sees the state, the error and the flags
    // already matching.
    if (changed) emit stateChanged();
}

// Starts work nobody waits for. A QCoro task begins running when it is called, so the argument has
// already run up to its first suspension before this body is entered.
void AuthController::_spawn(QCoro::Task<void> task, const char *label) {
    _runDetached(std::move(task), QString::fromLatin1(label));
}

// The task and its label are taken by value, so they live in this coroutine's frame until the work
// ends. Exceptions end here as a log entry, because no caller is left to receive them.
QCoro::Task<void> AuthController::_runDetached(QCoro::Task<void> task, QString label) {
    try {
        co_await std::move(task);
    } catch (...) {
        DiagLog::warn(QStringLiteral("auth"), QStringLiteral("background_task_failed"),
                      {{QStringLiteral("task"), label}}, std::current_exception());
    }
}

// ---- build ---------------------------------------------------------------------------

QCoro::Task<void> AuthController::_build() {
    // Keeps the controller alive until the coroutine ends, even if its provider drops it during an
    // await. The other entry points below do the same.
    auto self = shared_from_this();
    try {
        auto awaitConfig = _awaitConfig();
        const ServerConfig config = co_await std::move(awaitConfig);
        // Without a configured server there is nothing to ask: the state is signed out, and
        // "initialized" is set to true without a request.
        if (!config.configured) {
            _publish(AuthState{true, std::nullopt, AuthConnectionState::online});
        } else {
            auto read = _storeRead();
            const std::optional<AuthSession> stored = co_await std::move(read);
            auto sessionForConfig = _sessionForConfig(config, stored);
            const std::optional<AuthSession> session = co_await std::move(sessionForConfig);
            // A session that can work offline is shown without waiting for the server. It is
            // published as offline, and _verifyCachedSession turns it online or ends it later.
            if (session && session->canAuthenticateOffline()) {
                _spawn(_verifyCachedSession(config, *session), "cached_session_verification");
                if (config.isFnos()) {
                    _startFnosTokenRefreshTimer();
                    _spawn(discardResult(silentRefreshFnosAuth()), "fnos_token_refresh");
                }
                _publish(AuthState{true, session, AuthConnectionState::offline});
            } else if (!session) {
                // Nothing to confirm: the login form shows at once, and the
                // server's status (set up or not, reachable or not) follows.
                _publish(AuthState{true, std::nullopt, AuthConnectionState::online});
                // Taken after the provisional publish above. If the count is 1 here and a sign-in
                // publishes during the request, it is 2 afterwards and the older answer is
                // dropped.
                const quint64 provisional = _publishCount;
                try {
                    auto load = _loadOnlineAuthState(config, std::nullopt);
                    const AuthState state = co_await std::move(load);
                    // A sign-in meanwhile knows better.
                    if (_publishCount == provisional) _publish(state);
                } catch (...) {
                    if (_publishCount == provisional) {
                        // The provisional signed-out state must go, because loadedState() prefers
                        // a state to an error and would hide this failure. The rethrow leads to
                        // the outer handler, which records it.
                        _state.reset();
                        throw;
                    }
                    DiagLog::warn(QStringLiteral("auth"), QStringLiteral("server_status_check_failed"), {},
                                  std::current_exception());
                }
            } else {
                // This session cannot be used offline, so nothing is shown until the server has
                // answered; a failure becomes the error of the build.
                auto loadOnlineAuthState = _loadOnlineAuthState(config, session);
                const AuthState state = co_await std::move(loadOnlineAuthState);
                if (state.session && config.isFnos()) {
                    _startFnosTokenRefreshTimer();
                    _spawn(discardResult(silentRefreshFnosAuth()), "fnos_token_refresh");
                }
                _publish(state);
            }
        }
    } catch (...) {
        // Set by hand because _publish, which otherwise ends the loading phase, clears the error.
        _loading = false;
        _error = std::current_exception();
        DiagLog::error(QStringLiteral("auth"), QStringLiteral("auth_state_build_failed"), {}, _error);
        emit stateChanged();
    }
    // Reached after success and failure alike; without it callers of loadedState() would wait for
    // ever after a failed build.
    _built->complete();
}

QCoro::Task<std::optional<AuthSession>> AuthController::_sessionForConfig(ServerConfig config,
                                                                           std::optional<AuthSession> stored) {
    // Fits the stored session to the configured server. The same scope keeps it as it is, an
    // address that belongs to the configuration may move it to the present base URL and scope, and
    // any other server's session is forgotten.
    if (!stored) co_return std::nullopt;
    if (stored->isForServer(config.cacheScopeId())) co_return stored;
    if (config.endpointUrls().contains(stored->serverBaseUrl)) {
        const AuthSession moved = stored->copyWith(config.baseUrl, config.cacheScopeId());
        // isForServer has already said no, so _ownsActiveSession can agree only for a session
        // without a scope id. One with a different, non-blank scope id is not moved although its
        // address matches: the result is none, and the store is left as it is.
        auto owns = _ownsActiveSession(config, *stored);
        if (!co_await std::move(owns)) co_return std::nullopt;
        auto write = _storeWrite(moved);
        co_await std::move(write);
        co_return moved;
    }
    // A session of another server: forget it, unless the store changed
    // meanwhile.
    auto stillHolds = _storeStillHolds(config, *stored);
    if (co_await std::move(stillHolds)) {
        auto clear = _storeClear();
        co_await std::move(clear);
    }
    co_return std::nullopt;
}

// Asks the server for its status and, with a session, for the account behind it. A 401 gives a
// signed-out state, an ApiError without a status keeps a session that has a token as offline, and
// other failures are thrown to _build.
QCoro::Task<AuthState> AuthController::_loadOnlineAuthState(ServerConfig config, std::optional<AuthSession> session) {
    // C++ allows no co_await inside a catch block. The error is carried out of the handler because
    // clearing the store below has to be awaited.
    std::exception_ptr failure;
    try {
        const auto api = _api();
        auto fetchStatus = api->fetchStatus();
        const AuthStatus status = co_await std::move(fetchStatus);
        // Without an administrator set up, or without a session, the status answer is enough and
        // no identity is requested.
        if (!status.initialized || !session)
            co_return AuthState{status.initialized, std::nullopt, AuthConnectionState::online};
        const auto identityApi = _api();
        auto fetchCurrentIdentity = identityApi->fetchCurrentIdentity();
        const AuthIdentity identity = co_await std::move(fetchCurrentIdentity);
        const AuthSession confirmed = confirmedSession(*session, identity, config);
        // The store may have changed during the two requests. Writing without this check could put
        // an old session over that of a newer sign-in.
        auto owns = _ownsActiveSession(config, *session);
        if (co_await std::move(owns)) {
            auto write = _storeWrite(confirmed);
            co_await std::move(write);
            auto ensureMediaAccessToken = _ensureMediaAccessToken();
            co_await std::move(ensureMediaAccessToken);
            // A 401 of the media-token request cleared the session meanwhile.
            auto holdsToken = _storeHoldsToken(confirmed.token);
            if (!co_await std::move(holdsToken))
                co_return AuthState{true, std::nullopt, AuthConnectionState::online};
            co_return AuthState{true, confirmed, AuthConnectionState::online};
        }
        co_return AuthState{true, std::nullopt, AuthConnectionState::online};
    } catch (...) {
        failure = std::current_exception();
    }
    // Errors that aren't from the API, such as a container that is gone, say nothing about the
    // session, so they are passed on without touching the store.
    if (!isApiError(failure)) std::rethrow_exception(failure);
    const std::optional<int> status = statusOf(failure);
    if (status == 401) {
        if (session) {
            // The 401 concerns the session sent with the request. If the store holds a different
            // token by now, that one must not be cleared.
            auto owns = _ownsActiveSession(config, *session);
            if (co_await std::move(owns)) {
                auto clear = _storeClear();
                co_await std::move(clear);
            }
        }
        co_return AuthState{true, std::nullopt, AuthConnectionState::online};
    }
    if (!status && session && !session->token.trimmed().isEmpty())
        co_return AuthState{true, session, AuthConnectionState::offline};
    // The server did answer, with a status other than 401, or there is no session with a token to
    // fall back on. With a 500, for example, the stored session is kept and the build reports the
    // error.
    std::rethrow_exception(failure);
}

// Confirms in the background a session that is already on screen. Success stores the confirmed
// session and publishes it as online; a 401 clears it and publishes signed out. Each result is
// checked against the configuration, the store and the shown state before it takes effect.
QCoro::Task<void> AuthController::_verifyCachedSession(ServerConfig config, AuthSession session) {
    auto self = shared_from_this();
    std::optional<int> failedStatus;
    try {
        const auto api = _api();
        auto fetchStatus = api->fetchStatus();
        const AuthStatus status = co_await std::move(fetchStatus);
        // A server that reports no set-up says nothing about this session, so it stays shown as it
        // is.
        if (!status.initialized) co_return;
        const auto identityApi = _api();
        auto fetchCurrentIdentity = identityApi->fetchCurrentIdentity();
        const AuthIdentity identity = co_await std::move(fetchCurrentIdentity);
        const AuthSession confirmed = confirmedSession(session, identity, config);
        // Checked again because the requests took time: the controller may be disposed, or the
        // configuration may point to another address by now.
        if (_disposed || !_isCurrentVerificationEndpoint(config)) co_return;
        auto owns = _ownsActiveSession(config, session);
        if (!co_await std::move(owns)) co_return;
        auto write = _storeWrite(confirmed);
        co_await std::move(write);
        auto ensureMediaAccessToken = _ensureMediaAccessToken();
        co_await std::move(ensureMediaAccessToken);
        // The media token request was one more await. If the user signed out or changed account
        // meanwhile, the shown state belongs to someone else and is left alone.
        if (_hasCurrentCachedSession(session)) _publish(AuthState{true, confirmed, AuthConnectionState::online});
        co_return;
    } catch (const ApiError &error) {
        // An ApiError without a status becomes 0, which can't equal 401 below. Other exceptions
        // aren't caught here; they leave the coroutine and are logged by _runDetached.
        failedStatus = error.statusCode().value_or(0);
    }
    // Without an answer (or with any answer but 401) the session stays
    // offline.
    if (_disposed || failedStatus != 401 || !_isCurrentVerificationEndpoint(config)) co_return;
    auto owns = _ownsActiveSession(config, session);
    if (!co_await std::move(owns)) co_return;
    auto clear = _storeClear();
    co_await std::move(clear);
    if (_hasCurrentCachedSession(session)) {
        _stopTokenTimers();
        // Must be set before the publish, so that listeners of stateChanged already find the
        // reason for the sign-out.
        _sessionEndedByServer = true;
        _publish(AuthState{true, std::nullopt, AuthConnectionState::online});
    }
}

// ---- ownership and staleness ------------------------------------------------------

QCoro::Task<bool> AuthController::_storeStillHolds(ServerConfig config, AuthSession session) {
    // Compares just the configuration's scope and the stored token. _sessionForConfig needs this
    // weaker test to discard another server's session, for which _ownsActiveSession would always
    // answer no.
    const std::optional<ServerConfig> current = _currentConfig();
    if (!current || current->cacheScopeId() != config.cacheScopeId()) co_return false;
    auto read = _storeRead();
    const std::optional<AuthSession> stored = co_await std::move(read);
    co_return stored && stored->token == session.token;
}

// Tells whether a result obtained for `session` may still change the store: the configuration must
// have the same scope id, the store must hold the same token, and both sessions must belong to the
// same server.
QCoro::Task<bool> AuthController::_ownsActiveSession(ServerConfig config, AuthSession session) {
    const std::optional<ServerConfig> current = _currentConfig();
    if (!current || current->cacheScopeId() != config.cacheScopeId()) co_return false;
    auto read = _storeRead();
    const std::optional<AuthSession> stored = co_await std::move(read);
    if (!stored || stored->token != session.token) co_return false;
    const QString scope = config.cacheScopeId();
    if (session.isForServer(scope)) co_return stored->isForServer(scope);
    // Sessions without a scope id can be matched by address alone. Both must lack the id, and they
    // must share a base URL that the configuration lists. If one has an id and the other none, the
    // answer is no.
    const bool noScopes = session.serverScopeId.value_or(QString()).trimmed().isEmpty() &&
                          stored->serverScopeId.value_or(QString()).trimmed().isEmpty();
    co_return noScopes && config.endpointUrls().contains(session.serverBaseUrl) &&
        stored->serverBaseUrl == session.serverBaseUrl;
}

// Asks for an exact match with the store and not for a session of the configured server, since
// migration is about to move it there. Scope ids are compared untrimmed as optionals, so a missing
// id and an empty one count as different.
QCoro::Task<bool> AuthController::_ownsStoredSessionForMigration(ServerConfig config, AuthSession session) {
    const std::optional<ServerConfig> current = _currentConfig();
    if (!current || current->cacheScopeId() != config.cacheScopeId()) co_return false;
    auto read = _storeRead();
    const std::optional<AuthSession> stored = co_await std::move(read);
    co_return stored && stored->token == session.token && stored->serverBaseUrl == session.serverBaseUrl &&
        stored->serverScopeId == session.serverScopeId;
}

// Used after a media token request: a 401 there clears the stored session, so a missing token
// means that the server refused it.
QCoro::Task<bool> AuthController::_storeHoldsToken(QString token) {
    auto read = _storeRead();
    const std::optional<AuthSession> stored = co_await std::move(read);
    co_return stored && stored->token == token;
}

// Looks at the published state, where the ownership checks look at the store. It runs right before
// a publish, with no await in between, so the answer can't go stale.
bool AuthController::_hasCurrentCachedSession(const AuthSession &session) const {
    return _state && _state->session && _state->session->token == session.token &&
           _state->session->isForServer(serverKeyOf(session));
}

// Stricter than the scope checks: the base URL itself must be the same. If the configuration moves
// from a server's internal to its external address during a request, that answer is ignored and
// logged, although it is the same server.
bool AuthController::_isCurrentVerificationEndpoint(const ServerConfig &config) const {
    const std::optional<ServerConfig> current = _currentConfig();
    if (current && current->baseUrl == config.baseUrl) return true;
    DiagLog::warn(QStringLiteral("auth"), QStringLiteral("cached_session_verification_stale_result"),
                  {{QStringLiteral("request_endpoint"), safeAuthEndpoint(config.baseUrl)},
                   {QStringLiteral("current_endpoint"),
                    safeAuthEndpoint(current ? std::optional(current->baseUrl) : std::nullopt)}});
    return false;
}

// ---- signing in ------------------------------------------------------------------------

QCoro::Task<void> AuthController::login(QString username, QString password) {
    return _authenticate(std::move(username), std::move(password), false);
}

QCoro::Task<void> AuthController::registerAdmin(QString username, QString password) {
    return _authenticate(std::move(username), std::move(password), true);
}

// Common path of login and registration. Registration creates the account first and then signs in
// with the same name and password; the session comes from the login answer.
QCoro::Task<void> AuthController::_authenticate(QString username, QString password, bool registerFirst) {
    auto self = shared_from_this();
    const QString trimmed = username.trimmed();
    // Checked before anything is detached, so a half-filled form leaves the running account alone.
    // The name is trimmed, the password is taken exactly as typed.
    if (trimmed.isEmpty() || password.isEmpty()) throw ApiError(AppLocalizations::of().text(QStringLiteral("auth.enterUserAndPassword")));
    auto detach = _detach();
    co_await std::move(detach);
    MediaAccessToken::clear();
    if (registerFirst) {
        const auto registerApi = _api();
        auto registerAdmin = registerApi->registerAdmin(trimmed, password);
        co_await std::move(registerAdmin);
    }
    const auto api = _api();
    auto login = api->login(trimmed, password);
    const AuthResult result = co_await std::move(login);
    auto awaitConfig = _awaitConfig();
    const ServerConfig config = co_await std::move(awaitConfig);
    const AuthSession session = newSession(result.token, result.username, result.identity, config);
    // The last argument asks for no immediate fnOS refresh; the QR and token paths pass true.
    auto finishing = _finishSignIn(session, config, false);
    co_await std::move(finishing);
}

QCoro::Task<void> AuthController::completeQRLogin(AuthResult result) {
    auto self = shared_from_this();
    // The user's new sign-in may ask the keyring again, even right after a
    // refusal.
    _read(secureStoreProvider)->askAgain();
    auto detach = _detach();
    co_await std::move(detach);
    MediaAccessToken::clear();
    auto completing = _completeSignIn(std::move(result));
    co_await std::move(completing);
}

// Second half of a sign-in whose token is already known. The caller must have detached the old
// account and cleared its media token, as completeQRLogin and loginWithToken do.
QCoro::Task<void> AuthController::_completeSignIn(AuthResult result) {
    auto self = shared_from_this();
    auto awaitConfig = _awaitConfig();
    const ServerConfig config = co_await std::move(awaitConfig);
    const AuthSession session = newSession(result.token, result.username, result.identity, config);
    auto finishing = _finishSignIn(session, config, true);
    co_await std::move(finishing);
}

// Last step shared by the password, token and QR sign-ins: store, fetch the media token, check
// that the session survived, publish.
QCoro::Task<void> AuthController::_finishSignIn(AuthSession session, ServerConfig config, bool refreshFnosNow) {
    auto self = shared_from_this();
    // Must come before the media token request. The check below looks for this token in the store,
    // so a session not yet written would be taken for a refused one.
    auto write = _storeWrite(session);
    co_await std::move(write);
    auto refreshMediaAccessToken = _refreshMediaAccessToken();
    co_await std::move(refreshMediaAccessToken);
    // The server may reject the new session at once (the media-token request
    // answered 401): the shared HTTP client has then cleared it from the
    // store, and the sign-in ends signed out instead of showing the shell
    // without a session behind it.
    auto holdsToken = _storeHoldsToken(session.token);
    if (!co_await std::move(holdsToken)) {
        _stopTokenTimers();
        _publish(AuthState{true, std::nullopt, AuthConnectionState::online});
        throw ApiError(AppLocalizations::of().text(QStringLiteral("auth.sessionRejectedAfterSignIn")), 401);
    }
    if (config.isFnos()) {
        _startFnosTokenRefreshTimer();
        if (refreshFnosNow) _spawn(discardResult(silentRefreshFnosAuth()), "fnos_token_refresh");
    }
    // Published after the check, so listeners don't see a session that the server has just
    // refused.
    _publish(AuthState{true, session, AuthConnectionState::online});
}

QCoro::Task<void> AuthController::loginWithToken(QString serverUrl, QString token, std::optional<QString> username) {
    auto self = shared_from_this();
    auto detach = _detach();
    co_await std::move(detach);
    MediaAccessToken::clear();
    const QString normalized = normalizeServerUrl(serverUrl);
    const auto configController = _configController();
    auto setBaseUrl = configController->setBaseUrl(normalized);
    co_await std::move(setBaseUrl);
    auto awaitConfig = _awaitConfig();
    // The result isn't needed, the waiting is: the identity request that follows must go to the
    // address just set.
    co_await std::move(awaitConfig);

    auto fetching = identityForToken([this]() { return _api(); }, token, QStringLiteral("Failed to fetch identity with token: "));
    const std::optional<AuthIdentity> identity = co_await std::move(fetching);
    // The server's name for the account comes first, then the caller's, then "User". With no
    // identity and a username of two spaces, trimming leaves "" and the name becomes "User".
    QString name = identity ? identity->username : username.value_or(QString()).trimmed();
    if (name.isEmpty()) name = QStringLiteral("User");
    // The account was detached above; completing goes on from there.
    // Named first: g++ 12 destroys a temporary inside co_await twice.
    auto completing = _completeSignIn(AuthResult{token, name, identity});
    co_await std::move(completing);
}

QCoro::Task<void> AuthController::restoreSessionFromQrData(QVariantMap data) {
    auto self = shared_from_this();
    // Missing, null and blank entries all come out as an empty string, so the code below has a
    // single case to test.
    const auto text = [&data](const char *key) {
        const QVariant value = data.value(QLatin1String(key));
        return value.isValid() && !value.isNull() ? value.toString().trimmed() : QString();
    };
    const QString serverBaseUrl = text("server_base_url");
    const QString internalBaseUrl = text("internal_base_url");
    const QString externalBaseUrl = text("external_base_url");
    const QString token = text("token");
    const QString username = text("username");
    const QString userId = text("user_id");
    const QString role = text("role");
    const QString status = text("status");
    const QString fnosToken = text("fnos_token");
    // Tested before the detach, so incomplete data is refused while the current account is still
    // attached.
    if (serverBaseUrl.isEmpty() || token.isEmpty())
        throw AuthFormatError(AppLocalizations::of().text(QStringLiteral("auth.grantMissingServerOrToken")));

    auto detach = _detach();
    co_await std::move(detach);
    MediaAccessToken::clear();
    // Carries the outcome out of the catch block, where the fallback couldn't be awaited.
    bool addressesSet = false;
    try {
        const auto configController = _configController();
        std::optional<QString> external = authControllerNonEmpty(externalBaseUrl);
        std::optional<QString> fnos = authControllerNonEmpty(fnosToken);
        // Both addresses are tried first. The general server address stands in for a missing
        // internal one, so the configuration gets an address in any case.
        auto setServerAddresses = configController->setServerAddresses(
            internalBaseUrl.isEmpty() ? serverBaseUrl : internalBaseUrl, std::move(external), std::move(fnos));
        co_await std::move(setServerAddresses);
        addressesSet = true;
    } catch (...) {
        addressesSet = false;
    }
    if (!addressesSet) {
        // Fallback when the addresses weren't accepted: just the server address, normalized. A
        // failure here isn't caught and ends the sign-in.
        const auto configController = _configController();
        QString normalized = normalizeServerUrl(serverBaseUrl);
        std::optional<QString> fnos = authControllerNonEmpty(fnosToken);
        auto setBaseUrl = configController->setBaseUrl(std::move(normalized), std::move(fnos));
        co_await std::move(setBaseUrl);
    }

    auto awaitConfig = _awaitConfig();
    const ServerConfig config = co_await std::move(awaitConfig);
    auto fetching = identityForToken([this]() { return _api(); }, token, QStringLiteral("Failed to fetch identity in QR restore: "));
    const std::optional<AuthIdentity> identity = co_await std::move(fetching);

    AuthSession session = newSession(token, username.isEmpty() ? QStringLiteral("User") : username, identity, config);
    // When the server couldn't name the account, the values from the QR data fill in. With an
    // identity they are ignored, so the server's role and status win.
    if (!identity) {
        session.userId = authControllerNonEmpty(userId);
        session.role = authControllerNonEmpty(role);
        session.status = authControllerNonEmpty(status);
    }
    auto finishing = _finishSignIn(session, config, true);
    co_await std::move(finishing);
}

// ---- signing out and switching ---------------------------------------------------------

QCoro::Task<void> AuthController::logout() {
    auto self = shared_from_this();
    // Copied now because the state and the store are emptied before the server is told.
    const std::optional<QString> token =
        _state && _state->session ? std::optional(_state->session->token) : std::nullopt;
    const bool initialized = _state ? _state->initialized : true;
    _sessionEndedByServer = false;
    // The account is detached while its session is still stored; the store is cleared after that.
    auto end = _endSession();
    co_await std::move(end);
    auto clear = _storeClear();
    co_await std::move(clear);
    // In the background, so sign-out doesn't wait for it; a failure is just logged.
    _spawn(_clearFnosCredentials(), "clear_fnos_credentials");
    _publish(AuthState{initialized, std::nullopt, AuthConnectionState::online});
    // Sent last and not awaited: a slow or unreachable server delays neither the sign-out nor the
    // login form.
    _spawn(_sendLogout(token), "logout_request");
}

// The token comes as an argument because the store no longer holds it at this point.
QCoro::Task<void> AuthController::_sendLogout(std::optional<QString> token) {
    // The server's answer does not matter; the request gets a short while.
    try {
        const auto api = _api();
        auto logout = api->logout(token);
        // Ends the wait after the configured time, so an unanswered request doesn't keep this
        // coroutine going. The timeout lands in the empty handler like any other failure.
        auto limited = withTimeout(std::move(logout), _timings.logoutTimeout);
        co_await std::move(limited);
    } catch (...) {
    }
}

QCoro::Task<void> AuthController::_clearFnosCredentials() {
    const auto store = _read(fnosCredentialStoreProvider);
    auto clear = store->clear();
    co_await std::move(clear);
}

// Ends the running account without clearing the session store itself. logout does that afterwards;
// prepareAccountLogin doesn't.
QCoro::Task<void> AuthController::_endSession() {
    auto detach = _detach();
    co_await std::move(detach);
    _stopTokenTimers();
    MediaAccessToken::clear();
}

void AuthController::_stopTokenTimers() {
    _cancelMediaTokenRefreshTimer();
    _stopFnosTokenRefreshTimer();
}

// Shows the login form for another account. Unlike logout it neither clears the stored session nor
// sends a logout request, so the account left behind isn't ended on the server.
QCoro::Task<void> AuthController::prepareAccountLogin() {
    auto self = shared_from_this();
    const bool initialized = _state ? _state->initialized : true;
    auto end = _endSession();
    co_await std::move(end);
    _publish(AuthState{initialized, std::nullopt, AuthConnectionState::online});
}

QCoro::Task<void> AuthController::switchToSavedAccount(AuthSession session) {
    auto self = shared_from_this();
    auto detach = _detach();
    co_await std::move(detach);
    MediaAccessToken::clear();
    auto awaitConfig = _awaitConfig();
    ServerConfig config = co_await std::move(awaitConfig);
    // The configuration is changed only if the account's address isn't among its endpoints.
    // Switching between two accounts of one server therefore leaves the addresses alone.
    if (!config.endpointUrls().contains(session.serverBaseUrl)) {
        const auto configController = _configController();
        auto setServerAddressForSwitch = configController->setServerAddressForSwitch(session.serverBaseUrl, session.serverScopeId);
        co_await std::move(setServerAddressForSwitch);
        // Read again because the fnOS test and the verification below must work with the server
        // just switched to.
        auto switchedConfig = _awaitConfig();
        config = co_await std::move(switchedConfig);
    }
    const auto store = _store();
    // Address, scope id and user name together pick the saved account, since one server can have
    // several.
    auto activate = store->activate(session.serverBaseUrl, session.serverScopeId, session.username);
    const std::optional<AuthSession> activated =
        co_await std::move(activate);
    if (!activated) throw AuthStateError(QStringLiteral("Saved account not found."));
    if (config.isFnos()) {
        _startFnosTokenRefreshTimer();
        _spawn(discardResult(silentRefreshFnosAuth()), "fnos_token_refresh");
    }
    // An account with a token is shown as offline first; the verification below makes it online
    // once the server confirms it.
    _publish(AuthState{true, activated,
                       activated->token.trimmed().isEmpty() ? AuthConnectionState::online
                                                            : AuthConnectionState::offline});
    // Started after the publish, because the verification publishes its result just when the shown
    // session is the one it was given.
    _spawn(_verifyCachedSession(config, *activated), "cached_session_verification");
}

// ---- server addresses and refreshes -------------------------------------------------------

QCoro::Task<void> AuthController::configureServerAddresses(std::optional<QString> lanAddress,
                                                           std::optional<QString> publicAddress,
                                                           std::optional<QString> fnosToken) {
    auto self = shared_from_this();
    // Once the addresses are saved the scope id may differ too. The session is therefore moved
    // along; otherwise it would no longer match the configuration at the next start.
    const auto configController = _configController();
    auto setServerAddresses = configController->setServerAddresses(lanAddress, publicAddress, fnosToken);
    co_await std::move(setServerAddresses);
    auto awaitConfig = _awaitConfig();
    const ServerConfig config = co_await std::move(awaitConfig);
    auto migrateSessionToConfig = _migrateSessionToConfig(config);
    co_await std::move(migrateSessionToConfig);
}

QCoro::Task<void> AuthController::_migrateSessionToConfig(ServerConfig config) {
    // The published session is preferred; the store is read when none is shown, for example while
    // the first build is still running.
    std::optional<AuthSession> session = _state ? _state->session : std::nullopt;
    if (!session) {
        auto read = _storeRead();
        session = co_await std::move(read);
    }
    if (!session) co_return;
    auto owns = _ownsStoredSessionForMigration(config, *session);
    if (!co_await std::move(owns)) co_return;
    const AuthSession moved = session->copyWith(config.baseUrl, config.cacheScopeId());
    auto write = _storeWrite(moved);
    co_await std::move(write);
    // Republished just when a session is on screen; otherwise the store alone is updated. The
    // connection state is carried over, since new addresses don't prove that the server was
    // reached.
    if (_state && _state->session) _publish(AuthState{_state->initialized, moved, _state->connectionState});
}

QCoro::Task<bool> AuthController::refreshServerInitialization() {
    auto self = shared_from_this();
    const auto api = _api();
    auto fetchStatus = api->fetchStatus();
    const AuthStatus status = co_await std::move(fetchStatus);
    // The state is looked at after the request, so a sign-in that finished meanwhile isn't
    // replaced by a signed-out state. The caller gets the server's answer either way, and a failed
    // request is thrown to it.
    if (!_state || !_state->session) _publish(AuthState{status.initialized, std::nullopt, AuthConnectionState::online});
    co_return status.initialized;
}

// True means that the session was stored again with a new validation time and published as online.
// No session, a status that isn't authenticated, and any failure all give false, and none of these
// signs the user out here.
QCoro::Task<bool> AuthController::refreshCurrentSession() {
    auto self = shared_from_this();
    if (!_state || !_state->session) co_return false;
    std::exception_ptr failure;
    try {
        const auto api = _api();
        auto fetchStatus = api->fetchStatus();
        const AuthStatus status = co_await std::move(fetchStatus);
        if (!status.authenticated) co_return false;
        auto awaitConfig = _awaitConfig();
        const ServerConfig config = co_await std::move(awaitConfig);
        // The user may have signed out during the awaits above, and the next line dereferences the
        // session.
        if (!_state || !_state->session) co_return false;
        const AuthSession moved = _state->session->copyWith(config.baseUrl, config.cacheScopeId(), utcNow());
        auto write = _storeWrite(moved);
        co_await std::move(write);
        _publish(AuthState{_state ? _state->initialized : true, moved, AuthConnectionState::online});
        _spawn(_refreshMediaAccessToken(), "media_token_refresh");
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    qCDebug(lcMoravineDiagDeveloper).noquote()
        << "auth refresh failed errorType=" + errorTypeName(failure) + " message=" + errorText(failure);
    co_return false;
}

QCoro::Task<void> AuthController::handleAppResumed() {
    auto self = shared_from_this();
    if (!_state || !_state->session) co_return;
    // Cancelled first, so that a refresh still pending from before the pause doesn't run in
    // addition to the one below.
    _cancelMediaTokenRefreshTimer();
    auto refreshMediaAccessToken = _refreshMediaAccessToken();
    co_await std::move(refreshMediaAccessToken);
    const std::optional<ServerConfig> config = _currentConfig();
    if (config && config->isFnos()) {
        _startFnosTokenRefreshTimer();
        _spawn(discardResult(silentRefreshFnosAuth()), "fnos_token_refresh");
    }
}

// True when the refresher renewed something. The session refresh that follows runs detached, so
// the caller gets its answer without waiting for it.
QCoro::Task<bool> AuthController::silentRefreshFnosAuth() {
    auto self = shared_from_this();
    if (!_state || !_state->session) co_return false;
    const auto refresher = _read(fnosSilentTokenRefresherProvider);
    auto refresh = refresher->refresh(false);
    const bool renewed = co_await std::move(refresh);
    if (renewed) _spawn(_refreshCurrentSessionInBackground(), "session_refresh");
    co_return renewed;
}

// Drops the bool so that _spawn can take the task; refreshCurrentSession has already logged a
// failure.
QCoro::Task<void> AuthController::_refreshCurrentSessionInBackground() {
    auto refreshing = refreshCurrentSession();
    co_await std::move(refreshing);
}

}  // namespace moravine

namespace moravine {

const Provider<AuthController> authControllerProvider(
    QStringLiteral("authControllerProvider"),
    [](ProviderRef &ref) {
        // The timings are read and not watched, so they don't make a new controller, which would
        // lose the published state.
        auto controller = std::make_shared<AuthController>(ref.container(), *ref.read(authControllerTimingsProvider));
        ref.bindChanges(controller.get(), &AuthController::stateChanged);
        // The callbacks below hold a weak pointer. A shared one would let the listeners keep the
        // controller alive after its provider has dropped it.
        const std::weak_ptr<AuthController> weak = controller;
        // The shared HTTP client's reports of rejected and accepted sessions.
        controller->onUnauthorizedGeneration(ref.read(unauthorizedGenerationProvider)->value());
        controller->onAuthenticatedRequestGeneration(ref.read(authenticatedRequestGenerationProvider)->value());
        ref.listen<GenerationCounter>(unauthorizedGenerationProvider, [weak](const std::shared_ptr<GenerationCounter> &counter) {
            if (const auto alive = weak.lock()) alive->onUnauthorizedGeneration(counter->value());
        });
        ref.listen<GenerationCounter>(authenticatedRequestGenerationProvider,
                   [weak](const std::shared_ptr<GenerationCounter> &counter) {
                       if (const auto alive = weak.lock()) alive->onAuthenticatedRequestGeneration(counter->value());
                   });
        ref.onDispose([weak]() {
            if (const auto alive = weak.lock()) alive->dispose();
        });
        // The first build starts from the event loop, once the container
        // holds the controller.
        QMetaObject::invokeMethod(
            controller.get(),
            [weak]() {
                // The call is queued, so the controller may be gone by the time it runs; then
                // nothing is started.
                if (const auto alive = weak.lock()) alive->start();
            },
            Qt::QueuedConnection);
        return controller;
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
