// The shared client as the app gets it from its provider, with the real
// configuration controller and health check, against fake servers: the LAN
// endpoint on 127.0.0.1 and the public endpoint on 127.0.0.2.

#include "core/config/server_config_controller.h"
#include "core/config/server_health_check.h"
#include "core/diagnostics/diag_log.h"
#include "core/fnos/fnos_silent_token_refresher.h"
#include "core/network/http_client_provider.h"
#include "core/network/http_session_source.h"
#include "core/providers/provider_container.h"
#include "core/storage/memory_secure_store.h"
#include "core/storage/preference_store_provider.h"
#include "core/storage/secure_store_provider.h"

#include "support/await_task.h"
#include "support/fake_moravine_server.h"
#include "support/test_env.h"
#include "support/test_sessions.h"

#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace moravine;
using moravine::test::TestSessions;
using moravine::test::awaitTask;
using moravine::test::FakeMoravineServer;
using moravine::test::HttpResponder;
using moravine::test::HttpResponse;
using moravine::test::RecordedRequest;
using namespace std::chrono_literals;

namespace {

// Records the force flag of each call and always reports failure, so a test can check both how the
// client asked for a re-login and what it does when none is had.
class CountingRefresher : public FnosSilentTokenRefresher {
public:
    QCoro::Task<bool> refresh(bool force) override {
        calls << force;
        co_return false;
    }
    QList<bool> calls;
};

// Runs the call to its end and hands the HttpFailure back by value, so the caller can look at the
// response inside it. A call that succeeds ends in a runtime_error, so a test cannot pass because
// nothing went wrong. Exceptions of other types are not caught here.
HttpFailure expectFailure(QCoro::Task<HttpResponseData> call) {
    try {
        awaitTask(std::move(call));
    } catch (const HttpFailure &failure) {
        return failure;
    }
    throw std::runtime_error("the call did not fail");
}

// Stored 127.0.0.1 addresses on ports above 32767 are taken for leftovers of
// a loopback tunnel and dropped when the configuration loads, so the LAN fake
// listens on a lower port.
bool listenBelowTunnelPorts(FakeMoravineServer &server, const QHostAddress &address) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        // bounded(12000) gives 0 to 11999, so the port lies between 20000 and 31999 and stays
        // below the 32767 limit. A port already in use only costs one of the 200 attempts.
        const auto port = quint16(20000 + QRandomGenerator::global()->bounded(12000));
        if (server.listen(address, port)) return true;
    }
    return false;
}

// The catch-all route puts the base URL of its own server under "from", so this tells which fake
// replied. A reply without that field gives an empty string.
QString fromOf(const HttpResponseData &reply) { return reply.json.toObject().value("from").toString(); }

}  // namespace

class HttpClientProviderTest : public QObject {
    Q_OBJECT

private:
    FakeMoravineServer lan;
    FakeMoravineServer pub;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<ProviderScope> scope;
    std::shared_ptr<TestSessions> sessions;

    QString lanUrl() const { return lan.baseUrl().toString(); }
    QString pubUrl() const { return pub.baseUrl().toString(); }
    ProviderContainer &container() { return scope->container(); }
    // Read from the container on each use, so the tests look at the same instance the client works
    // with and not at one made on the side.
    std::shared_ptr<ServerConfigController> controller() { return container().read(serverConfigControllerProvider); }
    std::shared_ptr<HttpClient> client() { return container().read(httpClientProvider); }

    // Routes added by a test answer before the catch-all of init().
    template <typename Answer>
    static void answer(FakeMoravineServer &server, const QByteArray &method, const QString &path, Answer response) {
        // The catch-all matches any method and any path under /api/v1/, so it is taken out and
        // added again behind the new route. /healthz lies outside its pattern and is not touched
        // by it.
        server.removeRoute("*", "/api/v1/*");
        server.route(method, path, response);
        addCatchAll(server);
    }
    static void addCatchAll(FakeMoravineServer &server) {
        server.route("*", "/api/v1/*", HttpResponse::json(QJsonObject{{"from", server.baseUrl().toString()}}));
    }

    // A stored configuration with the LAN and the public address, loaded.
    void loadConfiguration(const std::optional<QString> &fnosToken = std::nullopt) {
        // Both stores are filled and put into the container before the controller is first read,
        // because loading takes its addresses and token from them. The LAN address is stored as
        // the active one, but the start-up probe may still move the controller to the public one.
        auto preferences = std::make_shared<PreferenceStore>(dir->filePath("preferences.json"));
        preferences->set("server_base_url", lanUrl());
        preferences->set("server_active_base_url", lanUrl());
        preferences->set("server_internal_base_url", lanUrl());
        preferences->set("server_external_base_url", pubUrl());
        preferences->set("server_identity", QStringLiteral("server-1"));
        auto secure = std::make_shared<MemorySecureStore>();
        if (fnosToken) secure->setBackendValue("server_fnos_token", *fnosToken);
        container().overrideWithValue(preferenceStoreProvider, std::static_pointer_cast<PreferenceStore>(preferences));
        container().overrideWithValue(secureStoreProvider, std::static_pointer_cast<SecureStore>(secure));
        // Waits until loading is over, so tests can rely on current() holding a value afterwards.
        const ServerConfig loaded = awaitTask(controller()->future());
        QCOMPARE(controller()->current(), std::optional<ServerConfig>(loaded));  // waiting takes nothing away
    }

    // The identity equals the server_identity stored by loadConfiguration. The session names the
    // LAN address, yet the failover test expects its token at the public address of the same
    // server too.
    void signIn() {
        sessions->session = HttpSessionCredentials{QStringLiteral("tok-A"), lanUrl(), QStringLiteral("server-1")};
    }

private slots:
    void initTestCase() {
        QVERIFY(listenBelowTunnelPorts(lan, QHostAddress(QStringLiteral("127.0.0.1"))));
        QVERIFY(pub.listen(QHostAddress(QStringLiteral("127.0.0.2"))));
    }
    void init() {
        for (FakeMoravineServer *server : {&lan, &pub}) {
            // A test may have stopped a server, as the shared client test does with the LAN fake,
            // so it is brought back before the next test.
            if (!server->isListening()) QVERIFY(server->restart());
            server->resetRoutes();
            server->clearRequests();
            addCatchAll(*server);
        }
        dir = std::make_unique<QTemporaryDir>();
        scope = std::make_unique<ProviderScope>();
        sessions = std::make_shared<TestSessions>();
        container().overrideWithValue(httpSessionSourceProvider, std::static_pointer_cast<HttpSessionSource>(sessions));
        container().overrideProvider(serverConnectionValidatorProvider, [](ProviderRef &) {
            return std::static_pointer_cast<ServerConnectionValidator>(
                std::make_shared<HttpServerConnectionValidator>(1000ms, 1000ms));
        });
    }
    // The container goes first, while the directory with preferences.json still exists; init()
    // replaces that directory only later.
    void cleanup() { scope.reset(); }

    void sharedClientIsMadeOnceAndFollowsTheConfiguration() {
        loadConfiguration();
        signIn();
        const HttpResponseData first = awaitTask(client()->send(HttpRequest::get("/api/v1/tracks")));
        QCOMPARE(fromOf(first), lanUrl());
        QCOMPARE(lan.lastRequest("/api/v1/tracks").header("Authorization"), QByteArray("Bearer tok-A"));
        QCOMPARE(client()->options().connectTimeout, 8000ms);
        QCOMPARE(client()->options().receiveTimeout, 15000ms);

        lan.stop();  // refused from now on
        // This send is refused by the LAN fake and answered by the public one after a retry. Of
        // the two sends only the first raises the authenticated count, which is why it ends at 1.
        const HttpResponseData second = awaitTask(client()->send(HttpRequest::get("/api/v1/tracks")));
        QCOMPARE(fromOf(second), pubUrl());
        QCOMPARE(controller()->current()->baseUrl, pubUrl());
        QCOMPARE(pub.lastRequest("/api/v1/tracks").header("Authorization"), QByteArray("Bearer tok-A"));
        // The active address has changed by now, but the client was not built anew; it picks up
        // the new address while in use.
        QCOMPARE(container().buildCount(httpClientProvider), 1);
        // A retried request is not counted again.
        QCOMPARE(container().read(authenticatedRequestGenerationProvider)->value(), 1);
    }

    void failoverFollowsTheStatus_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("failsOver");
        QTest::newRow("503") << 503 << true;
        QTest::newRow("404") << 404 << false;
        QTest::newRow("400") << 400 << false;
    }
    void failoverFollowsTheStatus() {
        QFETCH(int, status);
        QFETCH(bool, failsOver);
        loadConfiguration();
        answer(lan, "GET", "/api/v1/tracks", HttpResponse::error(status, QStringLiteral("lan says no")));
        if (failsOver) {
            QCOMPARE(fromOf(awaitTask(client()->send(HttpRequest::get("/api/v1/tracks")))), pubUrl());
            QCOMPARE(controller()->current()->baseUrl, pubUrl());
        } else {
            // When there is no failover, the caller gets the LAN server's own status, for example
            // 404, and the active address stays as it was.
            QCOMPARE(expectFailure(client()->send(HttpRequest::get("/api/v1/tracks"))).response()->statusCode, status);
            QCOMPARE(controller()->current()->baseUrl, lanUrl());
            QCOMPARE(pub.requestCount("/api/v1/tracks"), 0);
        }
    }

    void requestsFailingTogetherShareOneProbe() {
        loadConfiguration();
        // Forgets whatever reached the public fake during loading, so the /healthz count below
        // covers only the probe made for the failover.
        pub.clearRequests();
        answer(lan, "GET", "/api/v1/tracks", HttpResponse::error(503, QStringLiteral("busy")));
        // Both tasks are started before either is awaited, so the two failures overlap. Awaiting
        // the first before starting the second would let the second go straight to the public
        // address and test nothing.
        auto a = client()->send(HttpRequest::get("/api/v1/tracks", {{"n", "1"}}));
        auto b = client()->send(HttpRequest::get("/api/v1/tracks", {{"n", "2"}}));
        QCOMPARE(fromOf(awaitTask(std::move(a))), pubUrl());
        QCOMPARE(fromOf(awaitTask(std::move(b))), pubUrl());
        QCOMPARE(pub.requestCount("/healthz"), 1);
        // Only the probe is shared: each of the two requests is still sent again on its own, which
        // gives two here against one /healthz.
        QCOMPARE(pub.requestCount("/api/v1/tracks"), 2);
    }

    void rejectedSessionIsClearedAndCounted() {
        loadConfiguration();
        signIn();
        // Declared before the subscription, whose callback holds a reference to it, so it outlives
        // the subscription.
        int seen = 0;
        auto subscription = container().listen<GenerationCounter>(
            unauthorizedGenerationProvider, [&seen](const std::shared_ptr<GenerationCounter> &) { ++seen; });
        answer(lan, "GET", "/api/v1/me", HttpResponse::error(401, QStringLiteral("expired")));
        expectFailure(client()->send(HttpRequest::get("/api/v1/me")));
        QCOMPARE(sessions->clears, 1);
        QCOMPARE(container().read(unauthorizedGenerationProvider)->value(), 1);
        // One call for one increase: the listener is not called for the value that was there when
        // it subscribed.
        QCOMPARE(seen, 1);
        QCOMPARE(container().read(authenticatedRequestGenerationProvider)->value(), 0);
    }

    void fnosServerAsksTheRefresherWithForce() {
        loadConfiguration(QStringLiteral("fnos-T"));
        // The token in the secure store is what makes this configuration an fnOS one.
        QVERIFY(controller()->current()->isFnos());
        signIn();
        auto refresher = std::make_shared<CountingRefresher>();
        // Set before the client is first read in this test, so the client finds the counting
        // refresher.
        container().overrideWithValue(fnosSilentTokenRefresherProvider,
                                      std::static_pointer_cast<FnosSilentTokenRefresher>(refresher));
        answer(lan, "GET", "/api/v1/me", HttpResponse::error(401, QStringLiteral("expired")));
        expectFailure(client()->send(HttpRequest::get("/api/v1/me")));
        // Exactly one call, with force set. As it returns false, the 401 stands and the session is
        // cleared once.
        QCOMPARE(refresher->calls, QList<bool>{true});
        QCOMPARE(sessions->clears, 1);  // the re-login could not help
        QVERIFY(!lan.lastRequest("/api/v1/me").hasHeader("X-Fnos-Token"));  // not a relay host
    }

    void refresherWithoutStoredCredentialsDeclines() {
        ProviderScope inner;
        inner.container().overrideWithValue(secureStoreProvider,
                                            std::static_pointer_cast<SecureStore>(std::make_shared<MemorySecureStore>()));
        auto refresher = inner.container().read(fnosSilentTokenRefresherProvider);
        // False alone would not tell a real refresher that declines from a provider with nothing
        // bound to it, so the log is checked as well.
        QCOMPARE(awaitTask(refresher->refresh(true)), false);
        QVERIFY(!DiagLog::exportText().contains(
            QStringLiteral("action=provider_unbound fields={provider: fnosSilentTokenRefresherProvider}")));
    }

    void preferLanMovesBackOnceTheLanAnswers() {
        // The unhealthy answer must be in place before loading, because the start-up probe runs
        // then and would otherwise keep the LAN address.
        answer(lan, "GET", "/healthz", HttpResponse::error(503, QStringLiteral("starting")));
        loadConfiguration();
        QCOMPARE(controller()->current()->baseUrl, pubUrl());  // the start-up probe chose the public one
        QCOMPARE(fromOf(awaitTask(client()->send(HttpRequest::get("/api/v1/tracks")))), pubUrl());

        QCOMPARE(awaitTask(controller()->autoPreferLanEndpoint()), false);  // LAN still unhealthy
        // Removes the 503 for /healthz, but the catch-all goes with it and has to be added again,
        // or the last request would have no "from" to read.
        lan.resetRoutes();
        addCatchAll(lan);
        QCOMPARE(awaitTask(controller()->autoPreferLanEndpoint()), true);
        QCOMPARE(controller()->current()->baseUrl, lanUrl());
        QCOMPARE(fromOf(awaitTask(client()->send(HttpRequest::get("/api/v1/tracks")))), lanUrl());
        // The result says whether the address was moved, not whether the LAN answers, so a second
        // call returns false.
        QCOMPARE(awaitTask(controller()->autoPreferLanEndpoint()), false);  // already on the LAN
    }

    void ensureReachableLeavesAnUnreachableLan() {
        loadConfiguration();
        QCOMPARE(controller()->current()->baseUrl, lanUrl());
        std::optional<HttpResponder> held;
        // Added only after loading, so the start-up probe still finds a healthy LAN and the test
        // begins on that address.
        lan.routeDeferred("GET", "/healthz", [&held](const RecordedRequest &, HttpResponder responder) {
            held = responder;  // never answered: the 1.5 s limit decides
        });
        // No API request is sent here: the check moves the address by itself once the LAN probe
        // has run out of time.
        awaitTask(controller()->ensureReachableEndpoint());
        QCOMPARE(controller()->current()->baseUrl, pubUrl());
    }
};

// The Q_OBJECT class is defined in this source file, so its moc output has to be included here,
// after the class.
MORAVINE_TEST_CORE_MAIN(HttpClientProviderTest)
#include "tst_http_client_provider.moc"
