// fnOS credentials in the secure store and the single-flight silent token
// refresher, signing into a fake NAS on 127.0.0.1.

#include "core/config/fnos_relay_domains.h"
#include "core/config/server_config_controller.h"
#include "core/config/server_health_check.h"
#include "core/diagnostics/diag_log.h"
#include "core/network/api_error.h"
#include "core/network/fnos_auth_client.h"
#include "core/network/fnos_connect_resolver.h"
#include "core/network/fnos_credential_store.h"
#include "core/network/fnos_silent_token_refresher.h"
#include "core/providers/provider_container.h"
#include "core/storage/memory_secure_store.h"
#include "core/storage/preference_store_provider.h"
#include "core/storage/secure_store_provider.h"

#include "support/await_task.h"
#include "support/fake_fnos_nas.h"
#include "support/fake_moravine_server.h"
#include "support/test_env.h"

#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <stdexcept>

using namespace moravine;
using moravine::test::awaitTask;
using moravine::test::FakeFnosNas;
using moravine::test::FakeMoravineServer;
using namespace std::chrono_literals;

namespace {

// Tests two layers joined in init(): a credential store over an in-memory secure store, and a
// refresher that signs in with those credentials and saves the token it receives. The refresher
// reaches its configuration, its save step and its clock through callbacks into the fixture, so a
// test steers it by changing _config, _storeFails or _now. A fake NAS answers the sign-ins with
// numbered tokens, which shows which sign-in a stored token came from. The tests then compare the
// refresher's true or false with the number of logins and handshakes the NAS saw and the tokens
// that were saved.
QJsonObject refusal(int code) { return QJsonObject{{"reqid", "do_login"}, {"result", "fail"}, {"errno", code}}; }

// Carries neither "result" nor "errno"; the nested token alone tells this reply from a refusal.
QJsonObject success(const QString &token) {
    return QJsonObject{{"reqid", "do_login"}, {"data", QJsonObject{{"token", token}}}};
}

// Health checks only to 127.x; anything else fails without sending.
class LoopbackOnlyValidator : public ServerConnectionValidator {
public:
    QCoro::Task<void> validate(QString baseUrl, std::optional<QString> fnosToken) override {
        if (!QUrl(baseUrl).host().startsWith(QLatin1String("127.")))
            throw ApiError(QString(ApiError::networkUnreachable));
        co_await _inner.validate(baseUrl, fnosToken);
    }

private:
    HttpServerConnectionValidator _inner;
};

}  // namespace

// Qt Test calls init() before and cleanup() after each test slot, and does so for each data row
// too. init() sets all the members below anew, so no test depends on what another left behind.
class TestFnosSilentTokenRefresher : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeFnosNas> _nas;
    // Held here as well as inside the credential store, so that a test can plant raw items, make
    // the backend fail or count its reads beneath that store.
    std::shared_ptr<MemorySecureStore> _secure;
    std::shared_ptr<SecureFnosCredentialStore> _credentials;
    std::unique_ptr<CredentialFnosSilentTokenRefresher> _refresher;

    // Looked up through currentConfig() whenever the refresher asks, so a change takes effect
    // after the refresher has been built. An empty value stands for no configured server.
    std::optional<ServerConfig> _config;
    QStringList _storedTokens;
    // Makes storeToken() throw, which plays a sign-in that works followed by a save that does not.
    bool _storeFails = false;
    // The refresher's idea of the present. Tests move it by hand, so minutes of spacing pass
    // without waiting.
    std::chrono::steady_clock::time_point _now;
    // Numbers the tokens of init()'s login handler. A test that installs its own handler leaves
    // this count behind and relies on the NAS's loginCount() instead.
    int _loginReplies = 0;

    // A static coroutine that takes the fixture as a parameter: parameters are copied into the
    // coroutine's frame, while the captures of a coroutine lambda stay in the lambda object and
    // would have to outlive each suspension.
    static QCoro::Task<std::optional<ServerConfig>> currentConfig(TestFnosSilentTokenRefresher *self) {
        // A local copy: QCoro 0.8 moves from an lvalue given to co_return.
        std::optional<ServerConfig> config = self->_config;
        co_return config;
    }

    // The token comes by value so that the coroutine's frame owns it. The throw stands before the
    // append, so a failed save leaves _storedTokens as it was.
    static QCoro::Task<void> storeToken(TestFnosSilentTokenRefresher *self, QString token) {
        if (self->_storeFails) throw std::runtime_error("configuration could not be saved");
        self->_storedTokens.append(token);
        co_return;
    }

    // The host lies under one of the two relay domains that init() registers. Tests that keep this
    // configuration store the fake NAS's own host with the credentials, and the sign-in goes to
    // that host and not to nas01.
    ServerConfig fnosConfig() const {
        ServerConfig config;
        config.baseUrl = QStringLiteral("https://nas01.relay-one.test/app/moravine");
        config.isRelayMode = true;
        config.fnosId = QStringLiteral("nas01");
        config.configured = true;
        return config;
    }

    // The default password is the one init()'s login handler accepts; another one gets its
    // refusal. Writing goes through the credential store and not straight to the backend, which
    // matters after a suspension, because this write is what ends it.
    void storeCredentials(const QString &host, const QString &user = "alice", const QString &password = "secret") {
        awaitTask(_credentials->write({host, user, password}));
    }

    // True means that a usable token is in place, which includes the case where a recent sign-in
    // made a new one unnecessary. With force, that spacing is skipped.
    bool refresh(bool force = false) { return awaitTask(_refresher->refresh(force)); }

private slots:
    void init() {
        // These domains apply beyond this fixture, hence the matching reset in cleanup().
        setFnosRelayDomains({QStringLiteral("relay-one.test"), QStringLiteral("relay-two.test")});
        _nas = std::make_unique<FakeFnosNas>();
        QVERIFY(_nas->listen());
        _loginReplies = 0;
        // The count goes up before the password is checked, so refusals use up numbers too: a
        // first accepted login yields tok-1, but one that follows a single refusal yields tok-2.
        _nas->onLogin = [this](const QJsonObject &payload) {
            ++_loginReplies;
            return payload.value("password") == QLatin1String("secret")
                       ? success(QStringLiteral("tok-%1").arg(_loginReplies))
                       : refusal(131072);
        };
        _secure = std::make_shared<MemorySecureStore>();
        _credentials = std::make_shared<SecureFnosCredentialStore>(_secure);
        _config = fnosConfig();
        _storedTokens.clear();
        _storeFails = false;
        // A fixed start, so that time between two refreshes passes only where a test adds to _now.
        _now = std::chrono::steady_clock::time_point(1h);
        // Arguments in order: read the configuration, save a token, the credentials, the sign-in
        // client, the clock. Three of them capture the fixture, which therefore has to outlive the
        // refresher.
        _refresher = std::make_unique<CredentialFnosSilentTokenRefresher>(
            [this] { return currentConfig(this); }, [this](QString token) { return storeToken(this, token); },
            _credentials, std::make_shared<FnosAuthClient>(), [this] { return _now; });
    }

    void cleanup() {
        // The refresher goes first, while the NAS it talks to and the members its callbacks use
        // still exist.
        _refresher.reset();
        _nas.reset();
        resetFnosRelayDomains();
    }

    // ---- the credential store ------------------------------------------------

    void storesTrimmedNamesAndTheExactPassword() {
        awaitTask(_credentials->write({"  nas01  ", "  alice ", " pass word "}));
        // Looks beneath the credential store at the raw items: host and user name are trimmed
        // before they are written, the password keeps its outer blanks because they may belong to
        // it.
        const auto backend = _secure->backendValues();
        QCOMPARE(backend.value("fnos_auth.host_or_id.v1"), QStringLiteral("nas01"));
        QCOMPARE(backend.value("fnos_auth.username.v1"), QStringLiteral("alice"));
        QCOMPARE(backend.value("fnos_auth.password.v1"), QStringLiteral(" pass word "));
        QCOMPARE(backend.size(), 3);
        // A second store object over the same backend shows that the values come from there and
        // not from something the writing object remembered.
        const auto read = awaitTask(SecureFnosCredentialStore(_secure).read());
        QCOMPARE(read, std::optional<FnosCredentials>(FnosCredentials{"nas01", "alice", " pass word "}));

        awaitTask(_credentials->clear());
        QVERIFY(_secure->backendValues().isEmpty());
        QCOMPARE(awaitTask(_credentials->read()), std::nullopt);
    }

    void readsNothingFromIncompleteItems_data() {
        QTest::addColumn<QStringList>("values");  // host, user, password; "<none>" for a missing item
        QTest::addColumn<bool>("complete");
        QTest::newRow("all three") << QStringList{" nas01 ", " bob ", "pw"} << true;
        // An item that is there but empty still counts for the host, unlike an absent one: the
        // refresher then takes the host from the configuration, as the last test shows.
        QTest::newRow("empty host") << QStringList{"", "bob", "pw"} << true;
        QTest::newRow("missing host") << QStringList{"<none>", "bob", "pw"} << false;
        QTest::newRow("missing password") << QStringList{"nas01", "bob", "<none>"} << false;
        QTest::newRow("empty user") << QStringList{"nas01", "", "pw"} << false;
        // Blanks are trimmed before the test for emptiness, so three spaces are as good as no
        // name.
        QTest::newRow("blank user") << QStringList{"nas01", "   ", "pw"} << false;
        QTest::newRow("empty password") << QStringList{"nas01", "bob", ""} << false;
    }

    void readsNothingFromIncompleteItems() {
        QFETCH(QStringList, values);
        QFETCH(bool, complete);
        const char *keys[] = {fnos_credential_keys::hostOrId, fnos_credential_keys::username,
                              fnos_credential_keys::password};
        for (int i = 0; i < 3; ++i)
            if (values[i] != "<none>") _secure->setBackendValue(keys[i], values[i]);
        const auto read = awaitTask(_credentials->read());
        QCOMPARE(read.has_value(), complete);
        if (complete) QCOMPARE(*read, (FnosCredentials{values[0].trimmed(), "bob", "pw"}));
    }

    void storeFailuresStayInside() {
        _secure->setFailureKind(SecureStoreError::Kind::AccessDenied);
        _secure->setAvailable(false);
        // The log also holds what earlier tests wrote; remembering its length here lets the checks
        // below look at the new part alone.
        const QString logBefore = DiagLog::exportText();
        // None of the three calls may throw. A failing backend shows up as a log entry for the
        // write and the clear, and as "nothing stored" for the read.
        awaitTask(_credentials->write({"nas01", "alice", "top-secret-pw"}));
        awaitTask(_credentials->clear());
        QCOMPARE(awaitTask(_credentials->read()), std::nullopt);
        const QString log = DiagLog::exportText().mid(logBefore.size());
        QVERIFY(log.contains("action=write_fnos_credentials_failed"));
        QVERIFY(log.contains("action=clear_fnos_credentials_failed"));
        QVERIFY(!log.contains("top-secret-pw"));
    }

    // ---- one refresh ---------------------------------------------------------

    void signsInAndStoresTheToken() {
        storeCredentials(_nas->host());
        QVERIFY(refresh());
        QCOMPARE(_storedTokens, QStringList{"tok-1"});
        QCOMPARE(_nas->loginCount(), 1);
        // One handshake for one login: the sign-in opens a single connection and does not probe
        // the NAS beforehand.
        QCOMPARE(_nas->handshakes().size(), 1);
    }

    void concurrentCallsShareOneSignIn() {
        storeCredentials(_nas->host());
        // A QCoro task starts running when it is called, not when it is awaited. So all three
        // calls are under way before the event loop can deliver a reply to the first.
        auto first = _refresher->refresh();
        auto second = _refresher->refresh();
        auto forced = _refresher->refresh(true);  // its force is not looked at
        QVERIFY(_refresher->inFlight());
        QVERIFY(awaitTask(first));
        QVERIFY(awaitTask(second));
        QVERIFY(awaitTask(forced));
        // Three callers got true, yet the NAS saw one login and one token was saved.
        QCOMPARE(_nas->loginCount(), 1);
        QCOMPARE(_storedTokens, QStringList{"tok-1"});
        QVERIFY(!_refresher->inFlight());
    }

    void spacesUnforcedRefreshes() {
        storeCredentials(_nas->host());
        QVERIFY(refresh());
        // The limit is 300 s, counted from the latest sign-in, forced ones included. Here 299 s
        // have passed, so the answer is true without a login. The forced call then signs in and
        // restarts the count: 299 s later there is still no login, and one more second, 300 in
        // all, brings the third.
        _now += 299s;
        QVERIFY(refresh());
        QCOMPARE(_nas->loginCount(), 1);
        QVERIFY(refresh(true));
        QCOMPARE(_nas->loginCount(), 2);
        _now += 299s;
        QVERIFY(refresh());
        QCOMPARE(_nas->loginCount(), 2);
        _now += 1s;
        QVERIFY(refresh());
        QCOMPARE(_nas->loginCount(), 3);
        QCOMPARE(_storedTokens, (QStringList{"tok-1", "tok-2", "tok-3"}));
    }

    void failureDoesNotStartTheSpacing() {
        storeCredentials(_nas->host());
        _nas->onLogin = [](const QJsonObject &) { return refusal(42); };
        const QString logBefore = DiagLog::exportText();
        QVERIFY(!refresh());
        const QString log = DiagLog::exportText().mid(logBefore.size());
        QVERIFY(log.contains("action=fnos_silent_refresh_failed"));
        QVERIFY(!log.contains("secret"));
        // The clock has not moved since the refusal, so the unforced call below reaches the NAS
        // only because a failure leaves no spacing behind.
        _nas->onLogin = [](const QJsonObject &) { return success("fresh"); };
        QVERIFY(refresh());
        QCOMPARE(_nas->loginCount(), 2);
        QCOMPARE(_storedTokens, QStringList{"fresh"});
    }

    void failedSaveIsAFailure() {
        storeCredentials(_nas->host());
        _storeFails = true;
        QVERIFY(!refresh());
        _storeFails = false;
        QVERIFY(refresh());  // no spacing after the failed save
        // The first of the two logins succeeded at the NAS; the refresh still counts as failed
        // because its token was not saved.
        QCOMPARE(_nas->loginCount(), 2);
    }

    // ---- refusals that must not be repeated ----------------------------------

    void refusalsThatRiskABanStopSilentSignIns_data() {
        QTest::addColumn<int>("errnoCode");
        // Whether one such refusal suspends further silent sign-ins until the credentials are
        // written or cleared.
        QTest::addColumn<bool>("stops");
        QTest::newRow("wrong password") << 131072 << true;
        QTest::newRow("banned address") << 131089 << true;
        QTest::newRow("unknown user") << 131073 << false;
        QTest::newRow("other") << 42 << false;
    }

    void refusalsThatRiskABanStopSilentSignIns() {
        QFETCH(int, errnoCode);
        QFETCH(bool, stops);
        storeCredentials(_nas->host());
        _nas->onLogin = [errnoCode](const QJsonObject &) { return refusal(errnoCode); };
        QVERIFY(!refresh());
        QCOMPARE(_nas->loginCount(), 1);
        QCOMPARE(_refresher->suspended(), stops);

        QVERIFY(!refresh());
        QVERIFY(!refresh(true));
        // A suspended refresher turns down the forced call too, so the count stays at 1. For the
        // other codes both repeats reach the NAS: 1 + 2 = 3.
        QCOMPARE(_nas->loginCount(), stops ? 1 : 3);

        // The user signs in again on the login page, which stores the
        // credentials anew (here the same ones): silent sign-ins resume.
        _nas->onLogin = [](const QJsonObject &) { return success("after-sign-in"); };
        storeCredentials(_nas->host());
        // The write itself lifts the suspension, before any new sign-in has been tried.
        QVERIFY(!_refresher->suspended());
        QVERIFY(refresh());
        QCOMPARE(_storedTokens, QStringList{"after-sign-in"});
    }

    void signOutAlsoEndsTheSuspension() {
        // This password meets init()'s handler, which answers with the code listed above as "wrong
        // password".
        storeCredentials(_nas->host(), "alice", "wrong");
        QVERIFY(!refresh());
        QVERIFY(_refresher->suspended());
        awaitTask(_credentials->clear());
        QVERIFY(!_refresher->suspended());
        QVERIFY(!refresh());  // nothing stored
        QCOMPARE(_nas->loginCount(), 1);
    }

    // ---- nothing to do -------------------------------------------------------

    void answersFalseWithoutSignIn_data() {
        QTest::addColumn<QString>("situation");
        QTest::newRow("no configuration") << "none";
        QTest::newRow("not an fnOS server") << "plain";
        QTest::newRow("no credentials") << "no-credentials";
        QTest::newRow("empty user name") << "empty-user";
    }

    void answersFalseWithoutSignIn() {
        QFETCH(QString, situation);
        // "no-credentials" matches no branch: the store that init() made is still empty and the
        // fnOS configuration stays in place.
        if (situation == "none") {
            _config.reset();
            // Good credentials are present, so the missing configuration alone accounts for the
            // false.
            storeCredentials(_nas->host());
        } else if (situation == "plain") {
            ServerConfig plain;
            plain.baseUrl = QStringLiteral("http://192.168.1.20:8080");
            plain.configured = true;
            _config = plain;
            // Usable credentials planted directly in the backend. The read count checked at the
            // end must still be 0, so the refresher has to decide from the configuration before it
            // opens the secure store.
            _secure->setBackendValue(fnos_credential_keys::hostOrId, _nas->host());
            _secure->setBackendValue(fnos_credential_keys::username, "alice");
            _secure->setBackendValue(fnos_credential_keys::password, "secret");
        } else if (situation == "empty-user") {
            _secure->setBackendValue(fnos_credential_keys::hostOrId, _nas->host());
            _secure->setBackendValue(fnos_credential_keys::username, "");
            _secure->setBackendValue(fnos_credential_keys::password, "secret");
        }
        QVERIFY(!refresh());
        QVERIFY(!refresh(true));
        // Stricter than counting logins: not even a connection to the NAS may have been opened.
        QCOMPARE(_nas->handshakes().size(), 0);
        QVERIFY(_storedTokens.isEmpty());
        if (situation == "plain") QCOMPARE(_secure->backendReadCount(), 0);
    }

    void providerSavesTheTokenIntoTheServerConfiguration() {
        // The real configuration controller, loading a stored fnOS server
        // (identified by its stored token) that answers on loopback.
        QTemporaryDir dir;
        FakeMoravineServer server;
        bool listening = false;  // a low port: high loopback ports count as tunnels
        // Picks a port from 20000 to 31999, since bounded(12000) yields 0 to 11999, and tries
        // again with another when that one is taken.
        for (int attempt = 0; attempt < 100 && !listening; ++attempt)
            listening = server.listen(QHostAddress::LocalHost, quint16(20000 + QRandomGenerator::global()->bounded(12000)));
        QVERIFY(listening);
        const QString serverUrl = server.baseUrl().toString();
        auto preferences = std::make_shared<PreferenceStore>(dir.filePath("preferences.json"));
        preferences->set("server_base_url", serverUrl);
        preferences->set("server_active_base_url", serverUrl);
        // The same item that must hold the new token at the end, which shows that the refresh
        // replaced it.
        _secure->setBackendValue("server_fnos_token", "expired");
        storeCredentials(_nas->host());

        // The overrides are set before the refresher is read, so that it and the controller behind
        // it work on the test's stores and on the loopback-only health check.
        ProviderScope scope;
        scope.container().overrideWithValue(preferenceStoreProvider, preferences);
        scope.container().overrideWithValue<SecureStore>(secureStoreProvider, _secure);
        scope.container().overrideWithValue<ServerConnectionValidator>(serverConnectionValidatorProvider,
                                                                       std::make_shared<LoopbackOnlyValidator>());
        // A connect query, should one run, goes to the loopback server.
        FnosConnectResolverOptions resolverOptions;
        resolverOptions.queryUrl = [serverUrl](const QString &) { return QUrl(serverUrl + "/api/v1/fn/con"); };
        scope.container().overrideWithValue(fnosConnectResolverProvider,
                                            std::make_shared<FnosConnectResolver>(resolverOptions));
        auto refresher = ProviderContainer::instance().read(fnosSilentTokenRefresherProvider);
        QVERIFY(awaitTask(refresher->refresh(true)));
        QCOMPARE(_nas->loginCount(), 1);
        const auto controller = ProviderContainer::instance().read(serverConfigControllerProvider);
        QCOMPARE(controller->current()->fnosToken, std::optional<QString>("tok-1"));
        QCOMPARE(_secure->backendValues().value("server_fnos_token"), QStringLiteral("tok-1"));
        QVERIFY(awaitTask(refresher->refresh()));  // within the spacing: no sign-in
        QCOMPARE(_nas->loginCount(), 1);
    }

    void emptyStoredHostFallsBackToTheConfiguration() {
        // The fnOS id first...
        ServerConfig config = fnosConfig();
        config.fnosId = _nas->host();
        _config = config;
        // Stored as an empty host, which read() accepts, so the refresher has to look for the NAS
        // in the configuration.
        storeCredentials(QString());
        QVERIFY(refresh());
        QCOMPARE(_nas->loginCount(), 1);

        // ...then the active address (its port is dropped on the way, so
        // this sign-in goes nowhere; the log names the host it tried).
        config.fnosId.reset();
        config.fnosToken = QStringLiteral("old");
        config.baseUrl = QStringLiteral("http://127.0.0.1:9/app/moravine");
        _config = config;
        const QString logBefore = DiagLog::exportText();
        // Forced, because the sign-in just above succeeded and the clock stands still: an unforced
        // call would answer true without trying the address.
        QVERIFY(!refresh(true));
        QVERIFY(DiagLog::exportText().mid(logBefore.size()).contains("http://127.0.0.1:9/app/moravine"));
        QCOMPARE(_nas->loginCount(), 1);
    }
};

MORAVINE_TEST_CORE_MAIN(TestFnosSilentTokenRefresher)
#include "tst_fnos_silent_token_refresher.moc"
