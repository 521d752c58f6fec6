// The shared client's server interceptor with its collaborators stood in by
// plain test objects (configuration, session, failover, fnOS re-login),
// against fake servers: 127.0.0.1 is the LAN endpoint, 127.0.0.2 the public
// one and 127.0.0.3 a relay host (relay domain "0.0.3").

#include "core/config/fnos_relay_domains.h"
#include "core/network/server_api_interceptor.h"

#include "support/await_task.h"
#include "support/fake_moravine_server.h"
#include "support/test_env.h"
#include "support/test_sessions.h"

#include <QJsonObject>

using namespace moravine;
using moravine::test::TestSessions;
using moravine::test::awaitTask;
using moravine::test::FakeMoravineServer;
using moravine::test::HttpResponse;
using moravine::test::RecordedRequest;
using namespace std::chrono_literals;

// Lets HttpResponse be stored in a QVariant, which QtTest needs for the column of answers in the
// failover table.
Q_DECLARE_METATYPE(moravine::test::HttpResponse)

namespace {

// Sees the request as the server interceptor left it.
class LastRequest : public HttpInterceptor {
public:
    QCoro::Task<HttpRequest> onRequest(HttpRequest request) override {
        last = request;
        co_return request;
    }
    HttpRequest last;
};

// The state the interceptor sees through its hooks. The hooks read it when they are called, not
// when the client is made, so a test can change the configuration or the session between requests,
// or even while one is under way.
struct World {
    // Empty stands for a configuration that is not loaded yet.
    std::optional<ServerConfig> config;
    std::shared_ptr<TestSessions> sessions = std::make_shared<TestSessions>();
    // Left empty, the failover finds no other endpoint and answers false.
    std::optional<QString> failoverTo;  // the endpoint a failover switches to
    QStringList failoverCalls;
    bool refreshAnswer = false;
    QString tokenAfterRefresh;
    // One entry for each re-login, holding the `force` value it was asked with.
    QList<bool> refreshCalls;
    int rejected = 0;
    int accepted = 0;
};

QCoro::Task<bool> fakeFailover(World *world, QString failedBaseUrl) {
    // The call is recorded before anything is decided, so a failover that finds nothing is counted
    // too.
    world->failoverCalls << failedBaseUrl;
    if (!world->failoverTo || !world->config) co_return false;
    // Switches the configuration before answering true, so a retry that reads it again goes to the
    // new endpoint.
    world->config->baseUrl = *world->failoverTo;
    co_return true;
}

QCoro::Task<bool> fakeRefresh(World *world, bool force) {
    world->refreshCalls << force;
    // The new token is in the configuration before the answer is given, so a retry can pick it up.
    // A failed re-login leaves the old one in place.
    if (world->refreshAnswer && world->config) world->config->fnosToken = world->tokenAfterRefresh;
    co_return world->refreshAnswer;
}

// Awaits a call that has to fail and hands back its HttpFailure. A call that succeeds raises a
// runtime_error, so the test cannot go on with a failure that never came; other exceptions pass
// through.
HttpFailure expectFailure(QCoro::Task<HttpResponseData> call) {
    try {
        awaitTask(std::move(call));
    } catch (const HttpFailure &failure) {
        return failure;
    }
    throw std::runtime_error("the call did not fail");
}

}  // namespace

// Each test sends requests through a real HttpClient to fake servers and then compares three
// records: what the servers received, what the hooks were asked, and what the caller got. The
// servers live for the whole run, while the world and the client are made anew for each test.
class ServerApiInterceptorTest : public QObject {
    Q_OBJECT

private:
    FakeMoravineServer lan;
    FakeMoravineServer pub;
    FakeMoravineServer relay;
    FakeMoravineServer stranger;  // not one of the server's endpoints
    std::unique_ptr<World> world;
    std::unique_ptr<HttpClient> client;
    std::shared_ptr<LastRequest> seen;

    QString lanUrl() const { return lan.baseUrl().toString(); }
    QString pubUrl() const { return pub.baseUrl().toString(); }
    QString relayUrl() const { return relay.baseUrl().toString(); }

    // Both endpoints and the identity stay the same; only the active address differs. Code that
    // asks whether a URL belongs to the server can therefore be tested against an endpoint that is
    // not active.
    ServerConfig configWith(const QString &baseUrl) const {
        ServerConfig config;
        config.baseUrl = baseUrl;
        config.internalBaseUrl = lanUrl();
        config.externalBaseUrl = pubUrl();
        config.serverIdentity = QStringLiteral("server-1");
        config.configured = true;
        return config;
    }

    // The scope equals the identity from configWith(), so this session's token may go out with
    // requests to the configured server.
    void signIn(const QString &token = QStringLiteral("tok-A")) {
        world->sessions->session = HttpSessionCredentials{token, lanUrl(), QStringLiteral("server-1")};
    }

    // Builds the client on the current world. `initial` is the configuration the interceptor uses
    // while the hook has none to give.
    void makeClient(std::optional<ServerConfig> initial = std::nullopt) {
        // The hooks keep this bare pointer, so the client must not be used after its world has
        // been replaced.
        World *w = world.get();
        ServerApiHooks hooks;
        hooks.currentConfig = [w] { return w->config; };
        hooks.failoverActiveEndpoint = [w](QString url) { return fakeFailover(w, std::move(url)); };
        hooks.refreshFnosToken = [w](bool force) { return fakeRefresh(w, force); };
        hooks.sessionSource = [w]() -> std::shared_ptr<HttpSessionSource> { return w->sessions; };
        hooks.sessionRejected = [w] { ++w->rejected; };
        hooks.authorisedResponseAccepted = [w] { ++w->accepted; };
        HttpClientOptions options;
        options.connectTimeout = 2000ms;
        // Shorter than the 4000 ms delay of the "too slow" answer, which therefore ends as a
        // timeout.
        options.receiveTimeout = 2000ms;
        client = std::make_unique<HttpClient>(options);
        // Must come before `seen`: interceptors see a request in the order they were added, and
        // the recorder is there to see what this one has made of it.
        client->addInterceptor(std::make_shared<ServerApiInterceptor>(hooks, client->retryClient(), initial));
        seen = std::make_shared<LastRequest>();
        client->addInterceptor(seen);
    }

    // Routes added by a test answer before the catch-all answer of init().
    template <typename Answer>
    static void answer(FakeMoravineServer &server, const QByteArray &method, const QString &path, Answer response) {
        // Takes the catch-all out and puts it back behind the new route. Left in front, it would
        // match each path under /api/v1/ first and the new route would never answer.
        server.removeRoute("*", "/api/v1/*");
        server.route(method, path, response);
        addCatchAll(server);
    }
    static void addCatchAll(FakeMoravineServer &server) {
        // Each server names its own address in the reply, so a test can tell from the body which
        // endpoint answered.
        server.route("*", "/api/v1/*", HttpResponse::json(QJsonObject{{"from", server.baseUrl().toString()}}));
    }

    QString marker(const char *key) const {
        // Reads from the last recorded request. A marker that was not set gives an empty string.
        return seen->last.options.extra.value(QString::fromLatin1(key)).toString();
    }

private slots:
    void initTestCase() {
        setFnosRelayDomains({QStringLiteral("0.0.3"), QStringLiteral("relay-two.test")});
        QVERIFY(lan.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
        QVERIFY(pub.listen(QHostAddress(QStringLiteral("127.0.0.2"))));
        QVERIFY(relay.listen(QHostAddress(QStringLiteral("127.0.0.3"))));
        // Shares the host with the LAN server and differs only in the port, so a check that
        // compares hosts alone would take it for an endpoint.
        QVERIFY(stranger.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    }
    void init() {
        for (FakeMoravineServer *server : {&lan, &pub, &relay, &stranger}) {
            server->resetRoutes();
            server->clearRequests();
            // A test may have stopped a server, as the one with the refused LAN endpoint does. The
            // servers are shared, so it is brought back here.
            if (!server->isListening()) QVERIFY(server->restart());
            addCatchAll(*server);
        }
        // The world is replaced first and the client made last, since makeClient() hands the hooks
        // a pointer to the world of that moment.
        world = std::make_unique<World>();
        world->config = configWith(lanUrl());
        makeClient();
    }

    // ---- where requests go and what they carry ---------------------------------------------

    void relativeRequestsFollowTheCurrentEndpoint() {
        awaitTask(client->send(HttpRequest::get("/api/v1/a")));
        // The client is not rebuilt: the address is looked up for each request, so the next one
        // already goes to the public endpoint.
        world->config->baseUrl = pubUrl();  // the same client, a changed configuration
        awaitTask(client->send(HttpRequest::get("/api/v1/b")));
        QCOMPARE(lan.requestCount("/api/v1/a"), 1);
        QCOMPARE(pub.requestCount("/api/v1/b"), 1);

        // With no current configuration, the one given at construction decides. It names the
        // public endpoint, so request c must arrive there.
        world->config.reset();  // not loaded: the record from when the client was made
        makeClient(configWith(pubUrl()));
        awaitTask(client->send(HttpRequest::get("/api/v1/c")));
        QCOMPARE(pub.requestCount("/api/v1/c"), 1);
    }

    // The bearer needs two matches: the request must go to an endpoint of the configured server,
    // and the session must belong to that server. The session's scope decides the second; its base
    // URL counts only when it has no scope.
    void bearerGoesOnlyToTheConfiguredServer_data() {
        QTest::addColumn<QString>("target");  // "relative", "endpoint" (absolute) or "stranger" (absolute)
        QTest::addColumn<QString>("sessionBase");
        QTest::addColumn<QString>("sessionScope");
        QTest::addColumn<bool>("skip");
        QTest::addColumn<bool>("bearer");
        // The scope matches, so the outdated base URL of the session does not matter.
        QTest::newRow("matching scope") << "relative" << "http://old.example" << "server-1" << false << true;
        // The reverse case: the base URL is right, but the scope names another server, and the
        // scope wins.
        QTest::newRow("other scope") << "relative" << "lan" << "server-2" << false << false;
        // Without a scope the base URL is compared with all known endpoints, so the public address
        // passes although the LAN one is active.
        QTest::newRow("no scope, base is an endpoint") << "relative" << "pub" << "" << false << true;
        QTest::newRow("no scope, base is not an endpoint") << "relative" << "http://old.example" << "" << false
                                                           << false;
        QTest::newRow("marked skip_authentication") << "relative" << "lan" << "server-1" << true << false;
        QTest::newRow("absolute URL on an endpoint") << "endpoint" << "lan" << "server-1" << false << true;
        // The session is valid, but the address is not one of the server's endpoints, so the token
        // stays at home.
        QTest::newRow("absolute URL elsewhere") << "stranger" << "lan" << "server-1" << false << false;
    }
    void bearerGoesOnlyToTheConfiguredServer() {
        QFETCH(QString, target);
        QFETCH(QString, sessionBase);
        QFETCH(QString, sessionScope);
        QFETCH(bool, skip);
        QFETCH(bool, bearer);
        // The columns hold names because the addresses are taken from the running servers;
        // anything that is not a name is used as it stands.
        const QString base = sessionBase == "lan" ? lanUrl() : sessionBase == "pub" ? pubUrl() : sessionBase;
        world->sessions->session = HttpSessionCredentials{
            QStringLiteral("tok-A"), base,
            sessionScope.isEmpty() ? std::nullopt : std::optional<QString>(sessionScope)};

        // Relative requests end at the LAN server too, as init() made it the active endpoint.
        FakeMoravineServer &server = target == "stranger" ? stranger : lan;
        HttpRequest request = HttpRequest::get(target == "relative" ? QStringLiteral("/api/v1/me")
                                                                    : server.url("/api/v1/me").toString());
        if (skip) request.withMarker(RequestMarker::skipAuthentication);
        awaitTask(client->send(request));

        const RecordedRequest received = server.lastRequest("/api/v1/me");
        QCOMPARE(received.header("Authorization"), bearer ? QByteArray("Bearer tok-A") : QByteArray());
        // The markers keep what the request was signed with, so a later answer can be compared
        // with the session of that time. They stay empty when no bearer was sent.
        QCOMPARE(marker(RequestMarker::authenticatedSessionToken), bearer ? QStringLiteral("tok-A") : QString());
        // In the row without a session scope this is still server-1, so the value comes from the
        // configuration and not from the session.
        QCOMPARE(marker(RequestMarker::authenticatedServerScope), bearer ? QStringLiteral("server-1") : QString());
        QCOMPARE(marker(RequestMarker::authenticatedRequestEndpoint), bearer ? lanUrl() : QString());
        // A successful answer counts as accepted only if the request carried the bearer.
        QCOMPARE(world->accepted, bearer ? 1 : 0);
    }

    // A request about the account ("/api/v1/me/...") without the session to
    // carry is not sent at all: bare, it would only meet a 401.
    void accountRequestsWithoutASessionAreNotSent_data() {
        QTest::addColumn<QString>("session");  // "none", "other server" or "current"
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("sent");
        QTest::newRow("signed out, resume point") << "none" << "/api/v1/me/playback-progress" << false;
        QTest::newRow("signed out, book progress") << "none" << "/api/v1/me/books/b1/progress" << false;
        // There is a session, but its scope is server-2, so for the configured server it is as
        // good as none.
        QTest::newRow("another server's session") << "other server" << "/api/v1/me/preferences" << false;
        QTest::newRow("signed in") << "current" << "/api/v1/me/playback-progress" << true;
        QTest::newRow("signed out, not about the account") << "none" << "/api/v1/tracks" << true;
        // The path ends at "/me" with nothing below it, so it is not held back.
        QTest::newRow("signed out, identity check") << "none" << "/api/v1/me" << true;
    }
    void accountRequestsWithoutASessionAreNotSent() {
        QFETCH(QString, session);
        QFETCH(QString, path);
        QFETCH(bool, sent);
        if (session == "current") signIn();
        if (session == "other server")
            world->sessions->session =
                HttpSessionCredentials{QStringLiteral("tok-B"), QStringLiteral("http://old.example"), QStringLiteral("server-2")};
        // Absolute URLs are put through the same rule, so a caller cannot get round it by spelling
        // out the server's address.
        for (const bool absolute : {false, true}) {
            // Cleared for each pass, since the count below is meant for one request.
            lan.clearRequests();
            HttpRequest request = HttpRequest::put(absolute ? lan.url(path).toString() : path).withJson(QJsonObject{});
            if (sent) {
                awaitTask(client->send(request));
            } else {
                const HttpFailure failure = expectFailure(client->send(request));
                // The caller gets a cancelled request, not a 401, and so does not take it for an
                // expired session.
                QCOMPARE(failure.kind(), HttpFailureKind::cancel);
            }
            QCOMPARE(lan.requestCount(path), sent ? 1 : 0);
            if (sent && session == "current")
                QCOMPARE(lan.lastRequest(path).header("Authorization"), QByteArray("Bearer tok-A"));
        }
        // Holding a request back must not be treated as a rejected session.
        QCOMPARE(world->rejected, 0);
    }

    // Three things decide the result: whether the host is under a relay domain, whether the origin
    // is one of the server's own addresses, and whether old entries are to be overwritten. Only an
    // own relay address gets credentials, and foreign cookie entries such as a=1 survive in every
    // row.
    void relayHeadersAreBuiltByHand_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("ownAddress");  // the URL's origin is one of the server's endpoints
        QTest::addColumn<QString>("token");
        QTest::addColumn<QByteArray>("cookieBefore");
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<QByteArray>("cookieAfter");
        QTest::addColumn<QByteArray>("fnosHeader");
        // mode=relay is already there and is not repeated; only the two token entries are
        // appended, in the order fnos-token, token.
        QTest::newRow("relay host, existing entries") << "https://abc.0.0.3/app/moravine/x" << true << "T"
                                                      << QByteArray("a=1; mode=relay") << false
                                                      << QByteArray("a=1; mode=relay; fnos-token=T; token=T")
                                                      << QByteArray("T");
        // Without a token the relay mode is still announced, but no token entry and no
        // X-Fnos-Token header are written.
        QTest::newRow("relay host, no token") << "https://abc.relay-two.test/x" << true << "" << QByteArray() << false
                                              << QByteArray("mode=relay") << QByteArray();
        // Without overwrite an entry that is present stays, so fnos-token keeps OLD. The missing
        // token entry and the header get T.
        QTest::newRow("keeps a given token entry") << "https://abc.0.0.3/x" << true << "T"
                                                   << QByteArray("fnos-token=OLD") << false
                                                   << QByteArray("fnos-token=OLD; mode=relay; token=T")
                                                   << QByteArray("T");
        // Both OLD entries are removed first, which leaves b=2, and the new ones are then
        // appended. The missing blank after the semicolon does not stop the first from being
        // recognised.
        QTest::newRow("overwrite replaces token entries") << "https://abc.0.0.3/x" << true << "T"
                                                          << QByteArray("fnos-token=OLD;token=OLD; b=2") << true
                                                          << QByteArray("b=2; mode=relay; fnos-token=T; token=T")
                                                          << QByteArray("T");
        QTest::newRow("another server's relay host") << "https://other.0.0.3/x" << false << "T" << QByteArray("a=1")
                                                     << false << QByteArray("a=1") << QByteArray();
        // The server's own address uses the default https port, so port 8443 on the same host is
        // another origin and gets nothing.
        QTest::newRow("another port of the relay host") << "https://abc.0.0.3:8443/x" << false << "T" << QByteArray()
                                                        << false << QByteArray() << QByteArray();
        QTest::newRow("not a relay host") << "http://192.168.1.5:8080/x" << true << "T" << QByteArray("a=1") << false
                                          << QByteArray("a=1") << QByteArray();
        // Only the host is compared with the relay domains; the same text in the path does not
        // count.
        QTest::newRow("relay domain in the path only") << "http://evil.example/abc.0.0.3" << false << "T"
                                                       << QByteArray() << false << QByteArray() << QByteArray();
        // With overwrite the old relay entries are removed even when no new ones follow, so a
        // retry on a direct address does not carry them along.
        QTest::newRow("moved off the relay") << "http://192.168.1.5:8080/x" << true << "T"
                                             << QByteArray("a=1; mode=relay; fnos-token=T; token=T") << true
                                             << QByteArray("a=1") << QByteArray();
        QTest::newRow("moved to another server's relay") << "https://other.0.0.3/x" << false << "T"
                                                         << QByteArray("a=1; mode=relay; fnos-token=T; token=T")
                                                         << true << QByteArray("a=1") << QByteArray();
    }
    void relayHeadersAreBuiltByHand() {
        QFETCH(QString, url);
        QFETCH(bool, ownAddress);
        QFETCH(QString, token);
        QFETCH(QByteArray, cookieBefore);
        QFETCH(bool, overwrite);
        QFETCH(QByteArray, cookieAfter);
        QFETCH(QByteArray, fnosHeader);
        const QUrl target(url);
        ServerConfig config = configWith(lanUrl());
        // The server's own relay address: https://abc.0.0.3 (with the app path).
        config.externalBaseUrl = QStringLiteral("https://abc.0.0.3/app/moravine");
        if (ownAddress) config.baseUrl = target.adjusted(QUrl::RemovePath | QUrl::RemoveQuery).toString();
        config.isRelayMode = true;  // the host decides, not the flag
        if (!token.isEmpty()) config.fnosToken = token;
        HttpHeaders headers;
        if (!cookieBefore.isEmpty()) headers.set("Cookie", cookieBefore);
        // Stands for a header left over from an earlier attempt: it must be replaced, or removed
        // when the target gets no credentials.
        if (overwrite) headers.set("X-Fnos-Token", "OLD");
        applyRelayHeaders(headers, target, config, overwrite);
        QCOMPARE(headers.value("Cookie"), cookieAfter);
        // An absent header is expected as an empty value, which is how the rows without
        // credentials are written.
        QCOMPARE(headers.value("X-Fnos-Token"), fnosHeader);
    }

    void relayRequestsCarryTheRelayCredentials() {
        world->config->baseUrl = relayUrl();
        world->config->fnosToken = QStringLiteral("T");
        // The caller's own cookie already says mode=relay, so the server must receive it once,
        // followed by the token entries.
        awaitTask(client->send(HttpRequest::get("/api/v1/x").withHeader("Cookie", "a=1; mode=relay")));
        QCOMPARE(relay.lastRequest("/api/v1/x").header("Cookie"), QByteArray("a=1; mode=relay; fnos-token=T; token=T"));
        QCOMPARE(relay.lastRequest("/api/v1/x").header("X-Fnos-Token"), QByteArray("T"));

        // An absolute URL on a relay host that is not one of this server's
        // addresses gets neither the relay credentials nor the bearer.
        signIn();
        // The host is the same as that of the relay server and only the port differs, so a match
        // on the relay domain alone is not enough for the credentials.
        FakeMoravineServer otherRelay;
        QVERIFY(otherRelay.listen(QHostAddress(QStringLiteral("127.0.0.3"))));
        otherRelay.route("GET", "/api/v1/z", HttpResponse::json(QJsonObject{}));
        awaitTask(client->send(HttpRequest::get(otherRelay.url("/api/v1/z").toString())));
        const RecordedRequest elsewhere = otherRelay.lastRequest("/api/v1/z");
        QVERIFY(!elsewhere.hasHeader("Cookie"));
        QVERIFY(!elsewhere.hasHeader("X-Fnos-Token"));
        QVERIFY(!elsewhere.hasHeader("Authorization"));

        // The token is still in the configuration. Only the host has changed, and that alone keeps
        // the relay headers off the request.
        world->config->baseUrl = lanUrl();
        awaitTask(client->send(HttpRequest::get("/api/v1/y")));
        QVERIFY(!lan.lastRequest("/api/v1/y").hasHeader("Cookie"));
        QVERIFY(!lan.lastRequest("/api/v1/y").hasHeader("X-Fnos-Token"));
    }

    // ---- failover --------------------------------------------------------------------------

    void failureKindsDecideAboutFailover_data() {
        // Server errors, a dropped connection and a timeout may be the fault of one endpoint, so
        // another is tried. Answers in the 400 range are about the request or the session and
        // would not improve elsewhere.
        QTest::addColumn<HttpResponse>("lanAnswer");
        QTest::addColumn<bool>("failsOver");
        QTest::newRow("503") << HttpResponse::error(503, QStringLiteral("busy")) << true;
        QTest::newRow("500") << HttpResponse::error(500, QStringLiteral("boom")) << true;
        QTest::newRow("dropped") << HttpResponse::drop() << true;
        QTest::newRow("too slow") << HttpResponse::json(QJsonObject{}).withDelay(4000) << true;
        // An old server that does not implement a call: every endpoint
        // would say so, and the caller falls back on its own.
        QTest::newRow("501") << HttpResponse::error(501, QStringLiteral("not implemented")) << false;
        QTest::newRow("404") << HttpResponse::error(404, QStringLiteral("nope")) << false;
        QTest::newRow("400") << HttpResponse::error(400, QStringLiteral("bad")) << false;
        QTest::newRow("401") << HttpResponse::error(401, QStringLiteral("who")) << false;
    }
    void failureKindsDecideAboutFailover() {
        QFETCH(HttpResponse, lanAnswer);
        QFETCH(bool, failsOver);
        answer(lan, "GET", "/api/v1/tracks", lanAnswer);
        // Set in all rows, so in those that must not fail over a second endpoint is ready and is
        // left alone by decision, not for want of one.
        world->failoverTo = pubUrl();
        signIn();

        if (failsOver) {
            const HttpResponseData reply = awaitTask(client->send(HttpRequest::get("/api/v1/tracks")));
            // The catch-all of the public server put its own address into the reply, so this shows
            // who answered the retry.
            QCOMPARE(reply.json.toObject().value("from").toString(), pubUrl());
            QCOMPARE(world->failoverCalls, QStringList{lanUrl()});
            const RecordedRequest retried = pub.lastRequest("/api/v1/tracks");
            // The retry is signed again: the session belongs to the same server, whichever
            // endpoint is in use.
            QCOMPARE(retried.header("Authorization"), QByteArray("Bearer tok-A"));
            QCOMPARE(world->accepted, 1);  // accepted on the retry
        } else {
            expectFailure(client->send(HttpRequest::get("/api/v1/tracks")));
            QVERIFY(world->failoverCalls.isEmpty());
            QCOMPARE(pub.requestCount(), 0);
        }
    }

    void refusedLanEndpointFailsOverToThePublicOne() {
        // Nothing listens on the port any more, so this is a refused connection, with no HTTP
        // answer to judge by.
        lan.stop();
        world->failoverTo = pubUrl();
        const HttpResponseData reply = awaitTask(client->send(HttpRequest::get("/api/v1/tracks")));
        QCOMPARE(reply.json.toObject().value("from").toString(), pubUrl());
        // The switch outlasts the request, so later relative requests go to the public endpoint
        // straight away.
        QCOMPARE(world->config->baseUrl, pubUrl());
    }

    void failedRetryGivesTheSecondFailureAndNoFurtherFailover() {
        answer(lan, "GET", "/api/v1/tracks", HttpResponse::error(503, QStringLiteral("first")));
        // A 502 would count as a server error on a first attempt. On the retry it must not start
        // another failover, or two failing endpoints could send a request back and forth without
        // end.
        answer(pub, "GET", "/api/v1/tracks", HttpResponse::error(502, QStringLiteral("second")));
        world->failoverTo = pubUrl();
        const HttpFailure failure = expectFailure(client->send(HttpRequest::get("/api/v1/tracks")));
        // The caller gets the failure of the last attempt, not the 503 that led to it.
        QCOMPARE(failure.response()->statusCode, 502);
        QCOMPARE(failure.response()->json.toObject().value("message").toString(), QStringLiteral("second"));
        QCOMPARE(world->failoverCalls.size(), 1);
        QCOMPARE(pub.requestCount("/api/v1/tracks"), 1);
    }

    void failoverThatFindsNothingKeepsTheFirstFailure() {
        answer(lan, "GET", "/api/v1/tracks", HttpResponse::error(503, QStringLiteral("first")));
        // `failoverTo` is empty here, so the hook is asked once and answers false. There is then
        // nothing to retry, and the 503 goes to the caller.
        const HttpFailure failure = expectFailure(client->send(HttpRequest::get("/api/v1/tracks")));
        QCOMPARE(failure.response()->statusCode, 503);
        QCOMPARE(world->failoverCalls.size(), 1);
    }

    void absoluteUrlsAreNeverFailedOver() {
        answer(lan, "GET", "/api/v1/tracks", HttpResponse::error(503, QStringLiteral("first")));
        world->failoverTo = pubUrl();
        // The caller has chosen the host itself, so the request is not moved to another one,
        // although it fails with a 503 and the public endpoint is ready.
        expectFailure(client->send(HttpRequest::get(lan.url("/api/v1/tracks").toString())));
        QVERIFY(world->failoverCalls.isEmpty());
    }

    void retryAfterFailoverDropsRelayCredentialsOffTheRelay() {
        world->config->baseUrl = relayUrl();
        world->config->fnosToken = QStringLiteral("T");
        answer(relay, "GET", "/api/v1/tracks", HttpResponse::error(503, QStringLiteral("relay down")));
        world->failoverTo = lanUrl();
        // The caller's a=1 has to survive on both attempts, while the relay entries belong to the
        // first one only.
        awaitTask(client->send(HttpRequest::get("/api/v1/tracks").withHeader("Cookie", "a=1")));
        // Shows that the credentials were on the first request; without this their absence on the
        // retry would prove little.
        QCOMPARE(relay.lastRequest("/api/v1/tracks").header("X-Fnos-Token"), QByteArray("T"));
        const RecordedRequest retried = lan.lastRequest("/api/v1/tracks");
        QCOMPARE(retried.header("Cookie"), QByteArray("a=1"));
        QVERIFY(!retried.hasHeader("X-Fnos-Token"));
    }

    // ---- 401 -------------------------------------------------------------------------------

    void rejectionClearsOnlyTheCurrentSession_data() {
        // A 401 may clear the session only if the token, the server identity and the endpoint are
        // still those the request was sent with. Otherwise the answer is about an earlier state
        // and would sign out a session it does not concern.
        QTest::addColumn<QString>("change");  // what changes while the request is under way
        QTest::addColumn<bool>("cleared");
        QTest::newRow("nothing") << "" << true;
        QTest::newRow("account switched") << "token" << false;
        QTest::newRow("server identity changed") << "scope" << false;
        QTest::newRow("endpoint switched") << "endpoint" << false;
        QTest::newRow("signed out") << "signout" << false;
        QTest::newRow("sent without bearer") << "nobearer" << false;
        QTest::newRow("absolute URL on the current endpoint") << "absolute" << true;
        QTest::newRow("absolute URL, base URL with a path") << "absolute-base-path" << true;
    }
    void rejectionClearsOnlyTheCurrentSession() {
        QFETCH(QString, change);
        QFETCH(bool, cleared);
        signIn();
        // The scope does not match server-1, so the request goes out bare. The answer then puts a
        // valid session in place, which a 401 to an unsigned request must not remove.
        if (change == "nobearer") world->sessions->session->serverScopeId = QStringLiteral("server-2");
        // The active address now has a path and the request URL lies outside it, yet both have the
        // same origin, so the 401 still counts for the current endpoint.
        if (change == "absolute-base-path") world->config->baseUrl = lanUrl() + QStringLiteral("/app/moravine");
        World *w = world.get();
        const QString publicUrl = pubUrl();
        // Runs when the request has arrived and before its answer leaves, which is exactly the
        // time between signing a request and judging its 401.
        answer(lan, "GET", "/api/v1/me", [w, change, publicUrl](const RecordedRequest &) {
            // The world moves on while the server thinks it over.
            if (change == "token" || change == "nobearer")
                w->sessions->session = HttpSessionCredentials{QStringLiteral("tok-B"), w->config->baseUrl,
                                                              QStringLiteral("server-1")};
            if (change == "scope") w->config->serverIdentity = QStringLiteral("server-9");
            if (change == "endpoint") w->config->baseUrl = publicUrl;
            if (change == "signout") w->sessions->session.reset();
            return HttpResponse::error(401, QStringLiteral("expired"));
        });
        const QString path =
            change.startsWith("absolute") ? lan.url("/api/v1/me").toString() : QStringLiteral("/api/v1/me");
        const HttpFailure failure = expectFailure(client->send(HttpRequest::get(path)));
        // The caller gets the 401 in any case; the rows differ only in what happens to the
        // session.
        QCOMPARE(failure.response()->statusCode, 401);
        QCOMPARE(world->sessions->clears, cleared ? 1 : 0);
        QCOMPARE(world->rejected, cleared ? 1 : 0);
        QVERIFY(world->refreshCalls.isEmpty());  // not an fnOS server
    }

    void fnosServerSignsInAgainOnceAndRetries_data() {
        QTest::addColumn<bool>("refreshed");
        QTest::addColumn<int>("secondStatus");  // 0: no retry expected
        QTest::addColumn<int>("callerStatus");
        QTest::addColumn<bool>("cleared");
        // Only a 401 on the last attempt clears the session. A 500 on the retry says nothing about
        // it, so the session stays.
        QTest::newRow("retry succeeds") << true << 200 << 200 << false;
        QTest::newRow("retry rejected too") << true << 401 << 401 << true;
        QTest::newRow("retry fails otherwise") << true << 500 << 500 << false;
        // Without a new token there is no second request, and the first 401 counts as the
        // rejection.
        QTest::newRow("re-login fails") << false << 0 << 401 << true;
    }
    void fnosServerSignsInAgainOnceAndRetries() {
        QFETCH(bool, refreshed);
        QFETCH(int, secondStatus);
        QFETCH(int, callerStatus);
        QFETCH(bool, cleared);
        world->config->baseUrl = relayUrl();
        world->config->internalBaseUrl = relayUrl();
        // The token makes this a server with a re-login to try, unlike the one in the test above,
        // where refreshCalls stays empty.
        world->config->fnosToken = QStringLiteral("OLD");
        world->refreshAnswer = refreshed;
        world->tokenAfterRefresh = QStringLiteral("NEW");
        world->sessions->session = HttpSessionCredentials{QStringLiteral("tok-A"), relayUrl(), QStringLiteral("server-1")};
        int calls = 0;
        // The counter is captured by reference, which is sound because the call is awaited before
        // this function ends. The first request always gets the 401; the row decides about the
        // second.
        answer(relay, "GET", "/api/v1/me", [&calls, secondStatus](const RecordedRequest &) {
            ++calls;
            if (calls == 1) return HttpResponse::error(401, QStringLiteral("relay token expired"));
            if (secondStatus == 200) return HttpResponse::json(QJsonObject{{"ok", true}});
            return HttpResponse::error(secondStatus, QStringLiteral("again"));
        });

        auto call = client->send(HttpRequest::get("/api/v1/me").withHeader("Cookie", "a=1"));
        if (callerStatus == 200) {
            QCOMPARE(awaitTask(std::move(call)).statusCode, 200);
        } else {
            QCOMPARE(expectFailure(std::move(call)).response()->statusCode, callerStatus);
        }
        // Exactly one re-login, and a forced one, also when the retry is rejected again: a second
        // would risk a loop.
        QCOMPARE(world->refreshCalls, QList<bool>{true});
        QCOMPARE(relay.requestCount("/api/v1/me"), secondStatus ? 2 : 1);
        if (secondStatus) {
            const RecordedRequest retried = relay.lastRequest("/api/v1/me");
            // NEW has replaced both OLD entries and the caller's a=1 is still there, so the
            // headers were rebuilt for the retry and not merely added to.
            QCOMPARE(retried.header("Cookie"), QByteArray("a=1; mode=relay; fnos-token=NEW; token=NEW"));
            QCOMPARE(retried.header("X-Fnos-Token"), QByteArray("NEW"));
            QCOMPARE(retried.header("Authorization"), QByteArray("Bearer tok-A"));
        }
        QCOMPARE(world->sessions->clears, cleared ? 1 : 0);
        QCOMPARE(world->accepted, callerStatus == 200 ? 1 : 0);  // accepted on the retry
        // The 500 on the retry would start a failover if it came first; after a re-login it goes
        // straight to the caller.
        QVERIFY(world->failoverCalls.isEmpty());
    }
};

MORAVINE_TEST_CORE_MAIN(ServerApiInterceptorTest)
#include "tst_server_api_interceptor.moc"
