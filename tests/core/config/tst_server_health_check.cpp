// The health check's verdicts, its relay cookies, endpoint tiers and the
// choice among a server's addresses, against fake servers on loopback
// addresses: 127.0.0.1 plays a LAN address, 127.0.0.2 a public one (it is
// not a LAN host), and 127.0.0.3 a relay host (the relay domain is set to
// "0.0.3" for these tests).

#include "core/async/timeout.h"
#include "core/config/fnos_relay_domains.h"
#include "core/config/server_health_check.h"
#include "core/network/api_error.h"
#include "core/providers/provider_container.h"

#include "support/await_task.h"
#include "support/fake_moravine_server.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace moravine;
using moravine::test::awaitTask;
using moravine::test::FakeMoravineServer;
using moravine::test::HttpResponder;
using moravine::test::HttpResponse;
using moravine::test::RecordedRequest;
using namespace std::chrono_literals;

// Registers the types with Qt's meta-type system so that they can be columns of the data tables.
// The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(moravine::ServerHealthCheckFailure)
Q_DECLARE_METATYPE(moravine::ServerEndpointTier)
Q_DECLARE_METATYPE(moravine::test::HttpResponse)

namespace {

// The three ways a check can end. The data tables carry it as an int because it is not registered
// as a meta-type.
enum class Verdict { healthy, healthFailure, apiError };

// The result of one check as plain values. The failure and the reported status are filled only for
// healthFailure, the API error only for apiError.
struct Outcome {
    Verdict verdict = Verdict::healthy;
    std::optional<ServerHealthCheckFailure> failure;
    std::optional<QString> reportedStatus;
    std::optional<ApiError> apiError;
};

// Runs one check to its end and turns its exceptions into an Outcome, so that tests can compare
// results instead of catching. An exception of another type passes through and fails the test.
Outcome validateNow(ServerConnectionValidator &validator, const QString &url,
                    const std::optional<QString> &token = std::nullopt) {
    Outcome outcome;
    try {
        awaitTask(validator.validate(url, token));
    } catch (const ServerHealthCheckException &e) {
        outcome.verdict = Verdict::healthFailure;
        outcome.failure = e.failure();
        outcome.reportedStatus = e.reportedStatus();
    } catch (const ApiError &e) {
        outcome.verdict = Verdict::apiError;
        // Copied, because the caught exception is gone once the handler ends.
        outcome.apiError = e;
    }
    return outcome;
}

// Answers each address after its own delay, healthy or not. For the choice
// between an https and a plain address of the same tier, which the loopback
// fake servers (plain HTTP only) cannot offer; no request is sent.
class ScriptedValidator : public ServerConnectionValidator {
public:
    // The defaults mean "fails at once", which is also what an address missing from the table
    // gets, since QHash::value() returns a default-constructed answer.
    struct Answer {
        int delayMs = 0;
        bool healthy = false;
    };
    QHash<QString, Answer> answers;
    // Filled before the delay, so addresses whose answer is still outstanding are listed too.
    QStringList asked;

    // The parameters are taken by value because this is a coroutine: a reference could dangle once
    // it is suspended.
    QCoro::Task<void> validate(QString baseUrl, std::optional<QString>) override {
        asked << baseUrl;
        // Copied before the suspension; afterwards only this local is used, not the table.
        const Answer answer = answers.value(baseUrl);
        co_await delay(std::chrono::milliseconds(answer.delayMs));
        if (!answer.healthy) throw ApiError(QStringLiteral("Network unreachable"));
    }
};

}  // namespace

// Four fake servers listen for the whole run, and init() returns them to their default routes
// before each test. Tests change a route, then either judge a single address through validateNow()
// or let select() choose among several. Which tier an address belongs to follows from its loopback
// address and the relay domain set in initTestCase().
class ServerHealthCheckTest : public QObject {
    Q_OBJECT

private:
    FakeMoravineServer lan;     // 127.0.0.1
    FakeMoravineServer lan2;    // 127.0.0.1, another port
    FakeMoravineServer direct;  // 127.0.0.2
    FakeMoravineServer relay;   // 127.0.0.3
    // Short limits keep the timeout test quick; delays of up to 300 ms used for healthy answers
    // stay well below them.
    std::shared_ptr<HttpServerConnectionValidator> validator =
        std::make_shared<HttpServerConnectionValidator>(1000ms, 1000ms);

    // Asked for on each use, because the address is known only after initTestCase() has made the
    // server listen.
    QString lanUrl() const { return lan.baseUrl().toString(); }
    QString directUrl() const { return direct.baseUrl().toString(); }
    QString relayUrl() const { return relay.baseUrl().toString(); }

    // Uses whatever validator the member holds at the time, which lets a test swap in one with
    // other limits.
    std::optional<QString> select(const QStringList &urls, const std::optional<QString> &token = std::nullopt) {
        return awaitTask(selectHealthyServerUrl(validator, urls, token));
    }

private slots:
    void initTestCase() {
        setFnosRelayDomains({QStringLiteral("0.0.3"), QStringLiteral("relay-two.test")});
        QVERIFY(lan.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
        QVERIFY(lan2.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
        QVERIFY(direct.listen(QHostAddress(QStringLiteral("127.0.0.2"))));
        QVERIFY(relay.listen(QHostAddress(QStringLiteral("127.0.0.3"))));
    }
    void init() {
        // Clearing the requests keeps the counts exact per test and per data row. The default
        // routes answer /healthz as healthy, which tests that set no route rely on.
        for (FakeMoravineServer *server : {&lan, &lan2, &direct, &relay}) {
            server->resetRoutes();
            server->clearRequests();
        }
    }

    // ---- verdicts ---------------------------------------------------------------------

    void judgesTheAnswer_data() {
        QTest::addColumn<HttpResponse>("answer");
        // Enum values travel as int so that -1 can stand for "none" in the failure column.
        QTest::addColumn<int>("verdict");
        QTest::addColumn<int>("failure");  // ServerHealthCheckFailure, or -1
        QTest::addColumn<QString>("reported");
        QTest::addColumn<QString>("apiMessage");
        QTest::addColumn<int>("apiStatus");  // -1: none
        const int none = -1;
        const auto failure = [](ServerHealthCheckFailure f) { return int(f); };

        QTest::newRow("ok") << HttpResponse::json(QJsonObject{{"status", "ok"}}) << int(Verdict::healthy) << none
                            << QString() << QString() << none;
        // The body decides, not the HTTP code: a status of "ok" is healthy even with 404.
        QTest::newRow("ok with 404") << HttpResponse::json(QJsonObject{{"status", "ok"}}, 404)
                                     << int(Verdict::healthy) << none << QString() << QString() << none;
        QTest::newRow("other status") << HttpResponse::json(QJsonObject{{"status", "starting"}})
                                      << int(Verdict::healthFailure)
                                      << failure(ServerHealthCheckFailure::unexpectedStatus) << "starting"
                                      << QString() << none;
        // A status that is not a string is reported as text, here the number 2 as "2".
        QTest::newRow("numeric status") << HttpResponse::json(QJsonObject{{"status", 2}})
                                        << int(Verdict::healthFailure)
                                        << failure(ServerHealthCheckFailure::unexpectedStatus) << "2" << QString()
                                        << none;
        // A redirect is an invalid response in itself; the page it points to is not fetched.
        QTest::newRow("redirect to sign-in") << HttpResponse::redirect(QStringLiteral("/login"), 302)
                                             << int(Verdict::healthFailure)
                                             << failure(ServerHealthCheckFailure::invalidResponse) << QString()
                                             << QString() << none;
        QTest::newRow("permanent redirect") << HttpResponse::redirect(QStringLiteral("/login"), 301)
                                            << int(Verdict::healthFailure)
                                            << failure(ServerHealthCheckFailure::invalidResponse) << QString()
                                            << QString() << none;
        // This text sent with 403 is told apart from an ordinary error answer: it becomes a health
        // failure with its own kind and a fixed reported status, so a caller can ask for the relay
        // sign-in.
        QTest::newRow("relay wants its sign-in") << HttpResponse::text(QStringLiteral("error: invalid token"), 403)
                                                 << int(Verdict::healthFailure)
                                                 << failure(ServerHealthCheckFailure::fnosRelayAuthRequired)
                                                 << "fnos_relay_auth_required" << QString() << none;
        // A JSON object is not enough; without a status there is nothing to judge, and nothing is
        // reported.
        QTest::newRow("map without status") << HttpResponse::json(QJsonObject{{"version", "1"}})
                                            << int(Verdict::healthFailure)
                                            << failure(ServerHealthCheckFailure::invalidResponse) << QString()
                                            << QString() << none;
        QTest::newRow("list") << HttpResponse::json(QJsonArray{1}) << int(Verdict::healthFailure)
                              << failure(ServerHealthCheckFailure::invalidResponse) << QString() << QString()
                              << none;
        QTest::newRow("other text") << HttpResponse::text(QStringLiteral("<html>router</html>"))
                                    << int(Verdict::healthFailure)
                                    << failure(ServerHealthCheckFailure::invalidResponse) << QString() << QString()
                                    << none;
        QTest::newRow("nothing") << HttpResponse::empty(200) << int(Verdict::healthFailure)
                                 << failure(ServerHealthCheckFailure::invalidResponse) << QString() << QString()
                                 << none;
        // A server error with its own message ends as an ApiError that carries both the message
        // and the code.
        QTest::newRow("503") << HttpResponse::error(503, QStringLiteral("maintenance")) << int(Verdict::apiError)
                             << none << QString() << QStringLiteral("maintenance") << 503;
        // The answer would be healthy but comes after 3000 ms, beyond the 1000 ms limits. Since no
        // answer arrived, there is no status code.
        QTest::newRow("no answer in time") << HttpResponse::json(QJsonObject{{"status", "ok"}}).withDelay(3000)
                                           << int(Verdict::apiError) << none << QString()
                                           << QStringLiteral("Network request timed out") << none;
    }
    void judgesTheAnswer() {
        QFETCH(HttpResponse, answer);
        QFETCH(int, verdict);
        QFETCH(int, failure);
        QFETCH(QString, reported);
        QFETCH(QString, apiMessage);
        QFETCH(int, apiStatus);
        lan.route("GET", "/healthz", answer);

        const Outcome outcome = validateNow(*validator, lanUrl());
        // Has to come before the failure is dereferenced: QCOMPARE leaves the function on a
        // mismatch, so past this line an expected health failure is known to be set.
        QCOMPARE(int(outcome.verdict), verdict);
        if (failure >= 0) QCOMPARE(int(*outcome.failure), failure);
        QCOMPARE(outcome.reportedStatus.value_or(QString()), reported);
        if (outcome.apiError) {
            QCOMPARE(outcome.apiError->message(), apiMessage);
            QCOMPARE(outcome.apiError->statusCode().value_or(-1), apiStatus);
        }
        // One request also means that a 503 or a timeout is not retried.
        QCOMPARE(lan.requestCount(), 1);  // a redirect is never followed
        QCOMPARE(lan.requestCount("/login"), 0);
    }

    void refusedConnectionIsNetworkUnreachable() {
        FakeMoravineServer gone;
        QVERIFY(gone.listen());
        // Taken while the server is up; after stop() nobody listens on that port, so the
        // connection is refused.
        const QString url = gone.baseUrl().toString();
        gone.stop();
        const Outcome outcome = validateNow(*validator, url);
        QCOMPARE(int(outcome.verdict), int(Verdict::apiError));
        QCOMPARE(outcome.apiError->message(), QStringLiteral("Network unreachable"));
        QVERIFY(!outcome.apiError->statusCode());
    }

    void asksUnderTheBasePath() {
        lan.route("GET", "/app/moravine/healthz", HttpResponse::json(QJsonObject{{"status", "ok"}}));
        // The base path ends in a slash here, yet the request must go to /app/moravine/healthz
        // without a doubled one.
        QCOMPARE(int(validateNow(*validator, lanUrl() + "/app/moravine/").verdict), int(Verdict::healthy));
        QCOMPARE(lan.requestCount("/app/moravine/healthz"), 1);
    }

    void fnosCredentialsGoOnlyToRelayAddresses_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QByteArray>("cookie");
        QTest::addColumn<QByteArray>("fnosHeader");
        QTest::newRow("relay with token") << "relay" << "T1" << QByteArray("mode=relay; fnos-token=T1; token=T1")
                                          << QByteArray("T1");
        // Without a token a relay still gets the mode cookie, but no token cookie and no token
        // header.
        QTest::newRow("relay without token") << "relay" << "" << QByteArray("mode=relay") << QByteArray();
        QTest::newRow("LAN with token") << "lan" << "T1" << QByteArray() << QByteArray();
        // HTTPS or a public address makes no difference to the rule: outside a relay domain the
        // token must not leave the client.
        QTest::newRow("public with token") << "direct" << "T1" << QByteArray() << QByteArray();
    }
    void fnosCredentialsGoOnlyToRelayAddresses() {
        QFETCH(QString, target);
        QFETCH(QString, token);
        QFETCH(QByteArray, cookie);
        QFETCH(QByteArray, fnosHeader);
        // Bound by reference to one of the fixture's servers, so the requests looked at below are
        // the ones that server recorded.
        FakeMoravineServer &server = target == "relay" ? relay : target == "lan" ? lan : direct;
        QCOMPARE(int(validateNow(*validator, server.baseUrl().toString(),
                                 token.isEmpty() ? std::nullopt : std::optional<QString>(token))
                         .verdict),
                 int(Verdict::healthy));
        const RecordedRequest seen = server.lastRequest("/healthz");
        QCOMPARE(seen.header("Cookie"), cookie);
        QCOMPARE(seen.header("X-Fnos-Token"), fnosHeader);
    }

    void disposingTheProviderClosesItsClient() {
        ProviderScope scope;
        std::optional<HttpResponder> held;
        // The responder is stored without answering, which keeps the check open until the provider
        // is disposed.
        lan.routeDeferred("GET", "/healthz", [&held](const RecordedRequest &, HttpResponder responder) {
            held = responder;
        });
        auto shared = scope.container().read(serverConnectionValidatorProvider);
        QVERIFY(dynamic_cast<HttpServerConnectionValidator *>(shared.get()));
        // Started but not yet awaited, so that the provider can be invalidated while the request
        // is under way.
        auto check = shared->validate(lanUrl(), std::nullopt);
        // The request must have reached the server first; otherwise the test would cancel a check
        // that had not been sent.
        QTRY_COMPARE(lan.requestCount("/healthz"), 1);
        scope.container().invalidate(serverConnectionValidatorProvider);
        try {
            awaitTask(std::move(check));
            QFAIL("the check did not fail");
        } catch (const ApiError &error) {
            QCOMPARE(error.message(), QStringLiteral("Network request failed"));  // cancelled
        }
        // The server gave no answer, so the failure can only come from closing the client.
        QVERIFY(held && !held->hasAnswered());
    }

    // ---- tiers ------------------------------------------------------------------------

    void classifiesEndpoints_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<ServerEndpointTier>("tier");
        QTest::newRow("private v4") << "http://192.168.1.2:8080" << ServerEndpointTier::lan;
        QTest::newRow("loopback v6") << "http://[::1]:8080" << ServerEndpointTier::lan;
        // Unique local IPv6 addresses are not treated as LAN, unlike private IPv4 ones.
        QTest::newRow("unique local v6") << "http://[fd00::1]:8080" << ServerEndpointTier::direct;
        QTest::newRow("mdns name") << "http://NAS.local" << ServerEndpointTier::lan;
        QTest::newRow("public name") << "https://music.example" << ServerEndpointTier::direct;
        QTest::newRow("other loopback address") << "http://127.0.0.2:9" << ServerEndpointTier::direct;
        QTest::newRow("relay host") << "https://abc.0.0.3/app/moravine" << ServerEndpointTier::relay;
        // Host names are compared without regard to case, and every configured relay domain
        // counts, not just the first.
        QTest::newRow("second relay domain") << "https://x.RELAY-TWO.test" << ServerEndpointTier::relay;
        // Only the host is looked at. A match anywhere in the URL would send the fnOS token to a
        // foreign server.
        QTest::newRow("relay domain only in the path") << "http://evil.example/a.relay-two.test"
                                                       << ServerEndpointTier::direct;
        // The domain itself is not a relay host; a label in front of it is required.
        QTest::newRow("relay domain as a bare host") << "https://relay-two.test" << ServerEndpointTier::direct;
        // Text that cannot be parsed gets the direct tier and so never relay treatment.
        QTest::newRow("not a URL") << "::::" << ServerEndpointTier::direct;
    }
    void classifiesEndpoints() {
        QFETCH(QString, url);
        QFETCH(ServerEndpointTier, tier);
        QCOMPARE(classifyServerEndpoint(url), tier);
    }

    // ---- choice -----------------------------------------------------------------------

    void betterTierAnsweringWithinTheGraceWins() {
        // The relay is healthy after 100 ms and the LAN server after 300 ms. The choice must hold
        // back the relay for the 200 ms between them, although it is listed first and answers
        // first.
        lan.route("GET", "/healthz", HttpResponse::json(QJsonObject{{"status", "ok"}}).withDelay(300));
        relay.route("GET", "/healthz", HttpResponse::json(QJsonObject{{"status", "ok"}}).withDelay(100));
        QCOMPARE(select({relayUrl(), lanUrl()}), std::optional<QString>(lanUrl()));
    }

    void worseTierWinsAfterTheGraceWhileABetterOneHangs() {
        std::optional<HttpResponder> held;
        lan.routeDeferred("GET", "/healthz", [&held](const RecordedRequest &, HttpResponder responder) {
            held = responder;
        });
        // Longer limits, so that the LAN check is still pending when the grace runs out. If it
        // timed out first, the direct address would win for another reason.
        validator = std::make_shared<HttpServerConnectionValidator>(4000ms, 5000ms);
        QCOMPARE(select({lanUrl(), directUrl()}), std::optional<QString>(directUrl()));
        // Chosen while the LAN check was still open (well before its 5 s limit).
        QVERIFY(held && held->isConnected());
        // Answers the request left open, so that the abandoned check can end.
        held->reply(HttpResponse::json(QJsonObject{{"status", "ok"}}));
        // The member is shared by all tests, so the short limits are put back for those that
        // follow.
        validator = std::make_shared<HttpServerConnectionValidator>(1000ms, 1000ms);
    }

    void worseTierWinsAtOnceWhenNothingBetterIsPending() {
        // The LAN server answers at once but is not healthy, which leaves no better tier to wait
        // for. The relay is still pending after 200 ms, yet being a worse tier it must not hold up
        // the direct address.
        lan.route("GET", "/healthz", HttpResponse::json(QJsonObject{{"status", "starting"}}));
        relay.route("GET", "/healthz", HttpResponse::json(QJsonObject{{"status", "ok"}}).withDelay(200));
        QCOMPARE(select({lanUrl(), directUrl(), relayUrl()}), std::optional<QString>(directUrl()));
    }

    void firstHealthyAnswerWinsWithinATier() {
        // Both addresses are plain HTTP on the same tier, so neither is preferred and the one that
        // answers 300 ms earlier is taken.
        lan.route("GET", "/healthz", HttpResponse::json(QJsonObject{{"status", "ok"}}).withDelay(300));
        const QString second = lan2.baseUrl().toString();
        QCOMPARE(select({lanUrl(), second}), std::optional<QString>(second));
    }

    void duplicatesAreProbedOnce() {
        QCOMPARE(select({lanUrl(), lanUrl()}), std::optional<QString>(lanUrl()));
        // The same URL listed twice causes a single request.
        QCOMPARE(lan.requestCount("/healthz"), 1);
    }

    void noHealthyCandidateAnswersNone() {
        lan.route("GET", "/healthz", HttpResponse::error(503, QStringLiteral("down")));
        direct.route("GET", "/healthz", HttpResponse::text(QStringLiteral("invalid token")));
        QCOMPARE(select({lanUrl(), directUrl()}), std::nullopt);
        // An empty candidate list is allowed and gives the same result as no healthy server.
        QCOMPARE(select({}), std::nullopt);
        // One request for each of the two unhealthy servers: neither is asked again, and the empty
        // list asks nobody.
        QCOMPARE(lan.requestCount() + direct.requestCount(), 2);
    }

    void httpsWinsWithinATier_data() {
        // Each address: delay in ms, then healthy (+) or not (-); "" = not a candidate.
        QTest::addColumn<QString>("lanHttp");
        QTest::addColumn<QString>("lanHttps");
        QTest::addColumn<QString>("directHttps");
        QTest::addColumn<QString>("chosen");
        // The plain address is healthy at 0 ms and https at 300 ms. Together with the 2000 ms row
        // this puts the grace somewhere between the two, so delays near either end would make the
        // rows unreliable.
        QTest::newRow("https answers within the grace") << "0+" << "300+" << "" << "lanHttps";
        QTest::newRow("https answers first") << "200+" << "0+" << "" << "lanHttps";
        // The failure at 100 ms ends the wait: the plain address already answered and is taken.
        QTest::newRow("https fails") << "0+" << "100-" << "" << "lanHttp";
        QTest::newRow("https too slow for the grace") << "0+" << "2000+" << "" << "lanHttp";
        // Tier comes before scheme: the plain LAN address wins although the direct https one
        // answered 200 ms earlier.
        QTest::newRow("a better tier beats https") << "200+" << "" << "0+" << "lanHttp";
    }
    void httpsWinsWithinATier() {
        QFETCH(QString, lanHttp);
        QFETCH(QString, lanHttps);
        QFETCH(QString, directHttps);
        QFETCH(QString, chosen);
        // Nothing is sent to these addresses, but their hosts matter: the private one is classed
        // as LAN and the other as direct.
        const QHash<QString, QString> urls{{"lanHttp", "http://192.168.1.5:5666/app/moravine"},
                                           {"lanHttps", "https://192.168.1.5:5667/app/moravine"},
                                           {"directHttps", "https://203.0.113.9:5667/app/moravine"}};
        auto scripted = std::make_shared<ScriptedValidator>();
        QStringList candidates;
        const auto add = [&](const QString &name, const QString &answer) {
            // An empty cell leaves the address out of the candidates altogether, which is
            // different from one that fails.
            if (answer.isEmpty()) return;
            candidates << urls.value(name);
            // The last character is the verdict and the rest the delay: "300+" becomes 300 ms and
            // healthy, "100-" becomes 100 ms and failing.
            scripted->answers.insert(urls.value(name), {answer.chopped(1).toInt(), answer.endsWith('+')});
        };
        // The plain address is listed first: order alone must not decide.
        add("lanHttp", lanHttp);
        add("lanHttps", lanHttps);
        add("directHttps", directHttps);
        QCOMPARE(awaitTask(selectHealthyServerUrl(scripted, candidates, std::nullopt)),
                 std::optional<QString>(urls.value(chosen)));
        // Every candidate is probed once, including those that lose.
        QCOMPARE(scripted->asked.size(), candidates.size());
    }

    void relayProbeCarriesTheTokenAndOthersDoNot() {
        QCOMPARE(select({lanUrl(), relayUrl()}, QStringLiteral("T9")), std::optional<QString>(lanUrl()));
        // The LAN address may be chosen before the relay has recorded its request, so this waits
        // for it instead of checking at once.
        QTRY_COMPARE(relay.requestCount("/healthz"), 1);
        QCOMPARE(relay.lastRequest("/healthz").header("X-Fnos-Token"), QByteArray("T9"));
        // Looks for the headers themselves, so even an empty one sent to the LAN server would be
        // noticed.
        QVERIFY(!lan.lastRequest("/healthz").hasHeader("X-Fnos-Token"));
        QVERIFY(!lan.lastRequest("/healthz").hasHeader("Cookie"));
    }
};

MORAVINE_TEST_CORE_MAIN(ServerHealthCheckTest)
#include "tst_server_health_check.moc"
