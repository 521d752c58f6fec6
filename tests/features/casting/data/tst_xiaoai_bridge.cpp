// The XiaoAi bridge client in both of its modes: through the server's proxy
// (the fake server) and directly (a fake bridge on a port of its own), with
// the headers, bodies, reply forms and failures of each request.

#include "core/network/http_client.h"
#include "l10n/app_localizations.h"
#include "features/casting/data/xiaoai_bridge_api.h"
#include "support/await_task.h"
#include "support/fake_remote_output_routes.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace moravine;
using moravine::test::FakeMoravineServer;
using moravine::test::FakeXiaoAiBridge;
using moravine::test::HttpResponse;

namespace {

// The artist is fixed, so expected bodies can spell it out. Without `seconds` the track has no
// duration, and a queue body then has no duration_ms for it.
Track track(const QString &id, const QString &title, std::optional<int> seconds = std::nullopt) {
    Track t(id, title);
    t.artist = QStringLiteral("Artist");
    t.durationSeconds = seconds;
    return t;
}

}  // namespace

// Each test picks a mode with a bool and reaches the matching pair through serverOf() and
// routesOf(): _server with _proxied, or _bridge with _direct. A client from api() sends to one of
// the two, and the tests read back what that server recorded. Both servers run in both modes, so a
// request that took the wrong way can be seen too.
class XiaoAiBridgeTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeMoravineServer> _server;  // the music server, with its XiaoAi proxy
    std::unique_ptr<FakeMoravineServer> _bridge;  // the bridge itself
    // The proxy's routes, registered on _server.
    std::unique_ptr<FakeXiaoAiBridge> _proxied;
    // The bridge's own routes, registered on _bridge. Each route object is built on a server by
    // reference, which sets the order in init() and cleanup().
    std::unique_ptr<FakeXiaoAiBridge> _direct;

    // The client's base address is the music server even when the bridge is used directly. A
    // direct request that wrongly fell back to it would therefore show up in _server's record.
    std::shared_ptr<HttpClient> shared() const {
        HttpClientOptions options;
        options.baseUrl = _server->baseUrl().toString();
        return std::make_shared<HttpClient>(options);
    }
    // The untidy values are deliberate test input. The default token has blanks around it and must
    // arrive as "tok"; the direct address has two leading blanks and a trailing "//", and requests
    // must still hit the fake's exact paths. In proxy mode the address stays empty, because the
    // shared client already knows the server.
    XiaoAiConfig config(bool proxy, const QString &token = QStringLiteral(" tok ")) const {
        XiaoAiConfig c;
        c.useServerProxy = proxy;
        c.token = token;
        c.baseUrl = proxy ? QString() : QStringLiteral("  ") + _bridge->baseUrl().toString() + QStringLiteral("//");
        return c;
    }
    XiaoAiBridgeApi api(bool proxy, const QString &token = QStringLiteral(" tok ")) const {
        return XiaoAiBridgeApi(config(proxy, token), shared());
    }
    FakeMoravineServer &serverOf(bool proxy) { return proxy ? *_server : *_bridge; }
    FakeXiaoAiBridge &routesOf(bool proxy) { return proxy ? *_proxied : *_direct; }
    // Reads the newest request to the named route, so it must be called right after the request it
    // is meant to check. At least one request must have been recorded, because last() needs an
    // element.
    QJsonObject lastBody(bool proxy, const QString &name) {
        return serverOf(proxy).requestsTo(routesOf(proxy).path(name)).last().jsonObject();
    }

private slots:
    // The bridge's messages are checked in the Chinese catalogue.
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("zh")); }
    // Qt Test runs this before each test function and again for each data row, so every row starts
    // with empty request records. Counts such as "exactly one request" depend on that. The servers
    // listen first, since their addresses are needed as soon as a client is configured.
    void init() {
        _server = std::make_unique<FakeMoravineServer>();
        _bridge = std::make_unique<FakeMoravineServer>();
        QVERIFY(_server->listen());
        QVERIFY(_bridge->listen());
        _proxied = std::make_unique<FakeXiaoAiBridge>(*_server, FakeXiaoAiBridge::Mode::proxy);
        _direct = std::make_unique<FakeXiaoAiBridge>(*_bridge, FakeXiaoAiBridge::Mode::direct);
    }
    // Runs in the reverse order of init(): the route objects go before the servers they were built
    // on.
    void cleanup() {
        _proxied.reset();
        _direct.reset();
        _server.reset();
        _bridge.reset();
    }

    // The proxy gets the token in x-bridge-token alone; the bridge itself gets it there and as a
    // Bearer token. A token of blanks counts as none and leaves both out.
    void bothModesSendTheirHeaders_data() {
        QTest::addColumn<bool>("proxy");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QByteArray>("bridgeToken");
        QTest::addColumn<QByteArray>("authorization");
        QTest::newRow("proxy with a token") << true << " tok " << QByteArray("tok") << QByteArray();
        QTest::newRow("direct with a token") << false << " tok " << QByteArray("tok") << QByteArray("Bearer tok");
        QTest::newRow("direct with a blank token") << false << "  " << QByteArray() << QByteArray();
    }
    void bothModesSendTheirHeaders() {
        QFETCH(bool, proxy);
        QFETCH(QString, token);
        QFETCH(QByteArray, bridgeToken);
        QFETCH(QByteArray, authorization);
        const XiaoAiBridgeApi client = api(proxy, token);
        test::awaitTask(client.control(XiaoAiControlAction::pause));
        test::awaitTask(client.getStatus());
        for (const QString &name : {QStringLiteral("control"), QStringLiteral("status")}) {
            const auto requests = serverOf(proxy).requestsTo(routesOf(proxy).path(name));
            QCOMPARE(requests.size(), 1);
            const auto &request = requests.first();
            QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
            // header() compares as empty for a missing header, so the value alone could not tell a
            // header left out from one sent empty. This check does.
            QCOMPARE(request.hasHeader("x-bridge-token"), !bridgeToken.isEmpty());
            QCOMPARE(request.header("x-bridge-token"), bridgeToken);
            QCOMPARE(request.header("Authorization"), authorization);
        }
        // The other way is never taken.
        QVERIFY(serverOf(!proxy).requests().isEmpty());
        // No speaker was given, so the body has no device_id key at all, not a null or empty one.
        QCOMPARE(lastBody(proxy, QStringLiteral("control")), (QJsonObject{{"action", "pause"}}));
    }

    void bodiesOfThePlayRequests_data() {
        QTest::addColumn<bool>("proxy");
        QTest::newRow("proxy") << true;
        QTest::newRow("direct") << false;
    }
    void bodiesOfThePlayRequests() {
        QFETCH(bool, proxy);
        const XiaoAiBridgeApi client = api(proxy);
        // The 200 seconds do not appear in the expected body: a single track goes out with id,
        // title and artist. Durations are sent in queues.
        test::awaitTask(client.playTrack(QStringLiteral("spk-1"), track("t1", "One", 200)));
        QCOMPARE(lastBody(proxy, QStringLiteral("play")),
                 (QJsonObject{{"device_id", "spk-1"},
                              {"track", QJsonObject{{"id", "t1"}, {"title", "One"}, {"artist", "Artist"}}}}));
        // An empty speaker id is treated like a missing one, and a keyword search sends no track
        // key.
        test::awaitTask(client.playTrack(QString(), std::nullopt, QStringLiteral("晴天")));
        QCOMPARE(lastBody(proxy, QStringLiteral("play")), (QJsonObject{{"keyword", "晴天"}}));
        // The first track's 61 seconds become 61000 ms; the second has no duration and so no key.
        // No track is removed here, so start index 2 goes out unchanged although the two tracks
        // have indexes 0 and 1.
        test::awaitTask(client.playQueue(std::nullopt, QStringLiteral("本地播放队列"), 2, {}, {track("a", "A", 61), track("b", "B")}));
        QCOMPARE(lastBody(proxy, QStringLiteral("queue")),
                 (QJsonObject{{"start_index", 2},
                              {"queue_name", "本地播放队列"},
                              {"tracks", QJsonArray{QJsonObject{{"id", "a"}, {"title", "A"}, {"artist", "Artist"}, {"duration_ms", 61000}},
                                                    QJsonObject{{"id", "b"}, {"title", "B"}, {"artist", "Artist"}}}}}));
        // Ids replace the track objects when a queue is given by id. A start of 0 is still sent,
        // while the missing queue name is left out.
        test::awaitTask(client.playQueue(QStringLiteral("spk-2"), std::nullopt, 0, {QStringLiteral("x"), QStringLiteral("y")}, {}));
        QCOMPARE(lastBody(proxy, QStringLiteral("queue")),
                 (QJsonObject{{"device_id", "spk-2"}, {"start_index", 0}, {"track_ids", QJsonArray{"x", "y"}}}));
        // Volumes are clamped to 0..100 before sending: 140 goes out as 100, and -3 below as 0.
        test::awaitTask(client.setVolume(std::nullopt, 140));
        QCOMPARE(lastBody(proxy, QStringLiteral("control")), (QJsonObject{{"action", "volume"}, {"volume", 100}}));
        test::awaitTask(client.setVolume(QStringLiteral("spk-1"), -3));
        QCOMPARE(lastBody(proxy, QStringLiteral("control")),
                 (QJsonObject{{"device_id", "spk-1"}, {"action", "volume"}, {"volume", 0}}));
        // The volume query names the speaker only when there is one.
        QCOMPARE(test::awaitTask(client.getVolume(QStringLiteral("a b"))), std::optional<int>(40));
        // The blank in "a b" must survive the trip through the URL's encoding and back.
        QCOMPARE(serverOf(proxy).requestsTo(routesOf(proxy).path(QStringLiteral("volume"))).last().queryValue("device_id"),
                 QStringLiteral("a b"));
        test::awaitTask(client.getVolume(QString()));
        QVERIFY(serverOf(proxy).requestsTo(routesOf(proxy).path(QStringLiteral("volume"))).last().query.isEmpty());
    }

    // A track on this computer never reaches the bridge: a single one is
    // refused before sending, a queue goes without it (the start moving
    // with what is left), a queue of such tracks only is refused.
    void tracksOnThisComputerStayHere() {
        const XiaoAiBridgeApi client = api(true);
        // The id holds a path with a recognisable name, so the loop at the end can search the
        // recorded bodies for traces of it.
        const Track privateFile = track("local:/home/alice/Private Diary.wav", "Diary");
        try {
            test::awaitTask(client.playTrack(std::nullopt, privateFile));
            QFAIL("a local track was sent");
        } catch (const XiaoAiBridgeException &e) {
            QCOMPARE(e.message(), QStringLiteral("这首歌只在本机，外放设备只能播放服务器上的歌曲。"));
        }
        // Start 3 points at "b". The local file and the audiobook chapter before it are both
        // dropped, so the start moves back by two to 1, which is again "b" in the shorter list.
        test::awaitTask(client.playQueue(std::nullopt, QStringLiteral("q"), 3,
                                         {}, {track("a", "A"), privateFile, track("audiobook:b1:0", "Ch"), track("b", "B")}));
        const QJsonObject body = lastBody(true, QStringLiteral("queue"));
        QCOMPARE(body.value("start_index").toInt(), 1);
        QCOMPARE(body.value("tracks").toArray().size(), 2);
        QCOMPARE(body.value("tracks").toArray().at(1).toObject().value("id").toString(), QStringLiteral("b"));
        // The same filter works on plain ids. Here the start points at the dropped id itself; one
        // id is left, so the start becomes 0 and stays inside the list.
        test::awaitTask(client.playQueue(std::nullopt, std::nullopt, 1, {QStringLiteral("7"), privateFile.id}, {}));
        QCOMPARE(lastBody(true, QStringLiteral("queue")).value("track_ids").toArray(), QJsonArray{"7"});
        QCOMPARE(lastBody(true, QStringLiteral("queue")).value("start_index").toInt(), 0);
        try {
            test::awaitTask(client.playQueue(std::nullopt, std::nullopt, 0, {}, {privateFile}));
            QFAIL("a queue of local tracks was sent");
        } catch (const XiaoAiBridgeException &) {
        }
        // This covers the two queues that were accepted as well, where the file had to be removed
        // and not merely refused.
        for (const test::RecordedRequest &r : _server->requests())
            QVERIFY2(!r.body.contains("local:") && !r.body.contains("Private"), r.body.constData());
    }

    void requestsThatNeedSomethingToPlayFailBeforeSending() {
        const XiaoAiBridgeApi client = api(true);
        try {
            // An empty keyword counts as no keyword, so with no track either there is nothing to
            // play.
            test::awaitTask(client.playTrack(std::nullopt, std::nullopt, QString()));
            QFAIL("sent nothing to play");
        } catch (const XiaoAiBridgeException &e) {
            QCOMPARE(e.message(), QStringLiteral("必须指定曲目或搜索关键词"));
        }
        try {
            test::awaitTask(client.playQueue(std::nullopt, std::nullopt, 0, {}, {}));
            QFAIL("sent an empty queue");
        } catch (const XiaoAiBridgeException &e) {
            QCOMPARE(e.message(), QStringLiteral("必须指定歌单或待播歌曲列表"));
        }
        // The client is in proxy mode, so this is the server a request would have reached. Its
        // empty record shows that both refusals came before sending.
        QVERIFY(_server->requests().isEmpty());
    }

    void anUnconfiguredBridgeIsNeverAsked() {
        XiaoAiConfig c;
        c.useServerProxy = false;
        // A blank address in direct mode is the same as none.
        c.baseUrl = QStringLiteral("   ");
        QVERIFY(!c.isConfigured());
        const XiaoAiBridgeApi client(c, shared());
        try {
            test::awaitTask(client.control(XiaoAiControlAction::play));
            QFAIL("an unconfigured bridge was asked");
        } catch (const XiaoAiBridgeException &e) {
            // The status is null because no HTTP answer exists to take one from.
            QCOMPARE(e.toString(), QStringLiteral("XiaoAiBridgeException: 小爱桥接器未配置服务地址 (status: null)"));
        }
        // Without an address, commands and the status request throw, while the device list, the
        // volume and the health check return an empty value or false. Callers of those three need
        // no handler for this case.
        QVERIFY_THROWS_EXCEPTION(XiaoAiBridgeException, test::awaitTask(client.getStatus()));
        QVERIFY(test::awaitTask(client.getDevices()).isEmpty());
        QCOMPARE(test::awaitTask(client.getVolume()), std::nullopt);
        QVERIFY(!test::awaitTask(client.checkHealth()));
        // _server is checked as well because the shared client's base address points there.
        QVERIFY(_server->requests().isEmpty() && _bridge->requests().isEmpty());
    }

    // The bridge's "error" text is preferred over the client's own. Without that key the fixed
    // text for a failed control command is used, and the HTTP status is kept in both cases.
    void refusalsCarryTheBridgesWords_data() {
        QTest::addColumn<HttpResponse>("answer");
        QTest::addColumn<QString>("text");
        QTest::newRow("error in the body")
            << HttpResponse::json(QJsonObject{{"error", "speaker offline"}}, 502)
            << "XiaoAiBridgeException: speaker offline (status: 502)";
        QTest::newRow("no error in the body") << HttpResponse::json(QJsonObject{{"detail", "x"}}, 400)
                                              << "XiaoAiBridgeException: 小爱控制指令执行失败 (status: 400)";
    }
    void refusalsCarryTheBridgesWords() {
        QFETCH(HttpResponse, answer);
        QFETCH(QString, text);
        // An entry in `failures` replaces the fake's normal answer for that path.
        _proxied->state().failures.insert(_proxied->path(QStringLiteral("control")), answer);
        try {
            test::awaitTask(api(true).control(XiaoAiControlAction::next, QStringLiteral("spk")));
            QFAIL("a refusal was taken as success");
        } catch (const XiaoAiBridgeException &e) {
            QCOMPARE(e.toString(), text);
        }
    }

    void anUnreachableBridgeFailsWithoutAStatus() {
        XiaoAiConfig c = config(false);
        // Port 9 on loopback is the discard port, where normally nothing listens, so the
        // connection fails without any HTTP answer.
        c.baseUrl = QStringLiteral("http://127.0.0.1:9");
        const XiaoAiBridgeApi client(c, shared());
        try {
            test::awaitTask(client.playTrack(std::nullopt, track("t", "T")));
            QFAIL("an unreachable bridge took the track");
        } catch (const XiaoAiBridgeException &e) {
            QVERIFY(!e.status());
            QVERIFY(!e.message().isEmpty());
        }
        // The same failure that makes playTrack() throw is a plain false or an empty list here.
        QVERIFY(!test::awaitTask(client.checkHealth()));
        QVERIFY(test::awaitTask(client.getDevices()).isEmpty());
    }

    void deviceListForms() {
        const XiaoAiBridgeApi client = api(true);
        // The 7 is no object and is skipped, leaving two devices. "d2" says it is not the user's
        // device, yet user_device_id names it, and that match wins. It has no name and gets the
        // default one.
        _proxied->state().devices = QJsonObject{
            {"user_device_id", "d2"},
            {"devices", QJsonArray{QJsonObject{{"device_id", "d1"}, {"name", "Living"}, {"is_playing", true}}, 7,
                                   QJsonObject{{"device_id", "d2"}, {"is_user_device", false}}}}};
        QList<XiaoAiDevice> devices = test::awaitTask(client.getDevices());
        QCOMPARE(devices.size(), 2);
        QVERIFY(devices[0].isPlaying && !devices[0].isUserDevice);
        QVERIFY(devices[1].isUserDevice);
        QCOMPARE(devices[1].name, QStringLiteral("小爱音箱"));
        // A bare array is accepted as well, and a numeric id is turned into text.
        _proxied->state().devices = QJsonArray{QJsonObject{{"device_id", 42}}};
        devices = test::awaitTask(client.getDevices());
        QCOMPARE(devices.first().deviceId, QStringLiteral("42"));
        // A flag of another type costs the whole list.
        _proxied->state().devices = QJsonArray{QJsonObject{{"device_id", "d1"}, {"enabled", "yes"}}};
        QVERIFY(test::awaitTask(client.getDevices()).isEmpty());
        _proxied->state().devices = QStringLiteral("nothing");
        QVERIFY(test::awaitTask(client.getDevices()).isEmpty());
    }

    void statusReading() {
        const XiaoAiBridgeApi client = api(true);
        // This answer uses alternative keys and odd values. device_name is a number, so the name
        // comes from selected_device; queue_index 2.9 is cut to 2 and duration_seconds 61.5 to 61,
        // not rounded up. The track has no title and gets the default one.
        _proxied->state().status = QJsonObject{
            {"active", true},
            {"device_name", 5},
            {"selected_device", QJsonObject{{"name", "Kitchen"}}},
            {"queue_source", "本地播放队列"},
            {"queue_index", 2.9},
            {"queue_size", 4},
            {"current_track", QJsonObject{{"id", "t7"}, {"duration_seconds", 61.5}}}};
        XiaoAiPlaybackStatus status = test::awaitTask(client.getStatus());
        QVERIFY(status.isActive);
        QCOMPARE(status.deviceName.value_or(QString()), QStringLiteral("Kitchen"));
        QCOMPARE(status.queueName.value_or(QString()), QStringLiteral("本地播放队列"));
        QCOMPARE(status.currentIndex, 2);
        QCOMPARE(status.queueCount, 4);
        QCOMPARE(status.currentTrack->title, QStringLiteral("未知歌曲"));
        QCOMPARE(status.currentTrack->durationSeconds.value_or(0), 61);
        // A track with an empty id is dropped even though it has a title.
        _proxied->state().status = QJsonObject{{"current_track", QJsonObject{{"id", ""}, {"title", "x"}}}};
        QVERIFY(!test::awaitTask(client.getStatus()).currentTrack);
        // Values of another type are a format failure; a body that is no object a bridge failure.
        _proxied->state().status = QJsonObject{{"is_active", "true"}};
        QVERIFY_THROWS_EXCEPTION(XiaoAiFormatError, test::awaitTask(client.getStatus()));
        _proxied->state().status = QJsonArray{};
        try {
            test::awaitTask(client.getStatus());
            QFAIL("a list was read as a status");
        } catch (const XiaoAiBridgeException &e) {
            QVERIFY(e.message().startsWith(QStringLiteral("响应格式异常: ")));
        }
    }

    // A status answer that is no JSON object fails with the answer's words,
    // all of them.
    void aStatusThatIsNoObjectIsQuotedWhole_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QString>("quoted");
        // Long enough to show that the quoted answer is not shortened.
        const QString longText = QString(300, QLatin1Char('x'));
        QTest::newRow("list") << QByteArray("[1,\"a\"]") << QByteArray("application/json") << "[1,\"a\"]";
        // A JSON string is quoted by its value, so its quotation marks are gone; the list above
        // keeps its JSON form.
        QTest::newRow("json text") << QByteArray("\"down\"") << QByteArray("application/json") << "down";
        QTest::newRow("number") << QByteArray("12") << QByteArray("application/json") << "12";
        QTest::newRow("plain text") << QByteArray("Bad Gateway") << QByteArray("text/plain") << "Bad Gateway";
        QTest::newRow("long text") << longText.toUtf8() << QByteArray("text/plain") << longText;
    }

    void aStatusThatIsNoObjectIsQuotedWhole() {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, type);
        QFETCH(QString, quoted);
        const XiaoAiBridgeApi client = api(true);
        // Going through `failures` lets each row send raw bytes with its own content type, which a
        // JSON value in the fake's state could not express.
        _proxied->state().failures.insert(_proxied->path(QStringLiteral("status")),
                                          test::HttpResponse::bytes(body, type));
        try {
            test::awaitTask(client.getStatus());
            QFAIL("an answer that is no object was read as a status");
        } catch (const XiaoAiBridgeException &e) {
            QCOMPARE(e.message(), QStringLiteral("响应格式异常: ") + quoted);
        }
    }

    void derivedAddresses_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("bridge");
        QTest::newRow("https with port and path") << "https://192.168.1.20:4533/app" << "https://192.168.1.20:8090";
        QTest::newRow("plain host") << "http://nas.local" << "http://nas.local:8090";
        QTest::newRow("blank") << "  " << "http://127.0.0.1:8090";
        QTest::newRow("no host") << "just text" << "http://127.0.0.1:8090";
    }
    void derivedAddresses() {
        QFETCH(QString, server);
        QFETCH(QString, bridge);
        QCOMPARE(XiaoAiConfig::deriveDefaultBaseUrl(server), bridge);
        // A missing address cannot be written in a QString column, so it is checked here beside
        // each row.
        QCOMPARE(XiaoAiConfig::deriveDefaultBaseUrl(std::nullopt), QStringLiteral("http://127.0.0.1:8090"));
    }

    // Plain http carries the token in the clear: to the bridge in direct
    // mode, to the server in proxy mode.
    void plainHttpSaysTheTokenIsUnencrypted() {
        XiaoAiConfig c = config(false);
        QVERIFY(c.sendsTokenUnencrypted());
        c.baseUrl = QStringLiteral("https://bridge.example:8090");
        QVERIFY(!c.sendsTokenUnencrypted());
        // With a blank token there is nothing to expose, even over plain http.
        QVERIFY(!config(false, QStringLiteral(" ")).sendsTokenUnencrypted());
        // A proxy configuration has no address of its own, so the caller passes the server's. When
        // that is unknown the answer is false.
        const XiaoAiConfig proxy = config(true);
        QVERIFY(proxy.sendsTokenUnencrypted(QStringLiteral("http://nas.local:4533")));
        QVERIFY(!proxy.sendsTokenUnencrypted(QStringLiteral("https://nas.example")));
        QVERIFY(!proxy.sendsTokenUnencrypted(std::nullopt));
        QVERIFY(!config(true, QStringLiteral(" ")).sendsTokenUnencrypted(QStringLiteral("http://nas.local")));
    }
};

MORAVINE_TEST_MAIN(XiaoAiBridgeTest)

#include "tst_xiaoai_bridge.moc"
