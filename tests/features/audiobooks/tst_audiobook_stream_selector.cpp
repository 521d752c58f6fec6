// The stream address of an audiobook chapter, against the fake server:
// the URL rules (one path segment for the id, a fresh nonce, the proxy for
// .strm, the time-shifted stream only where the server offers it) and the
// server's answer kept per server, asked again after a switch or a failure.

#include "features/audiobooks/application/audiobook_stream_selector.h"

#include "core/network/http_client.h"
#include "features/audiobooks/data/audiobook_api.h"
#include "support/await_task.h"
#include "support/fake_audiobook_routes.h"
#include "support/fake_moravine_server.h"
#include "support/test_env.h"

#include <QUrlQuery>
#include <QtTest>

using namespace moravine;
using moravine::test::awaitTask;
using moravine::test::FakeMoravineServer;

namespace {

// Sends every request to the server that is active now.
class ActiveServer : public HttpInterceptor {
public:
    // Read again for each request, so a test moves the same API object to the other server by
    // assigning here. The selector's address hook reads the same field, which keeps the status
    // question and the stream address on one server.
    QString baseUrl;
    QCoro::Task<HttpRequest> onRequest(HttpRequest request) override {
        // The client is built with empty options, so this assignment is what gives a request its
        // server.
        request.options.baseUrl = baseUrl;
        co_return request;
    }
};

}  // namespace

// Runs the selector between two fake servers that share one client and one API object. Only
// _active->baseUrl decides which of them is asked, so a kept answer has to be tied to the address
// and cannot be tied to the API object.
class AudiobookStreamSelectorTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeMoravineServer> _first;
    std::unique_ptr<FakeMoravineServer> _second;
    std::shared_ptr<test::FakeAudiobookBackend> _firstBooks;
    std::shared_ptr<test::FakeAudiobookBackend> _secondBooks;
    std::shared_ptr<ActiveServer> _active;
    std::shared_ptr<AudiobookApi> _api;
    // The selector's API hook looks at this on each call and returns null when it is set, so a
    // test can sign out without building a new selector.
    bool _signedOut = false;
    std::unique_ptr<AudiobookStreamSelector> _selector;

    AudiobookStreamSelection select(const QString &track, qint64 at, bool isStrm) {
        auto selecting = _selector->select(track, at, isStrm);
        return awaitTask(std::move(selecting));
    }

    int statusAsks(FakeMoravineServer &server) const { return server.requestCount("/api/v1/audiobook/status"); }

private slots:
    void init() {
        _first = std::make_unique<FakeMoravineServer>();
        _second = std::make_unique<FakeMoravineServer>();
        QVERIFY(_first->listen());
        QVERIFY(_second->listen());
        _firstBooks = test::registerAudiobookRoutes(*_first);
        _secondBooks = test::registerAudiobookRoutes(*_second);
        _active = std::make_shared<ActiveServer>();
        // The slash at the end is part of the check: the expected paths begin with a single slash,
        // so the selector must join address and path without doubling it.
        _active->baseUrl = _first->baseUrl().toString() + "/";
        auto client = std::make_shared<HttpClient>(HttpClientOptions{});
        client->addInterceptor(_active);
        _api = std::make_shared<HttpAudiobookApi>(client);
        _signedOut = false;
        _selector = std::make_unique<AudiobookStreamSelector>(AudiobookStreamSelector::Hooks{
            [this]() { return _signedOut ? nullptr : _api; }, [active = _active]() { return active->baseUrl; }});
    }

    void cleanup() {
        _selector.reset();
        _api.reset();
        _first.reset();
        _second.reset();
    }

    void theAddressFollowsTheChapterAndTheServer_data() {
        QTest::addColumn<QString>("track");
        QTest::addColumn<bool>("isStrm");
        QTest::addColumn<qint64>("at");
        QTest::addColumn<bool>("serverShifts");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("keys");  // the query's keys in order
        // Offset is how far the player must seek inside the stream, and origin is the chapter
        // place where the stream begins. In each row the two add up to the requested place: 30000
        // is 0 + 30000 when the server shifts the stream and 30000 + 0 when it cannot.
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<qint64>("origin");
        QTest::newRow("a file from its start") << "t1" << false << qint64(0) << true << "/api/v1/tracks/t1/stream"
                                               << QStringList{"seek_nonce", "access_token"} << qint64(0) << qint64(0);
        QTest::newRow("a file at a place") << "t1" << false << qint64(42000) << true << "/api/v1/tracks/t1/stream"
                                           << QStringList{"seek_nonce", "access_token"} << qint64(42000) << qint64(0);
        // Left as it is, the slash in the id would split it into two path segments and the address
        // would name another route.
        QTest::newRow("an id is one segment") << "a/b c" << false << qint64(0) << true
                                              << "/api/v1/tracks/a%2Fb%20c/stream"
                                              << QStringList{"seek_nonce", "access_token"} << qint64(0) << qint64(0);
        QTest::newRow("a remote stream from its start")
            << "s1" << true << qint64(0) << true << "/api/v1/tracks/s1/stream"
            << QStringList{"seek_nonce", "proxy", "access_token"} << qint64(0) << qint64(0);
        QTest::newRow("a remote stream shifted by the server")
            << "s1" << true << qint64(30000) << true << "/api/v1/tracks/s1/stream"
            << QStringList{"seek_nonce", "start_ms", "transcode", "bitrate", "proxy", "access_token"} << qint64(0)
            << qint64(30000);
        QTest::newRow("a remote stream the server cannot shift")
            << "s1" << true << qint64(30000) << false << "/api/v1/tracks/s1/stream"
            << QStringList{"seek_nonce", "proxy", "access_token"} << qint64(30000) << qint64(0);
    }
    void theAddressFollowsTheChapterAndTheServer() {
        QFETCH(QString, track);
        QFETCH(bool, isStrm);
        QFETCH(qint64, at);
        QFETCH(bool, serverShifts);
        QFETCH(QString, path);
        QFETCH(QStringList, keys);
        QFETCH(qint64, offset);
        QFETCH(qint64, origin);
        _firstBooks->seekStream = serverShifts;
        const AudiobookStreamSelection first = select(track, at, isStrm);
        // The same selection is made twice for two checks below: the nonces must differ, and the
        // number of status requests shows what was kept. A yes is kept, so two selections ask
        // once; a no is asked again, so they ask twice.
        const AudiobookStreamSelection second = select(track, at, isStrm);
        QCOMPARE(first.uri.host(), QString("127.0.0.1"));
        QCOMPARE(first.uri.port(), _first->baseUrl().port());
        // The default form of path() decodes percent escapes, and %2F would then look like an
        // ordinary separator.
        QCOMPARE(first.uri.path(QUrl::FullyEncoded), path);
        const QUrlQuery query(first.uri);
        QStringList named;
        for (const auto &item : query.queryItems()) named << item.first;
        // The media token is added only where one is held.
        if (!named.contains("access_token")) keys.removeAll("access_token");
        QCOMPARE(named, keys);
        if (keys.contains("start_ms")) {
            QCOMPARE(query.queryItemValue("start_ms"), QString::number(at));
            QCOMPARE(query.queryItemValue("transcode"), QString("aac"));
            QCOMPARE(query.queryItemValue("bitrate"), QString("128k"));
        }
        QCOMPARE(first.startOffsetMs, offset);
        QCOMPARE(first.absolutePositionMs, origin);
        QVERIFY(query.queryItemValue("seek_nonce") != QUrlQuery(second.uri).queryItemValue("seek_nonce"));
        // Only a remote stream past its start asks the server.
        QCOMPARE(statusAsks(*_first), isStrm && at > 0 ? (serverShifts ? 1 : 2) : 0);
    }

    void theAnswerIsAskedAgainAfterASwitchOrAFailure() {
        _firstBooks->seekStream = true;
        _secondBooks->seekStream = false;
        QVERIFY(QUrlQuery(select("s1", 5000, true).uri).hasQueryItem("start_ms"));
        QVERIFY(QUrlQuery(select("s1", 6000, true).uri).hasQueryItem("start_ms"));
        QCOMPARE(statusAsks(*_first), 1);  // kept for the server that said yes

        // The same API object now talks to another server.
        _active->baseUrl = _second->baseUrl().toString();
        // The first server's yes must not carry over: without start_ms the stream begins at the
        // chapter's start, and the 5000 ms are left to the player as an offset.
        const AudiobookStreamSelection switched = select("s1", 5000, true);
        QCOMPARE(switched.uri.port(), _second->baseUrl().port());
        QVERIFY(!QUrlQuery(switched.uri).hasQueryItem("start_ms"));
        QCOMPARE(switched.startOffsetMs, 5000);
        QCOMPARE(statusAsks(*_second), 1);

        // A failed question falls back to the plain stream and is asked again.
        _active->baseUrl = _first->baseUrl().toString();
        // Drops the kept answer so that the next selection has to ask, now that the first server's
        // status route is about to fail.
        _selector->forgetServer();
        _first->route("GET", "/api/v1/audiobook/status", test::HttpResponse::error(503, "busy"));
        QCOMPARE(select("s1", 5000, true).startOffsetMs, 5000);
        QCOMPARE(select("s1", 5000, true).startOffsetMs, 5000);
        // One question from the start of the test and one for each of the two failed selections. A
        // failure that was kept like an answer would leave this at 2.
        QCOMPARE(statusAsks(*_first), 3);

        // Signed out there is nobody to ask.
        _signedOut = true;
        // The API hook now returns null while the address hook still answers, so a plain stream
        // address can be built and the count of questions stays at 3.
        QCOMPARE(select("s1", 5000, true).startOffsetMs, 5000);
        QCOMPARE(statusAsks(*_first), 3);
    }
};

MORAVINE_TEST_CORE_MAIN(AudiobookStreamSelectorTest)
#include "tst_audiobook_stream_selector.moc"
