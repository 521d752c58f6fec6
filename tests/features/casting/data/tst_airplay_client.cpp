// The AirPlay client against the fake server's AirPlay proxy: the list and
// status readers with their fallbacks, the command bodies and the errors of
// refused commands.

#include "core/network/http_client.h"
#include "l10n/app_localizations.h"
#include "features/casting/data/airplay_client.h"
#include "support/await_task.h"
#include "support/fake_cast_routes.h"
#include "support/fake_moravine_server.h"
#include "support/test_env.h"

#include <QTcpServer>
#include <QtTest>

using namespace moravine;
using moravine::test::FakeAirPlayProxy;
using moravine::test::FakeMoravineServer;
using moravine::test::HttpResponse;

// addColumn() and QFETCH() carry each cell in a QVariant by its meta type. The declarations stand
// before the class because the data functions in it use these types as columns.
Q_DECLARE_METATYPE(moravine::test::HttpResponse)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

Track track(const QString &id, const QString &title) { return Track(id, title); }

// Port 0 lets the system choose a free port. The number is read while the server still holds it,
// and the server closes on return, so a connection to that port is then refused.
quint16 closedTcpPort() {
    QTcpServer server;
    server.listen(QHostAddress(QHostAddress::LocalHost), 0);
    return server.serverPort();
}

}  // namespace

// Each test gets its own server, proxy and client. It puts an answer into the proxy's state,
// awaits one client call, and then checks the value returned, the exception thrown or the request
// the server recorded.
class AirPlayClientTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeMoravineServer> _server;
    // Built on the server and declared after it, so it is also destroyed before it.
    std::unique_ptr<FakeAirPlayProxy> _proxy;
    std::shared_ptr<AirPlayClient> _client;

    // Sets nothing but the base URL and leaves the other options at their defaults. The same
    // helper points a client at the fake server or at a closed port.
    std::shared_ptr<HttpClient> httpFor(const QString &baseUrl) {
        HttpClientOptions options;
        options.baseUrl = baseUrl;
        return std::make_shared<HttpClient>(options);
    }

private slots:
    // Its messages are checked in the Chinese catalogue.
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("zh")); }

    // The order matters: the server has to listen before baseUrl() can name its port, and the
    // proxy needs the server it is built on.
    void init() {
        _server = std::make_unique<FakeMoravineServer>();
        QVERIFY(_server->listen());
        _proxy = std::make_unique<FakeAirPlayProxy>(*_server);
        _client = std::make_shared<AirPlayClient>(httpFor(_server->baseUrl().toString()));
    }

    // The reverse of init(): the client goes first, then the proxy, then the server that the proxy
    // was built on.
    void cleanup() {
        _client.reset();
        _proxy.reset();
        _server.reset();
    }

    // Each row pairs an answer of the device endpoint with the ids that must be left of it, in the
    // order of the answer. Failures are rows too, since the list reader turns them into an empty
    // list and does not throw.
    void deviceListShapes_data() {
        QTest::addColumn<HttpResponse>("answer");
        QTest::addColumn<QStringList>("ids");
        const QJsonObject a{{"id", "a"}, {"name", "Kitchen"}};
        const QJsonObject b{{"id", "b"}, {"name", "Den"}};
        QTest::newRow("object with a list") << HttpResponse::json(QJsonObject{{"devices", QJsonArray{a, b}}})
                                            << QStringList{"a", "b"};
        // An entry that is not an object is dropped without losing its neighbours: a, 7, b gives a
        // and b.
        QTest::newRow("bare list, a number among them")
            << HttpResponse::json(QJsonArray{a, 7, b}) << QStringList{"a", "b"};
        // A text under "devices" is not split at the comma; it counts as no list at all.
        QTest::newRow("devices as text") << HttpResponse::json(QJsonObject{{"devices", "a,b"}}) << QStringList{};
        // An empty id and a missing id both drop the record, even when it has a name. Of the three
        // records b alone is left.
        QTest::newRow("records without an id")
            << HttpResponse::json(QJsonObject{{"devices", QJsonArray{QJsonObject{{"id", ""}, {"name", "x"}},
                                                                     QJsonObject{{"name", "y"}}, b}}})
            << QStringList{"b"};
        QTest::newRow("not JSON") << HttpResponse::text(QStringLiteral("<html>")) << QStringList{};
        QTest::newRow("503") << HttpResponse::error(503, QStringLiteral("bridge down")) << QStringList{};
        // The list reader swallows a 401 like any other refusal, while getStatus() throws for it
        // (see anUnauthorisedStatusReadFails).
        QTest::newRow("401") << HttpResponse::error(401, QStringLiteral("unauthorized")) << QStringList{};
        QTest::newRow("404: no proxy") << HttpResponse::error(404, QStringLiteral("not found")) << QStringList{};
    }

    void deviceListShapes() {
        QFETCH(HttpResponse, answer);
        QFETCH(QStringList, ids);
        _proxy->state().devicesResponse = answer;
        const QList<AirPlayDevice> devices = test::awaitTask(_client->getDevices());
        QStringList got;
        // Collecting the ids into one list lets a single comparison check their number, order and
        // values.
        for (const AirPlayDevice &device : devices) got << device.id;
        QCOMPARE(got, ids);
    }

    // The targets are compared whole, so a stray query on the plain call would fail. lastRequest()
    // is read after each call because the next call replaces it.
    void deviceListAsksForARescanOnlyWhenTold() {
        _proxy->addReceiver(QStringLiteral("kitchen"), QStringLiteral("Kitchen"));
        QCOMPARE(test::awaitTask(_client->getDevices()).size(), 1);
        QCOMPARE(_server->lastRequest().target, QByteArray("/api/v1/airplay/devices"));
        QCOMPARE(_proxy->state().refreshes, 0);
        const QList<AirPlayDevice> devices = test::awaitTask(_client->getDevices(true));
        QCOMPARE(_server->lastRequest().target, QByteArray("/api/v1/airplay/devices?refresh=1"));
        // The counter goes from 0 to 1, which shows that the proxy understood refresh=1 as a
        // request to rescan.
        QCOMPARE(_proxy->state().refreshes, 1);
        QCOMPARE(devices.first().name, QStringLiteral("Kitchen"));
        QVERIFY(devices.first().isAirPlay2());
    }

    // A refused connection brings no HTTP answer at all, and it must still end as an empty list
    // and not as an exception.
    void aServerThatCannotBeReachedListsNothing() {
        const AirPlayClient client(httpFor(QStringLiteral("http://127.0.0.1:%1").arg(closedTcpPort())));
        QVERIFY(test::awaitTask(client.getDevices()).isEmpty());
    }

    // The expected targets are the raw bytes of the request line, so they fix the encoding as
    // well: a blank becomes %20 and not a plus sign, and a slash becomes %2F.
    void statusQuery_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("target");
        // Without an id the parameter is left out altogether and is not sent as "device_id=".
        QTest::newRow("empty id: no query") << QString() << QByteArray("/api/v1/airplay/status");
        QTest::newRow("plain id") << QStringLiteral("abc") << QByteArray("/api/v1/airplay/status?device_id=abc");
        QTest::newRow("blank and slash encoded")
            << QStringLiteral("Living Room/2") << QByteArray("/api/v1/airplay/status?device_id=Living%20Room%2F2");
    }

    void statusQuery() {
        QFETCH(QString, id);
        QFETCH(QByteArray, target);
        test::awaitTask(_client->getStatus(id));
        QCOMPARE(_server->lastRequest().target, target);
        // Reading the value back decoded closes the circle: Living%20Room%2F2 must give "Living
        // Room/2" again. For the row without a query, the missing parameter compares equal to the
        // empty id.
        QCOMPARE(_server->lastRequest().queryValue(QStringLiteral("device_id")), id);
    }

    // The columns after the answer are state, duration, position and volume. A number that is
    // missing or unreadable becomes 0. An answer without a usable state reads as "stopped", while
    // the refused requests listed here read as "offline".
    void statusReading_data() {
        QTest::addColumn<HttpResponse>("answer");
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("durationMs");
        QTest::addColumn<int>("positionMs");
        QTest::addColumn<int>("volume");
        // Fractions are cut off, not rounded: 215900.7 gives 215900, where rounding would give
        // 215901.
        QTest::newRow("numbers") << HttpResponse::json(QJsonObject{{"state", "playing"}, {"duration_ms", 215900.7},
                                                                   {"position_ms", 1000}, {"volume", 35}})
                                 << "playing" << 215900 << 1000 << 35;
        // Numbers sent as text are parsed, so "215000" gives 215000. The position is missing here
        // and becomes 0.
        QTest::newRow("digits as text")
            << HttpResponse::json(QJsonObject{{"state", "paused"}, {"duration_ms", "215000"}, {"volume", "60"}})
            << "paused" << 215000 << 0 << 60;
        // A clock text is not a number. "3:35" gives 0, neither 3 nor the 215000 ms it would mean
        // as a time.
        QTest::newRow("clock text") << HttpResponse::json(QJsonObject{{"state", "buffering"}, {"duration_ms", "3:35"}})
                                    << "buffering" << 0 << 0 << 0;
        // A numeric state is turned into its text "3". For the times, true does not count as 1 and
        // a list is not searched for a number, so both give 0.
        QTest::newRow("other types") << HttpResponse::json(QJsonObject{{"state", 3}, {"duration_ms", true},
                                                                       {"position_ms", QJsonArray{1}}})
                                     << "3" << 0 << 0 << 0;
        // A missing state does not throw away the rest: the volume of 20 is still read.
        QTest::newRow("no state") << HttpResponse::json(QJsonObject{{"volume", 20}}) << "stopped" << 0 << 0 << 20;
        // A status wrapped in a list is not unwrapped; its "playing" must not show.
        QTest::newRow("a list") << HttpResponse::json(QJsonArray{QJsonObject{{"state", "playing"}}}) << "stopped" << 0
                                << 0 << 0;
        QTest::newRow("not JSON") << HttpResponse::text(QStringLiteral("ok")) << "stopped" << 0 << 0 << 0;
        QTest::newRow("503") << HttpResponse::error(503, QStringLiteral("bridge down")) << "offline" << 0 << 0 << 0;
        QTest::newRow("404") << HttpResponse::error(404, QStringLiteral("no proxy")) << "offline" << 0 << 0 << 0;
        QTest::newRow("403") << HttpResponse::error(403, QStringLiteral("no")) << "offline" << 0 << 0 << 0;
    }

    void statusReading() {
        QFETCH(HttpResponse, answer);
        QFETCH(QString, state);
        QFETCH(int, durationMs);
        QFETCH(int, positionMs);
        QFETCH(int, volume);
        _proxy->state().statusResponse = answer;
        const AirPlayPlaybackStatus status = test::awaitTask(_client->getStatus(QStringLiteral("x")));
        QCOMPARE(status.state, state);
        QCOMPARE(status.durationMs, durationMs);
        QCOMPARE(status.positionMs, positionMs);
        QCOMPARE(status.volume, volume);
    }

    // Reads the text fields, then the flags derived from the state. A numeric track_id of 42
    // arrives as the text "42".
    void statusTextsAndDerivedFlags() {
        _proxy->state().statusResponse = HttpResponse::json(
            QJsonObject{{"state", "error"}, {"device_id", "k"}, {"device_name", "Kitchen"}, {"track_id", 42},
                        {"title", "Song"}, {"artist", "Band"}, {"album", "LP"}, {"error", "decoder failed"},
                        {"active", true}});
        const AirPlayPlaybackStatus status = test::awaitTask(_client->getStatus(QStringLiteral("k")));
        QCOMPARE(status.deviceName, std::optional<QString>(QStringLiteral("Kitchen")));
        QCOMPARE(status.trackId, std::optional<QString>(QStringLiteral("42")));
        QCOMPARE(status.error, std::optional<QString>(QStringLiteral("decoder failed")));
        // The state "error" counts as stopped although the same answer says "active": true, so the
        // flag follows the state text.
        QVERIFY(status.isStopped());
        QVERIFY(!status.isPlaying());
        QVERIFY(!AirPlayPlaybackStatus{QStringLiteral("Playing")}.isPlaying());  // states are compared exactly
        QVERIFY(AirPlayPlaybackStatus{QStringLiteral("buffering")}.isPlaying());
        // The two must stay different: "offline" stands for a request that failed, "stopped" for
        // an answer that named no state.
        QVERIFY(AirPlayPlaybackStatus::offline() != AirPlayPlaybackStatus::stopped());
    }

    // A 401 is kept apart from the 403, 404 and 503 of statusReading, which give "offline". It
    // reaches the caller as an HttpFailure with its response, so the caller can tell a rejected
    // login from a missing proxy.
    void anUnauthorisedStatusReadFails() {
        _proxy->state().statusResponse = HttpResponse::error(401, QStringLiteral("token expired"));
        try {
            test::awaitTask(_client->getStatus(QStringLiteral("x")));
            QFAIL("a 401 gave a status");
        } catch (const HttpFailure &failure) {
            // Checked first, since the next line reads the status code through it.
            QVERIFY(failure.response());
            QCOMPARE(failure.response()->statusCode, 401);
        }
    }

    void anUnreachableServerIsOffline() {
        const AirPlayClient client(httpFor(QStringLiteral("http://127.0.0.1:%1").arg(closedTcpPort())));
        QCOMPARE(test::awaitTask(client.getStatus(QStringLiteral("x"))).state, QStringLiteral("offline"));
    }

    // The expected bodies are compared byte for byte, so the order of the keys counts. QJsonObject
    // sorts its keys and would put "album" first, so a body written through it would not pass.
    void playBodyKeepsItsKeysInOrder_data() {
        QTest::addColumn<std::optional<QString>>("artist");
        QTest::addColumn<std::optional<QString>>("album");
        QTest::addColumn<std::optional<int>>("seconds");
        QTest::addColumn<int>("volume");
        QTest::addColumn<QByteArray>("body");
        // The length is converted from seconds to milliseconds, 215 to 215000. The quotes in the
        // artist are escaped, while the slash in "t/1" is sent as it is.
        QTest::newRow("everything") << std::optional<QString>("Band \"B\"") << std::optional<QString>("LP")
                                    << std::optional<int>(215) << 60
                                    << QByteArray("{\"device_id\":\"k 1\",\"track_id\":\"t/1\",\"title\":\"Song\","
                                                  "\"artist\":\"Band \\\"B\\\"\",\"album\":\"LP\",\"duration_ms\":215000,"
                                                  "\"start_position_ms\":0,\"volume\":60}");
        // A missing album or length leaves its key out and is not sent as null. The volume of 120
        // is lowered to 100.
        QTest::newRow("no album, no length, loud")
            << std::optional<QString>("Band") << std::optional<QString>() << std::optional<int>() << 120
            << QByteArray("{\"device_id\":\"k 1\",\"track_id\":\"t/1\",\"title\":\"Song\",\"artist\":\"Band\","
                          "\"start_position_ms\":0,\"volume\":100}");
        // A volume of -5 is raised to 0. start_position_ms is no optional key: it is sent as 0 in
        // each row.
        QTest::newRow("nothing optional, negative volume")
            << std::optional<QString>() << std::optional<QString>() << std::optional<int>() << -5
            << QByteArray("{\"device_id\":\"k 1\",\"track_id\":\"t/1\",\"title\":\"Song\",\"start_position_ms\":0,"
                          "\"volume\":0}");
    }

    void playBodyKeepsItsKeysInOrder() {
        QFETCH(std::optional<QString>, artist);
        QFETCH(std::optional<QString>, album);
        QFETCH(std::optional<int>, seconds);
        QFETCH(int, volume);
        QFETCH(QByteArray, body);
        // The receiver must be known to the proxy, because the last check reads its state after
        // the play command.
        _proxy->addReceiver(QStringLiteral("k 1"), QStringLiteral("Kitchen"));
        Track song = track(QStringLiteral("t/1"), QStringLiteral("Song"));
        song.artist = artist;
        song.album = album;
        song.durationSeconds = seconds;
        test::awaitTask(_client->playTrack(QStringLiteral("k 1"), song, volume));
        const auto request = _server->lastRequest(QStringLiteral("/api/v1/airplay/play"));
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.body, body);
        QVERIFY(request.header("Content-Type").startsWith("application/json"));
        QCOMPARE(_proxy->receiver(QStringLiteral("k 1")).state, QStringLiteral("playing"));
    }

    // Stop, pause, resume and seek share the control path and differ in "action". Volume has a
    // path of its own and sends no action.
    void commandBodies_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("stop") << "stop" << "/api/v1/airplay/control" << QByteArray("{\"device_id\":\"k\",\"action\":\"stop\"}");
        QTest::newRow("pause") << "pause" << "/api/v1/airplay/control"
                               << QByteArray("{\"device_id\":\"k\",\"action\":\"pause\"}");
        QTest::newRow("resume") << "resume" << "/api/v1/airplay/control"
                                << QByteArray("{\"device_id\":\"k\",\"action\":\"resume\"}");
        QTest::newRow("seek") << "seek" << "/api/v1/airplay/control"
                              << QByteArray("{\"device_id\":\"k\",\"action\":\"seek\",\"position_ms\":61500}");
        // The row seeks to -300 ms, and the client sends 0.
        QTest::newRow("seek before the start") << "seek-negative" << "/api/v1/airplay/control"
                                               << QByteArray("{\"device_id\":\"k\",\"action\":\"seek\",\"position_ms\":0}");
        // The row asks for 130, and the client sends 100.
        QTest::newRow("volume") << "volume" << "/api/v1/airplay/volume"
                                << QByteArray("{\"device_id\":\"k\",\"volume\":100}");
    }

    // One of the comparisons below matches each row. A command name that matched none would send
    // nothing and fail at the request count of 1.
    void commandBodies() {
        QFETCH(QString, command);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        _proxy->addReceiver(QStringLiteral("k"), QStringLiteral("Kitchen"));
        const QString id = QStringLiteral("k");
        if (command == QLatin1String("stop")) test::awaitTask(_client->stop(id));
        if (command == QLatin1String("pause")) test::awaitTask(_client->pause(id));
        if (command == QLatin1String("resume")) test::awaitTask(_client->resume(id));
        if (command == QLatin1String("seek")) test::awaitTask(_client->seek(id, 61500));
        if (command == QLatin1String("seek-negative")) test::awaitTask(_client->seek(id, -300));
        if (command == QLatin1String("volume")) test::awaitTask(_client->setVolume(id, 130));
        QCOMPARE(_server->requestCount(path), 1);
        QCOMPARE(_server->lastRequest(path).body, body);
    }

    // The message is looked for in steps: "error" if it is not blank, then "message", then the
    // command's own text from the Chinese catalogue. The HTTP status is kept in each case.
    void refusedCommands_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<HttpResponse>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("status");
        const auto body = [](const QJsonObject &object, int status) { return HttpResponse::json(object, status); };
        QTest::newRow("502 with an error text")
            << "pause" << body({{"error", "receiver unreachable"}}, 502) << "receiver unreachable" << 502;
        // Blanks alone count as no text, so the pause command's own message is used.
        QTest::newRow("502 with a blank error text") << "pause" << body({{"error", "  "}}, 502) << "暂停失败" << 502;
        QTest::newRow("message when no error") << "play" << body({{"message", "busy"}}, 409) << "busy" << 409;
        QTest::newRow("null error: the message") << "stop" << body({{"error", QJsonValue::Null}, {"message", "gone"}}, 410)
                                                 << "gone" << 410;
        // The test for blank does not trim what is passed on: " x " keeps its blanks.
        QTest::newRow("error not blank wins over message")
            << "resume" << body({{"error", " x "}, {"message", "m"}}, 500) << " x " << 500;
        QTest::newRow("numeric error") << "volume" << body({{"error", 17}}, 400) << "17" << 400;
        QTest::newRow("not an object") << "seek" << HttpResponse::json(QJsonArray{"no"}, 400) << "跳转失败" << 400;
        QTest::newRow("empty 503") << "play" << HttpResponse::empty(503) << "投送失败" << 503;
        // For a command, even a 401 becomes an AirPlayException, unlike in getStatus(), where the
        // HttpFailure comes through.
        QTest::newRow("401") << "resume" << HttpResponse::error(401, QString()) << "恢复播放失败" << 401;
        QTest::newRow("stop fallback") << "stop" << HttpResponse::empty(500) << "停止失败" << 500;
        QTest::newRow("volume fallback") << "volume" << HttpResponse::empty(500) << "音量调节失败" << 500;
    }

    void refusedCommands() {
        QFETCH(QString, command);
        QFETCH(HttpResponse, answer);
        QFETCH(QString, message);
        QFETCH(int, status);
        _proxy->addReceiver(QStringLiteral("k"), QStringLiteral("Kitchen"));
        // The proxy looks failures up by command name, so the names in the column have to be the
        // ones it uses.
        _proxy->state().commandFailures.insert(command, answer);
        const QString id = QStringLiteral("k");
        try {
            if (command == QLatin1String("play")) test::awaitTask(_client->playTrack(id, track("1", "Song"), 50));
            if (command == QLatin1String("pause")) test::awaitTask(_client->pause(id));
            if (command == QLatin1String("resume")) test::awaitTask(_client->resume(id));
            if (command == QLatin1String("stop")) test::awaitTask(_client->stop(id));
            if (command == QLatin1String("seek")) test::awaitTask(_client->seek(id, 10));
            if (command == QLatin1String("volume")) test::awaitTask(_client->setVolume(id, 10));
            QFAIL("the refused command succeeded");
        } catch (const AirPlayException &e) {
            QCOMPARE(e.message(), message);
            QCOMPARE(e.status(), std::optional<int>(status));
            // The text form names both parts, for example "AirPlayException: busy (status: 409)".
            QCOMPARE(e.toString(), QStringLiteral("AirPlayException: %1 (status: %2)").arg(message).arg(status));
        }
    }

    // Without an HTTP answer there is no status to give: status() is empty and the text form says
    // "null" in its place. The message is not fixed here, it just may not be blank.
    void aCommandThatReachesNobodyHasNoStatus() {
        const AirPlayClient client(httpFor(QStringLiteral("http://127.0.0.1:%1").arg(closedTcpPort())));
        try {
            test::awaitTask(client.pause(QStringLiteral("k")));
            QFAIL("a command to nobody succeeded");
        } catch (const AirPlayException &e) {
            QCOMPARE(e.status(), std::nullopt);
            QVERIFY(!e.message().trimmed().isEmpty());
            QVERIFY2(e.toString().endsWith(QStringLiteral(" (status: null)")), qPrintable(e.toString()));
        }
    }

    void aRedirectIsAcceptance() {
        // Below 400 the proxy took the command; the redirect is not followed for a POST.
        _proxy->state().commandFailures.insert(QStringLiteral("stop"), HttpResponse::redirect(QStringLiteral("/x"), 303));
        test::awaitTask(_client->stop(QStringLiteral("k")));
        // The client took the 303 as success without going to its target. Had stop() thrown, the
        // test would have ended before this check.
        QCOMPARE(_server->requestCount(QStringLiteral("/x")), 0);
    }
};

// The isolated environment is set up before the application object exists, and the application
// before the tests, since the sockets need its event loop.
int main(int argc, char *argv[]) {
    ::moravine::test::prepareIsolatedEnvironment();
    QCoreApplication app(argc, argv);
    AirPlayClientTest tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_airplay_client.moc"
