// The sign-in controller against the fake server through the real shared
// HTTP client, server configuration and session store (secure store in
// memory): offline-first start-up and background verification, what a 401
// or a network failure does, sign-in by password, token and first
// administrator, sign-out that does not wait for the server, account
// switches behind the runtime-detach hook, the media-token cycle and the
// return to online on an accepted authorised request.

#include "l10n/app_localizations.h"
#include "core/config/server_config_controller.h"
#include "core/diagnostics/diag_log.h"
#include "core/fnos/fnos_silent_token_refresher.h"
#include "core/network/api_error.h"
#include "core/network/media_access_token.h"
#include "core/providers/provider_container.h"
#include "core/storage/memory_secure_store.h"
#include "core/storage/preference_store_provider.h"
#include "core/storage/secure_store_provider.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/application/auth_runtime_detach.h"
#include "features/auth/data/auth_api.h"
#include "features/auth/data/stored_auth_session_store.h"
#include "features/auth/domain/auth_errors.h"
#include "features/auth/presentation/session_storage_notice.h"
#include "support/await_task.h"
#include "support/fake_auth_routes.h"
#include "support/fake_moravine_server.h"
#include "support/sign_in_world.h"
#include "support/test_env.h"

#include <QJsonObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace moravine;
using namespace std::chrono_literals;
using moravine::test::awaitTask;
using moravine::test::FakeAuthBackend;
using moravine::test::FakeMoravineServer;
using moravine::test::HttpResponder;
using moravine::test::HttpResponse;
using moravine::test::RecordedRequest;

namespace {

// A secret service that records every change, for checking what happened
// before the detach hook ran.
class RecordingSecureStore : public MemorySecureStore {
public:
    // Points at the test's own event list, which also receives the requests and the detach calls,
    // so that one list gives the order across all three. Null records nothing.
    QStringList *events = nullptr;

protected:
    // Key and value are taken by value because a coroutine may resume after the caller's strings
    // are gone; the copies live in its frame. The event is noted before the write, so an attempt
    // that fails is recorded as well.
    QCoro::Task<void> writeBackend(QString key, QString value) override {
        if (events) *events << QStringLiteral("store:") + key;
        co_await MemorySecureStore::writeBackend(key, value);
    }
    QCoro::Task<void> removeBackend(QString key) override {
        if (events) *events << QStringLiteral("store:") + key;
        co_await MemorySecureStore::removeBackend(key);
    }
};

// Counts the silent fnOS re-logins it is asked for and answers false.
class CountingFnosRefresher : public FnosSilentTokenRefresher {
public:
    int calls = 0;
    QCoro::Task<bool> refresh(bool) override {
        ++calls;
        // Answering false lets the timer test show that an unsuccessful refresh does not end the
        // cycle.
        co_return false;
    }
};

bool listenLow(FakeMoravineServer &server, const char *address) {
    return test::listenOnLowLoopbackPort(server, QHostAddress(QString::fromLatin1(address)));
}

QString urlOf(const FakeMoravineServer &server) { return server.baseUrl().toString(); }

// Puts the connection state and the user name into one string that a failed comparison can print.
// The case of the name matters in the checks: a stored session says "alice" and the server's
// account says "Alice", so "online alice" means that a request was accepted but the identity was
// not yet taken from the server.
QString connectionName(const AuthState &state) {
    if (!state.session) return QStringLiteral("signed out");
    return authConnectionStateName(state.connectionState) + QLatin1Char(' ') + state.session->username;
}

}  // namespace

// Runs the real controller, stores and client in a fresh SignInWorld for each test. A typical test
// configures the server, prepares a session on the server, in the stores or in both, calls
// started(), and then compares the published state with what a restart would read. The order
// matters: stored sessions and timing overrides are put in place before started(), because that
// call begins the restore. MediaAccessToken is static and outlives the world, so init and cleanup
// both clear it.
class AuthControllerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::SignInWorld> _world;
    std::shared_ptr<PreferenceStore> _prefs;
    std::shared_ptr<RecordingSecureStore> _secure;
    // Borrowed from _world, which owns the server. It is valid only between init and cleanup, and
    // cleanup sets it to null before the world goes.
    FakeMoravineServer *_server = nullptr;
    std::unique_ptr<FakeMoravineServer> _second;
    std::shared_ptr<FakeAuthBackend> _auth;
    // Store changes, incoming requests and detach calls in the order they happened. A test that
    // cares about one action clears the list just before it.
    QStringList _events;
    int _detachCalls = 0;
    // What the hook saw when it ran.
    std::optional<AuthState> _stateAtDetach;
    // The outer state and this token are copied inside the hook, because by the time the awaited
    // call returns the controller has already moved on to the next account.
    std::optional<QString> _mediaSessionAtDetach;

    ProviderContainer &container() { return _world->container(); }
    std::shared_ptr<AuthController> controller() { return container().read(authControllerProvider); }
    std::shared_ptr<AuthSessionStore> store() { return container().read(authSessionStoreProvider); }
    // A controller that has published nothing reads as not initialized and signed out. Tests that
    // must tell this from a real signed-out state check initialized or state() as well.
    AuthState published() { return controller()->state().value_or(AuthState{false, std::nullopt, {}}); }

    // The server as configured by an earlier run.
    void configure(const QString &lan, std::optional<QString> external = std::nullopt) {
        _world->configure(lan, std::move(external));
    }

    // The default scope "srv" is the one the fake server reports, so such a session belongs to the
    // configured server. Passing nullopt gives a session that can be matched by its address only.
    AuthSession session(const QString &username, const QString &token,
                        std::optional<QString> scope = QStringLiteral("srv")) const {
        AuthSession s;
        s.token = token;
        s.username = username;
        s.serverBaseUrl = urlOf(*_server);
        s.serverScopeId = std::move(scope);
        s.offlineCredential = token;
        return s;
    }

    // A session saved by an earlier run, written straight to the stores.
    void storeSession(const AuthSession &s) {
        // A separate store object does the writing, so the store under test has to find the
        // session in the preferences and the secure backend, as after a restart.
        StoredAuthSessionStore earlier(_prefs, _secure);
        awaitTask(earlier.write(s));
        // The media-token state is shared by the whole process. A new run begins with none, so
        // whatever the write left there must not reach the controller's start-up.
        MediaAccessToken::clear();
    }

    // What a restart would read from the stores.
    std::optional<AuthSession> storedSession() {
        // The backend values are copied into a new store and the preferences are opened again from
        // their file. A session that the running store holds only in memory is therefore not found
        // here, which the keyring test depends on.
        auto secure = std::make_shared<MemorySecureStore>();
        const auto values = _secure->backendValues();
        for (auto it = values.begin(); it != values.end(); ++it) secure->setBackendValue(it.key(), it.value());
        // The read below changes the shared media-token state, and many tests check that state
        // after calling this helper. All three parts are saved first.
        const std::optional<QString> mediaSession = MediaAccessToken::sessionToken();
        const std::optional<QString> mediaBase = MediaAccessToken::sessionBaseUrl();
        const std::optional<QString> media = MediaAccessToken::mediaToken();
        StoredAuthSessionStore fresh(std::make_shared<PreferenceStore>(_prefs->filePath()), secure);
        const auto session = awaitTask(fresh.read());
        // Reading binds the media-token state; put it back as it was.
        if (mediaSession)
            MediaAccessToken::useSession(mediaBase.value_or(QString()), *mediaSession);
        else
            MediaAccessToken::clear();
        MediaAccessToken::setMediaToken(media);
        return session;
    }

    // Waits for the first loaded state only. The background verification may still be running when
    // this returns, so its effects have to be awaited with QTRY checks.
    AuthState started() { return awaitTask(controller()->loadedState()); }

    // How often the diagnostic log shows `text` so far.
    static int logCount(const QString &text) { return int(DiagLog::exportText().count(text)); }

private slots:
    void initTestCase() {
        // The refusals are checked in the Chinese catalogue.
        AppLocalizations::setActiveLocaleName(QStringLiteral("zh"));
    }

    void init() {
        MediaAccessToken::clear();
        _events.clear();
        _detachCalls = 0;
        _stateAtDetach.reset();
        _mediaSessionAtDetach.reset();
        // The store has to exist before the world, which is built on it, and the event list is
        // attached before anything can be written.
        _secure = std::make_shared<RecordingSecureStore>();
        _secure->events = &_events;
        _world = std::make_unique<test::SignInWorld>(_secure);
        QVERIFY(_world->listening());
        _prefs = _world->prefs;
        _server = _world->server.get();
        // The hook only looks and records, so a test can tell afterwards whether it ran, how
        // often, and which account was still in place at that moment.
        container().overrideWithValue(authRuntimeDetachProvider,
                                      std::make_shared<AuthRuntimeDetachHook>([this]() -> QCoro::Task<void> {
                                          ++_detachCalls;
                                          _events << QStringLiteral("detach");
                                          _stateAtDetach = controller()->state();
                                          _mediaSessionAtDetach = MediaAccessToken::sessionToken();
                                          // Nothing is awaited in the hook, so this statement is
                                          // what makes the lambda a coroutine that returns a task.
                                          co_return;
                                      }));

        _auth = _world->accounts;
        // The accounts are spelled with a capital while the tests sign in as "alice" and "bob", so
        // the name found in the published state tells whether it came from the server. Bob is
        // given no role, and the QR test expects the server to report him as "user".
        _auth->addUser({QStringLiteral("u1"), QStringLiteral("Alice"), QStringLiteral("secret"), QStringLiteral("admin")});
        _auth->addUser({QStringLiteral("u2"), QStringLiteral("Bob"), QStringLiteral("hunter2")});
        connect(_server, &FakeMoravineServer::requestReceived, this,
                [this](const RecordedRequest &request) { _events << QStringLiteral("request:") + request.path; });
    }

    void cleanup() {
        _server = nullptr;
        _world.reset();
        _second.reset();
        MediaAccessToken::clear();
    }

    // ---- start-up ----

    void notConfiguredIsSignedOutWithoutRequests() {
        const AuthState state = started();
        QVERIFY(!state.session);
        QVERIFY(state.initialized);
        // Without an argument requestCount counts requests to any path, so this rules out a status
        // question as well as a sign-in.
        QCOMPARE(_server->requestCount(), 0);
    }

    void storedSessionStartsOfflineThenGoesOnline() {
        configure(urlOf(*_server));
        // A session needs both halves: this makes the server accept the token, and storeSession
        // gives it to the client. Tests that expect a rejection leave this half out.
        _auth->addSession(QStringLiteral("stored-token"), QStringLiteral("alice"));
        storeSession(session(QStringLiteral("alice"), QStringLiteral("stored-token")));

        const AuthState first = started();
        QCOMPARE(connectionName(first), QStringLiteral("offline alice"));
        QVERIFY(controller()->isOfflineAuthenticated());
        // Media URLs carry the session token until a media token arrives.
        QCOMPARE(MediaAccessToken::effectiveToken(), std::optional<QString>(QStringLiteral("stored-token")));

        QTRY_COMPARE(connectionName(published()), QStringLiteral("online Alice"));
        const AuthSession confirmed = *published().session;
        QCOMPARE(confirmed.userId, std::optional<QString>(QStringLiteral("u1")));
        QCOMPARE(confirmed.role, std::optional<QString>(QStringLiteral("admin")));
        QCOMPARE(confirmed.libraries.size(), 1);
        QVERIFY(confirmed.lastOnlineValidatedAt);
        // The confirmed identity must be in the stores too, not just in the published state, or
        // the next offline start would know only the name and the token.
        QCOMPARE(storedSession()->userId, std::optional<QString>(QStringLiteral("u1")));
        QCOMPARE(MediaAccessToken::mediaToken(), std::optional<QString>(QStringLiteral("media-1")));
        // The next media token is due in 240 seconds.
        QVERIFY(controller()->mediaTokenRefreshScheduled());
        QCOMPARE(controller()->mediaTokenRefreshDelay(), std::chrono::milliseconds(240s));
        QCOMPARE(_detachCalls, 0);
    }

    // A media token that lasts less than the refresh interval is renewed
    // before the server's "expires_in" runs out.
    void aShortLivedMediaTokenIsRenewedBeforeItExpires_data() {
        QTest::addColumn<QJsonValue>("expiresIn");
        QTest::addColumn<int>("delaySeconds");
        // The renewal leaves a margin that shrinks with the lifetime: 60 s is renewed after 48, 10
        // s after 5 and 3 s after 1. A lifetime of 300 s stays at the normal interval of 240.
        QTest::newRow("60 s") << QJsonValue(60) << 48;
        QTest::newRow("10 s") << QJsonValue(10) << 5;
        QTest::newRow("3 s") << QJsonValue(3) << 1;
        QTest::newRow("longer than the interval") << QJsonValue(300) << 240;
        QTest::newRow("not said") << QJsonValue() << 240;
        // A string is not read as a number, so "60" gives the normal 240 seconds and not the 48 of
        // the first row.
        QTest::newRow("not a number") << QJsonValue("60") << 240;
    }
    void aShortLivedMediaTokenIsRenewedBeforeItExpires() {
        QFETCH(QJsonValue, expiresIn);
        QFETCH(int, delaySeconds);
        configure(urlOf(*_server));
        _auth->addSession(QStringLiteral("stored-token"), QStringLiteral("alice"));
        storeSession(session(QStringLiteral("alice"), QStringLiteral("stored-token")));
        _server->route("GET", QStringLiteral("/api/v1/auth/media-token"), [expiresIn](const RecordedRequest &) {
            QJsonObject body{{QStringLiteral("token"), QStringLiteral("media-short")}};
            if (!expiresIn.isUndefined()) body.insert(QStringLiteral("expires_in"), expiresIn);
            return HttpResponse::json(body);
        });
        started();
        // The token is stored and the timer started in separate steps of a background task, so
        // each is waited for. Reading the delay straight after the token could still see no
        // schedule.
        QTRY_COMPARE(MediaAccessToken::mediaToken(), std::optional<QString>(QStringLiteral("media-short")));
        QTRY_VERIFY(controller()->mediaTokenRefreshScheduled());
        QCOMPARE(controller()->mediaTokenRefreshDelay(), std::chrono::milliseconds(std::chrono::seconds(delaySeconds)));
    }

    // At start-up the session is confirmed twice: by the first request of
    // the session the server accepts and by the background verification.
    // One media token is fetched, whichever comes first; a return to the
    // foreground still renews it.
    void startUpFetchesTheMediaTokenOnce_data() {
        QTest::addColumn<bool>("requestFirst");
        QTest::newRow("verification alone") << false;
        QTest::newRow("an accepted request before the verification") << true;
    }
    void startUpFetchesTheMediaTokenOnce() {
        QFETCH(bool, requestFirst);
        configure(urlOf(*_server));
        _auth->addSession(QStringLiteral("stored-token"), QStringLiteral("alice"));
        storeSession(session(QStringLiteral("alice"), QStringLiteral("stored-token")));
        std::optional<HttpResponder> pending;
        // Holding back the answer to the setup request stops the verification at its first step,
        // so that the identity request made by the test is the first one the server accepts.
        if (requestFirst)
            _server->routeDeferred("GET", QStringLiteral("/api/v1/auth/setup"),
                                   [&pending](const RecordedRequest &, HttpResponder responder) { pending = responder; });
        QCOMPARE(connectionName(started()), QStringLiteral("offline alice"));
        const auto mediaTokens = [this] { return _server->requestCount(QStringLiteral("/api/v1/auth/media-token")); };
        if (requestFirst) {
            QTRY_VERIFY(pending.has_value());
            // Sent through the shared client with the session's token. Its acceptance alone turns
            // the session online; the answer goes to the caller and not into the state, so the
            // name below is still the stored "alice".
            awaitTask(container().read(authApiProvider)->fetchCurrentIdentity());
            QCOMPARE(connectionName(published()), QStringLiteral("online alice"));
            QTRY_VERIFY(controller()->mediaTokenRefreshScheduled());
            QCOMPARE(mediaTokens(), 1);
            // Lets the waiting verification go on. It confirms the session a second time, and that
            // must not fetch a second media token.
            pending->reply(HttpResponse::json(
                QJsonObject{{"initialized", true}, {"authenticated", true}, {"username", "alice"}}));
        }
        // The verification confirmed the identity.
        QTRY_COMPARE(published().session->userId, std::optional<QString>(QStringLiteral("u1")));
        QTRY_VERIFY(storedSession()->userId.has_value());
        // A second fetch could only show up late, so the test gives it 100 ms before it checks
        // that the count is still 1.
        QTest::qWait(100);
        QCOMPARE(mediaTokens(), 1);
        QCOMPARE(MediaAccessToken::mediaToken(), std::optional<QString>(QStringLiteral("media-1")));
        // The other side of the rule: a return to the foreground asks again even though the
        // current token is fresh.
        awaitTask(controller()->handleAppResumed());
        QCOMPARE(mediaTokens(), 2);
    }

    void unreachableServerKeepsTheSessionOffline() {
        configure(urlOf(*_server));
        storeSession(session(QStringLiteral("alice"), QStringLiteral("stored-token")));
        // The connection closes without an answer. That is a network failure and says nothing
        // about the token, so the session must be kept.
        _server->route("GET", QStringLiteral("/api/v1/auth/setup"), HttpResponse::drop());

        const QString statusFailed = QStringLiteral("fields={operation: fetchStatus}");
        // The log is cumulative, so the test waits for the count to rise above this value. Looking
        // for the text alone could find an entry from an earlier test.
        const int failuresBefore = logCount(statusFailed);
        QCOMPARE(connectionName(started()), QStringLiteral("offline alice"));
        // The verification has given up once its failure is logged.
        QTRY_VERIFY(logCount(statusFailed) > failuresBefore);
        // Delivers events that are already queued, so that a late sign-out would show before the
        // state is compared.
        QCoreApplication::processEvents();
        QCOMPARE(connectionName(published()), QStringLiteral("offline alice"));
        QCOMPARE(storedSession()->token, QStringLiteral("stored-token"));
    }

    void rejectedTokenDuringVerificationSignsOutAndClears() {
        configure(urlOf(*_server));
        // No session with this token was added to the server, so the verification ends in a 401
        // and not in a network failure.
        storeSession(session(QStringLiteral("alice"), QStringLiteral("revoked-token")));

        QCOMPARE(connectionName(started()), QStringLiteral("offline alice"));
        QTRY_COMPARE(connectionName(published()), QStringLiteral("signed out"));
        QVERIFY(published().initialized);
        QCOMPARE(storedSession(), std::nullopt);
        QCOMPARE(MediaAccessToken::sessionToken(), std::nullopt);
        QVERIFY(!controller()->mediaTokenRefreshScheduled());
        QCOMPARE(_detachCalls, 0);  // the server's sign-out does not run the hook
    }

    void rejectionFromAnotherEndpointChangesNothing() {
        // The same server on two addresses; the verification's answer comes
        // from the first after the second became active.
        _second = std::make_unique<FakeMoravineServer>();
        QVERIFY(listenLow(*_second, "127.0.0.2"));
        // The first address is the LAN one and becomes active; the second is the external one that
        // the failover below can move to.
        configure(urlOf(*_server), urlOf(*_second));
        storeSession(session(QStringLiteral("alice"), QStringLiteral("stored-token")));
        HttpResponder pending;
        _server->routeDeferred("GET", QStringLiteral("/api/v1/auth/me"),
                               [&pending](const RecordedRequest &, HttpResponder responder) { pending = responder; });

        QCOMPARE(connectionName(started()), QStringLiteral("offline alice"));
        // The failover may begin only when the identity request has reached the first server. An
        // earlier switch would send that request to the second server, and there would be no late
        // answer to test.
        QTRY_VERIFY(pending.isConnected());
        auto configController = container().read(serverConfigControllerProvider);
        // Reports the first address as failed, which makes the second one active while the first
        // still owes its answer.
        QVERIFY(awaitTask(configController->failoverActiveEndpoint(urlOf(*_server))));
        QCOMPARE(configController->current()->baseUrl, urlOf(*_second));

        const QString stale = QStringLiteral("action=cached_session_verification_stale_result");
        const int staleBefore = logCount(stale);
        pending.reply(HttpResponse::error(401, QStringLiteral("unauthorized")));
        // The log entry is the sign that the 401 has been looked at and set aside. Without this
        // wait the unchanged session would prove nothing, as the answer might not have arrived
        // yet.
        QTRY_VERIFY(logCount(stale) > staleBefore);
        QCoreApplication::processEvents();
        QCOMPARE(connectionName(published()), QStringLiteral("offline alice"));
        QCOMPARE(storedSession()->token, QStringLiteral("stored-token"));
    }

    // A configured server and no stored session: the signed-out state (the
    // login form) is published before the server's status answers, and the
    // answer follows; a server that cannot be reached then shows as the
    // start-up failure it was before.
    void withoutStoredSessionTheFormDoesNotWaitForTheServer() {
        configure(urlOf(*_server));
        // Makes the server's answer differ from what is published first: the form appears with
        // initialized true before any status request, and the answer then turns it to false.
        _auth->initialized = false;
        QList<std::pair<bool, int>> seen;  // initialized, status requests answered so far
        connect(controller().get(), &AuthController::stateChanged, this, [this, &seen]() {
            if (controller()->state()) seen.append({controller()->state()->initialized,
                                                    _server->requestCount(QStringLiteral("/api/v1/auth/setup"))});
        });
        const AuthState state = started();
        QVERIFY(!state.initialized);
        QCOMPARE(seen.size(), 2);
        QVERIFY(seen.first().first);
        QCOMPARE(seen.first().second, 0);
        QVERIFY(!seen.last().first);

        // Tears the world down and builds a new one by hand, so that a second start-up with its
        // own controller fits into the same test. _server and _auth point to new objects after
        // this.
        cleanup();
        init();
        // No test server listens on this port, so the status request fails to connect.
        _world->configure(QStringLiteral("http://127.0.0.1:1"));
        // Expects the message as well as hiding it: Qt Test fails the test if it is not logged. It
        // has to be announced before the start-up that logs it.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("auth_state_build_failed")));
        QVERIFY_THROWS_EXCEPTION(std::exception, started());
        QVERIFY(controller()->hasError());
        // The signed-out state shown at first is withdrawn when the start-up fails, so the error
        // does not stand beside a usable state.
        QVERIFY(!controller()->state());
    }

    void sessionOfAnotherServerIsClearedAtStartup() {
        configure(urlOf(*_server));
        // Neither the scope nor the address belongs to the configured server, so nothing links
        // this session to it.
        AuthSession foreign = session(QStringLiteral("zed"), QStringLiteral("foreign-token"), QStringLiteral("other-server"));
        foreign.serverBaseUrl = QStringLiteral("http://127.0.0.9:1");
        storeSession(foreign);
        _auth->initialized = false;

        const AuthState state = started();
        QCOMPARE(connectionName(state), QStringLiteral("signed out"));
        QVERIFY(!state.initialized);  // the configured server's answer
        QCOMPARE(storedSession(), std::nullopt);
        // The token of the other server must be dropped before it is used: no identity request may
        // carry it to the configured one.
        QCOMPARE(_server->requestCount(QStringLiteral("/api/v1/auth/me")), 0);
    }

    void sessionMovesToAnotherAddressOfTheSameServer() {
        // Written for the server's public address before the LAN address
        // became the active one.
        _second = std::make_unique<FakeMoravineServer>();
        QVERIFY(listenLow(*_second, "127.0.0.2"));
        configure(urlOf(*_server), urlOf(*_second));
        _auth->addSession(QStringLiteral("stored-token"), QStringLiteral("alice"));
        // Without a scope the session can only be recognised by its address, which is the
        // configured external one. The restore then rewrites it to the active address, 907 below,
        // and adds the scope the server reports.
        AuthSession earlier = session(QStringLiteral("alice"), QStringLiteral("stored-token"), std::nullopt);
        earlier.serverBaseUrl = urlOf(*_second);
        storeSession(earlier);

        const AuthState state = started();
        QCOMPARE(connectionName(state), QStringLiteral("offline alice"));
        QCOMPARE(state.session->serverBaseUrl, urlOf(*_server));
        QCOMPARE(state.session->serverScopeId, std::optional<QString>(QStringLiteral("srv")));
        QCOMPARE(storedSession()->serverBaseUrl, urlOf(*_server));
        QCOMPARE(storedSession()->serverScopeId, std::optional<QString>(QStringLiteral("srv")));
    }

    // ---- signing in ----

    void login_data() {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("detachCalls");
        // Blank input is refused before the detach hook runs, so the current runtime is left
        // alone. A wrong password is found out only by the server, and by then the hook has run
        // once.
        QTest::newRow("blank user name") << "   " << "secret" << "请输入用户名和密码" << 0;
        QTest::newRow("empty password") << "alice" << "" << "请输入用户名和密码" << 0;
        QTest::newRow("wrong password") << "alice" << "nope" << "invalid username or password (401)" << 1;
        // The spaces around the user name are removed before it is sent, and the published name is
        // the server's spelling.
        QTest::newRow("signed in") << " alice " << "secret" << "" << 1;
    }
    void login() {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(QString, error);
        QFETCH(int, detachCalls);
        configure(urlOf(*_server));
        QCOMPARE(connectionName(started()), QStringLiteral("signed out"));

        QString failure;
        // Only an ApiError is turned into text for the comparison. Any other exception type leaves
        // the test and fails it.
        try {
            awaitTask(controller()->login(username, password));
        } catch (const ApiError &e) {
            failure = e.toString();
        }
        QCOMPARE(failure, error);
        QCOMPARE(_detachCalls, detachCalls);
        if (!error.isEmpty()) {
            QCOMPARE(connectionName(published()), QStringLiteral("signed out"));
            QCOMPARE(storedSession(), std::nullopt);
            return;
        }
        QCOMPARE(connectionName(published()), QStringLiteral("online Alice"));
        const AuthSession s = *published().session;
        QCOMPARE(s.serverScopeId, std::optional<QString>(QStringLiteral("srv")));
        QCOMPARE(s.offlineCredential, std::optional<QString>(s.token));
        QVERIFY(s.isAdmin());
        QCOMPARE(storedSession()->token, s.token);
        QCOMPARE(MediaAccessToken::mediaToken(), std::optional<QString>(QStringLiteral("media-1")));
        // The token request is already made under the new session, although the sign-in is
        // published only after it.
        QCOMPARE(_server->lastRequest(QStringLiteral("/api/v1/auth/media-token")).header("Authorization"),
                 "Bearer " + s.token.toUtf8());
    }

    // Without a secret service, or with one that refuses (a locked keyring,
    // a dismissed "create keyring" prompt), the sign-in works for this run:
    // the session is kept in memory, the controller says it will not be
    // remembered, and a restart finds nothing.
    void signInWithoutKeyringLastsForThisRun_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("no secret service") << int(SecureStoreError::Kind::Unavailable);
        QTest::newRow("locked keyring") << int(SecureStoreError::Kind::AccessDenied);
        QTest::newRow("dismissed keyring prompt") << int(SecureStoreError::Kind::Failed);
    }
    void signInWithoutKeyringLastsForThisRun() {
        QFETCH(int, kind);
        configure(urlOf(*_server));
        QCOMPARE(connectionName(started()), QStringLiteral("signed out"));
        // The store starts to fail only after start-up, so the start-up read works and the failure
        // meets the writes of the sign-in.
        _secure->setFailureKind(SecureStoreError::Kind(kind));
        _secure->setAvailable(false);
        const int callsBefore = _secure->backendCallCount();
        awaitTask(controller()->login(QStringLiteral("alice"), QStringLiteral("secret")));
        QCOMPARE(connectionName(published()), QStringLiteral("online Alice"));
        QVERIFY(controller()->sessionNotRemembered());
        // A keyring that refused is asked once, not once per secret (each
        // would be another prompt); a missing service prompts nobody.
        if (SecureStoreError::Kind(kind) != SecureStoreError::Kind::Unavailable)
            QCOMPARE(_secure->backendCallCount() - callsBefore, 1);
        QCOMPARE(MediaAccessToken::mediaToken(), std::optional<QString>(QStringLiteral("media-1")));
        // The running store still returns the session from memory, while a restart, as
        // storedSession imitates it, finds none. Both must hold for a session that lasts for this
        // run only.
        QCOMPARE(awaitTask(store()->read())->token, published().session->token);
        QCOMPARE(storedSession(), std::nullopt);

        // The notice shows once per session.
        SessionStorageNotice notice;
        QVERIFY(notice.shown());
        QVERIFY(notice.message().contains(QStringLiteral("Secret Service")));
        notice.dismiss();
        QVERIFY(!notice.shown());

        // Signing out ends it; with the service back, the next session is kept.
        awaitTask(controller()->logout());
        QVERIFY(!controller()->sessionNotRemembered());
        _secure->setAvailable(true);
        // Making the backend available again is not enough after a refusal, because the store does
        // not ask a second time by itself. This call allows the next write to try it.
        _secure->askAgain();  // as the login page does when the user submits
        awaitTask(controller()->login(QStringLiteral("alice"), QStringLiteral("secret")));
        QVERIFY(!controller()->sessionNotRemembered());
        QVERIFY(!notice.shown());
        QCOMPARE(storedSession()->token, published().session->token);
    }

    // The server rejects the new session at once (its media-token request
    // answers 401): the stored session is gone and the signed-out state is
    // published, so the login page shows instead of an empty shell.
    void sessionRejectedRightAfterSignInSignsOut() {
        configure(urlOf(*_server));
        QCOMPARE(connectionName(started()), QStringLiteral("signed out"));
        // Only the media-token route is replaced. The login request itself still succeeds, so the
        // rejection comes after the new session has been received.
        _server->route("GET", QStringLiteral("/api/v1/auth/media-token"),
                       HttpResponse::error(401, QStringLiteral("unauthorized")));
        bool shownSignedIn = false;
        // Serves as the context of the connection. It is declared after shownSignedIn and so
        // destroyed before it, which ends the connection while the captured flag still exists.
        QObject watching;
        connect(controller().get(), &AuthController::stateChanged, &watching,
                [&] { shownSignedIn = shownSignedIn || controller()->hasSession(); });
        try {
            awaitTask(controller()->login(QStringLiteral("alice"), QStringLiteral("secret")));
            QFAIL("the sign-in did not fail");
        } catch (const ApiError &error) {
            QCOMPARE(error.statusCode(), std::optional<int>(401));
        }
        QCOMPARE(connectionName(published()), QStringLiteral("signed out"));
        QCOMPARE(storedSession(), std::nullopt);
        // Asks the running store as well as the restart view above, because a session kept in
        // memory would bring the rejected token back.
        QCOMPARE(awaitTask(store()->read()), std::nullopt);
        QVERIFY(!controller()->mediaTokenRefreshScheduled());
        // A signed-in state was never shown on the way.
        QVERIFY(!shownSignedIn);
    }

    void registerFirstAdministrator() {
        configure(urlOf(*_server));
        _auth->initialized = false;
        QVERIFY(!started().initialized);
        // The registration signs the new administrator in and also turns initialized to true; no
        // separate status refresh is needed for the checks below.
        awaitTask(controller()->registerAdmin(QStringLiteral("root"), QStringLiteral("pw")));
        QCOMPARE(connectionName(published()), QStringLiteral("online root"));
        QVERIFY(published().initialized);
        QVERIFY(published().session->isAdmin());
    }

    void loginWithTokenSurvivesAFailedIdentityLookup() {
        // No server is configured here. The sign-in brings the address with it and must store it
        // as the current configuration.
        QCOMPARE(connectionName(started()), QStringLiteral("signed out"));
        _auth->addUser({QStringLiteral("u3"), QStringLiteral("carol"), QStringLiteral("pw")});
        _auth->addSession(QStringLiteral("handed-over"), QStringLiteral("carol"));
        // With the identity lookup failing, the name passed by the caller is what remains: "Carol"
        // is published although the server's account is spelled "carol".
        _server->route("GET", QStringLiteral("/api/v1/auth/me"), HttpResponse::error(500, QStringLiteral("boom")));
        awaitTask(controller()->loginWithToken(urlOf(*_server), QStringLiteral("handed-over"), QStringLiteral("Carol")));
        QCOMPARE(connectionName(published()), QStringLiteral("online Carol"));
        QCOMPARE(published().session->token, QStringLiteral("handed-over"));
        QCOMPARE(container().read(serverConfigControllerProvider)->current()->baseUrl, urlOf(*_server));
        QCOMPARE(_detachCalls, 1);
    }

    void qrRestoreSignsInWithTheHandedOverSession() {
        QCOMPARE(connectionName(started()), QStringLiteral("signed out"));
        _auth->addSession(QStringLiteral("from-phone"), QStringLiteral("bob"));
        // The token has spaces around it that must be removed. The name and the role are wrong for
        // this token, so the checks below can tell the server's description from the handed-over
        // one.
        awaitTask(controller()->restoreSessionFromQrData({{QStringLiteral("server_base_url"), urlOf(*_server)},
                                                          {QStringLiteral("token"), QStringLiteral(" from-phone ")},
                                                          {QStringLiteral("username"), QStringLiteral("someone")},
                                                          {QStringLiteral("role"), QStringLiteral("admin")}}));
        QCOMPARE(connectionName(published()), QStringLiteral("online Bob"));
        // The server's description of the user wins over the handed-over one.
        QCOMPARE(published().session->userId, std::optional<QString>(QStringLiteral("u2")));
        QCOMPARE(published().session->role, std::optional<QString>(QStringLiteral("user")));
        QCOMPARE(storedSession()->token, QStringLiteral("from-phone"));
        QCOMPARE(container().read(serverConfigControllerProvider)->current()->baseUrl, urlOf(*_server));
        QCOMPARE(_detachCalls, 1);
    }

    void qrRestoreWithoutTokenFails() {
        QCOMPARE(connectionName(started()), QStringLiteral("signed out"));
        // Data without a token is refused while it is being read, before the detach hook runs, so
        // the count stays at 0.
        QVERIFY_THROWS_EXCEPTION(AuthFormatError, awaitTask(controller()->restoreSessionFromQrData(
                                                      {{QStringLiteral("server_base_url"), urlOf(*_server)}})));
        QCOMPARE(_detachCalls, 0);
    }

    void serverInitializationIsPublishedWhileSignedOut() {
        configure(urlOf(*_server));
        QVERIFY(started().initialized);
        // Changed after the start-up, so the new value can only come from the refresh. The refresh
        // both returns it and publishes it.
        _auth->initialized = false;
        QVERIFY(!awaitTask(controller()->refreshServerInitialization()));
        QVERIFY(!published().initialized);
        QVERIFY(!controller()->isInitialized());
    }

    // ---- signing out ----

    void logoutDoesNotWaitForTheServer() {
        configure(urlOf(*_server));
        // Even a generous limit for the server's answer does not hold up the
        // sign-out.
        container().overrideWithValue(authControllerTimingsProvider,
                                      std::make_shared<AuthControllerTimings>(AuthControllerTimings{240s, 30s, 1800s, 60s}));
        QCOMPARE(connectionName(started()), QStringLiteral("signed out"));
        awaitTask(controller()->login(QStringLiteral("alice"), QStringLiteral("secret")));
        // Copied before the sign-out, which clears the session that the later check of the request
        // header needs.
        const QString token = published().session->token;
        std::optional<HttpResponder> hanging;
        _server->routeDeferred("POST", QStringLiteral("/api/v1/auth/logout"),
                               [&hanging](const RecordedRequest &, HttpResponder responder) { hanging = responder; });

        // The route never answers. The limit for the server's answer is 60 s, so a sign-out that
        // waited for it would run into the 10 s limit of this call and fail the test.
        awaitTask(controller()->logout(), 10s);
        QCOMPARE(connectionName(published()), QStringLiteral("signed out"));
        QCOMPARE(storedSession(), std::nullopt);
        QCOMPARE(MediaAccessToken::sessionToken(), std::nullopt);
        QVERIFY(!controller()->mediaTokenRefreshScheduled());
        // The request may arrive after logout() has returned, so it is waited for. It must still
        // carry the old token even though the local session is already gone.
        QTRY_VERIFY(hanging.has_value());
        QCOMPARE(_server->lastRequest(QStringLiteral("/api/v1/auth/logout")).header("Authorization"),
                 "Bearer " + token.toUtf8());
    }

    // ---- accounts ----

    void switchingAccountsDetachesBeforeAnythingElse() {
        configure(urlOf(*_server));
        QCOMPARE(connectionName(started()), QStringLiteral("signed out"));
        awaitTask(controller()->login(QStringLiteral("bob"), QStringLiteral("hunter2")));
        awaitTask(controller()->login(QStringLiteral("alice"), QStringLiteral("secret")));
        const QString aliceToken = published().session->token;
        const auto saved = awaitTask(store()->listAll());
        QCOMPARE(saved.size(), 2);
        // Alice signed in last and comes first in the list, so Bob is the second entry.
        const AuthSession bob = saved[1];
        QCOMPARE(bob.username, QStringLiteral("Bob"));

        // Forgets the two sign-ins, so that the first entry belongs to the switch. Any store
        // change or request ahead of the hook would take that place.
        _events.clear();
        awaitTask(controller()->switchToSavedAccount(bob));
        QCOMPARE(_events.value(0), QStringLiteral("detach"));
        // While the hook runs, Alice must still be the published user and the owner of the media
        // session, so that what is being shut down can finish under her account.
        QCOMPARE(_stateAtDetach->session->token, aliceToken);
        QCOMPARE(_mediaSessionAtDetach, std::optional<QString>(aliceToken));
        // The switch does not wait for the server: the saved account is published as offline at
        // once, and the background verification then turns it online.
        QCOMPARE(connectionName(published()), QStringLiteral("offline Bob"));
        QCOMPARE(MediaAccessToken::sessionToken(), std::optional<QString>(bob.token));
        QTRY_COMPARE(connectionName(published()), QStringLiteral("online Bob"));
    }

    void switchingToARemovedAccountFailsAfterDetaching() {
        configure(urlOf(*_server));
        QCOMPARE(connectionName(started()), QStringLiteral("signed out"));
        awaitTask(controller()->login(QStringLiteral("bob"), QStringLiteral("hunter2")));
        const AuthSession bob = *published().session;
        // The local copy of the session is kept while its saved entry goes, which is what a stale
        // account list would hand to the controller.
        awaitTask(store()->removeSavedAccount(bob));
        const int before = _detachCalls;
        try {
            awaitTask(controller()->switchToSavedAccount(bob));
            QFAIL("the switch succeeded");
        } catch (const AuthStateError &error) {
            QCOMPARE(error.message(), QStringLiteral("Saved account not found."));
        }
        // The hook ran although the switch failed, because detaching comes before the look-up of
        // the saved account.
        QCOMPARE(_detachCalls, before + 1);
    }

    void failingDetachHookAbortsBeforeAnythingChanges() {
        configure(urlOf(*_server));
        QCOMPARE(connectionName(started()), QStringLiteral("signed out"));
        // Replaced after the start-up, so the controller has to look the hook up when it is about
        // to use it and not keep the one it found at first.
        container().overrideWithValue(authRuntimeDetachProvider,
                                      std::make_shared<AuthRuntimeDetachHook>([]() -> QCoro::Task<void> {
                                          throw std::runtime_error("player would not let go");
                                          // Never reached, but without it the lambda would be an
                                          // ordinary function and would throw when called. As a
                                          // coroutine it passes the exception on through the task,
                                          // to whoever awaits it.
                                          co_return;
                                      }));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 awaitTask(controller()->login(QStringLiteral("alice"), QStringLiteral("secret"))));
        // The failure must stop the sign-in before the password is sent, so the server has seen no
        // login request.
        QCOMPARE(_server->requestCount(QStringLiteral("/api/v1/auth/login")), 0);
    }

    // ---- media token ----

    void mediaTokenRetriesSoonAfterAFailure() {
        configure(urlOf(*_server));
        QCOMPARE(connectionName(started()), QStringLiteral("signed out"));
        _server->route("GET", QStringLiteral("/api/v1/auth/media-token"), HttpResponse::error(500, QStringLiteral("busy")));
        // A failed media token does not fail the sign-in. Media addresses use the session token
        // for the time being, and the next try comes after 30 s, not 240.
        awaitTask(controller()->login(QStringLiteral("alice"), QStringLiteral("secret")));
        QCOMPARE(MediaAccessToken::mediaToken(), std::nullopt);
        QCOMPARE(MediaAccessToken::effectiveToken(), std::optional<QString>(published().session->token));
        QCOMPARE(controller()->mediaTokenRefreshDelay(), std::chrono::milliseconds(30s));

        // Registering the routes again replaces the failing one. The token is then media-1, since
        // the failed request never reached the backend's counter.
        test::registerAuthRoutes(*_server, _auth);  // the media token works again
        awaitTask(controller()->handleAppResumed());
        QCOMPARE(MediaAccessToken::mediaToken(), std::optional<QString>(QStringLiteral("media-1")));
        QCOMPARE(controller()->mediaTokenRefreshDelay(), std::chrono::milliseconds(240s));
    }

    void mediaTokenTimerRenewsWhileSignedIn() {
        configure(urlOf(*_server));
        container().overrideWithValue(authControllerTimingsProvider,
                                      std::make_shared<AuthControllerTimings>(AuthControllerTimings{50ms, 20ms, 1800s, 2s}));
        QCOMPARE(connectionName(started()), QStringLiteral("signed out"));
        awaitTask(controller()->login(QStringLiteral("alice"), QStringLiteral("secret")));
        // The timer fires again and again while the session lasts; each new
        // token replaces the last.
        const auto issued = []() {
            // Takes the number after the dash: "media-3" gives 3, and no token gives an empty
            // string and so 0.
            return MediaAccessToken::mediaToken().value_or(QString()).section(QLatin1Char('-'), 1).toInt();
        };
        // The sign-in accounts for the first token only. Reaching 3 takes at least two runs of the
        // 50 ms timer, so a timer that fired once and stopped would fail here.
        QTRY_VERIFY(issued() >= 3);

        awaitTask(controller()->logout());
        QVERIFY(!controller()->mediaTokenRefreshScheduled());
        QCOMPARE(MediaAccessToken::mediaToken(), std::nullopt);
    }

    void refreshEndingAfterSignOutLeavesTheTimerStopped() {
        configure(urlOf(*_server));
        QCOMPARE(connectionName(started()), QStringLiteral("signed out"));
        awaitTask(controller()->login(QStringLiteral("alice"), QStringLiteral("secret")));
        std::optional<HttpResponder> held;
        // Replaced after the sign-in, whose own token request still had to be answered. From here
        // on a refresh stays open until the test replies.
        _server->routeDeferred("GET", QStringLiteral("/api/v1/auth/media-token"),
                               [&held](const RecordedRequest &, HttpResponder responder) { held = responder; });
        auto resumed = controller()->handleAppResumed();  // its refresh waits for the server
        QTRY_VERIFY(held.has_value());

        awaitTask(controller()->logout());
        // The answer arrives after the sign-out. The waiting refresh must discard the token and
        // must not start the timer again, as it would after an ordinary success or failure.
        held->reply(HttpResponse::json(QJsonObject{{"token", "late"}}));
        awaitTask(std::move(resumed));
        QCOMPARE(MediaAccessToken::mediaToken(), std::nullopt);
        // No refresh is due while signed out (it would ask every 30 s).
        QVERIFY(!controller()->mediaTokenRefreshScheduled());
    }

    void concurrentMediaTokenRefreshesShareOneRequest() {
        configure(urlOf(*_server));
        QCOMPARE(connectionName(started()), QStringLiteral("signed out"));
        awaitTask(controller()->login(QStringLiteral("alice"), QStringLiteral("secret")));
        const int before = _server->requestCount(QStringLiteral("/api/v1/auth/media-token"));
        // Both calls are started before either is awaited, so the second finds the first one's
        // request still open and joins it. Awaiting them one after the other would give two
        // requests.
        auto first = controller()->handleAppResumed();
        auto second = controller()->handleAppResumed();
        awaitTask(std::move(first));
        awaitTask(std::move(second));
        QCOMPARE(_server->requestCount(QStringLiteral("/api/v1/auth/media-token")), before + 1);
    }

    // ---- fnOS ----

    void fnosTokenTimerRunsWhileAnFnosSessionLasts() {
        configure(urlOf(*_server));
        // Written directly to the backend, as left by an earlier run. The configuration is
        // recognised as an fnOS one by this value, and the refresh timer depends on that.
        _secure->setBackendValue(QStringLiteral("server_fnos_token"), QStringLiteral("nas-token"));
        _auth->addSession(QStringLiteral("stored-token"), QStringLiteral("alice"));
        storeSession(session(QStringLiteral("alice"), QStringLiteral("stored-token")));
        auto refresher = std::make_shared<CountingFnosRefresher>();
        container().overrideWithValue<FnosSilentTokenRefresher>(fnosSilentTokenRefresherProvider, refresher);
        container().overrideWithValue(authControllerTimingsProvider,
                                      std::make_shared<AuthControllerTimings>(AuthControllerTimings{240s, 30s, 30ms, 2s}));

        QCOMPARE(connectionName(started()), QStringLiteral("offline alice"));
        QVERIFY(container().read(serverConfigControllerProvider)->current()->isFnos());
        QVERIFY(controller()->fnosTokenRefreshRunning());
        // The refresh started with the restore found no published session yet.
        QCOMPARE(refresher->calls, 0);
        // Two calls show that the 30 ms timer goes on after a refresh that answered false.
        QTRY_VERIFY(refresher->calls >= 2);

        awaitTask(controller()->logout());
        QVERIFY(!controller()->fnosTokenRefreshRunning());
    }

    // ---- the HTTP client's counters ----

    void acceptedAuthorisedRequestTurnsOfflineSessionOnline() {
        configure(urlOf(*_server));
        _auth->addSession(QStringLiteral("stored-token"), QStringLiteral("alice"));
        storeSession(session(QStringLiteral("alice"), QStringLiteral("stored-token")));
        // Keep the background verification waiting.
        std::optional<HttpResponder> pending;
        // This route is never answered in the test, so the verification cannot be what turns the
        // session online.
        _server->routeDeferred("GET", QStringLiteral("/api/v1/auth/setup"),
                               [&pending](const RecordedRequest &, HttpResponder responder) { pending = responder; });
        QCOMPARE(connectionName(started()), QStringLiteral("offline alice"));

        // Any accepted request that carries the session will do. The identity was not fetched, so
        // the name keeps its stored spelling.
        awaitTask(container().read(authApiProvider)->fetchMediaToken());
        QCOMPARE(connectionName(published()), QStringLiteral("online alice"));
        QVERIFY(published().session->lastOnlineValidatedAt);
        // The time of the confirmation is written to the stores after the state is published, so
        // it has to be waited for.
        QTRY_VERIFY(storedSession()->lastOnlineValidatedAt.has_value());
    }

    void rejectedSessionSignsOutWithoutTheHook() {
        configure(urlOf(*_server));
        QCOMPARE(connectionName(started()), QStringLiteral("signed out"));
        awaitTask(controller()->login(QStringLiteral("alice"), QStringLiteral("secret")));
        const int detachCalls = _detachCalls;
        _auth->sessions.clear();  // the server forgot the session
        // The caller gets the 401 as an exception, and the controller learns of it separately from
        // the shared client. The sign-out may therefore come a little later than the exception.
        QVERIFY_THROWS_EXCEPTION(ApiError, awaitTask(container().read(authApiProvider)->fetchCurrentIdentity()));
        QTRY_COMPARE(connectionName(published()), QStringLiteral("signed out"));
        QCOMPARE(_detachCalls, detachCalls);
        QCOMPARE(storedSession(), std::nullopt);
        QVERIFY(!controller()->mediaTokenRefreshScheduled());
    }

    // ---- QML ----

    void qmlReadsTheState() {
        configure(urlOf(*_server));
        started();
        awaitTask(controller()->login(QStringLiteral("alice"), QStringLiteral("secret")));
        QQmlEngine engine;
        // A context property does not take ownership; the container keeps the controller alive,
        // and the engine is destroyed at the end of this test, before cleanup.
        engine.rootContext()->setContextProperty(QStringLiteral("auth"), controller().get());
        QQmlExpression expression(engine.rootContext(), nullptr,
                                  QStringLiteral("[auth.loading, auth.hasSession, auth.state.session.username, "
                                                 "auth.state.session.isAdmin, auth.offline].join('|')"));
        // One comparison covers five properties, including the nested session, so each of them has
        // to be readable from QML by exactly this name.
        QCOMPARE(expression.evaluate().toString(), QStringLiteral("false|true|Alice|true|false"));
        QVERIFY(!expression.hasError());
    }
};

MORAVINE_TEST_MAIN(AuthControllerTest)
#include "tst_auth_controller.moc"
