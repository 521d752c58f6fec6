// The cast controller against a real renderer (gmediarender, playing into
// synced fake sinks) inside network namespaces of the test's own: discovery
// of both kinds, a cast list that moves on by itself on the renderer, a
// video cast that falls back to audio when the renderer refuses the video,
// and cast URLs that carry the media token, never the session token.
//
//   this test  10.77.0.2: the music server's media (stream, cast.mp4) and a
//                         gate in front of the renderer's transport control
//              127.0.0.1: the fake server's AirPlay proxy
//   devices    10.77.0.1: gmediarender
//
// Skipped where namespaces cannot be made or gmediarender is missing.

#include "core/network/http_client.h"
#include "core/network/media_access_token.h"
#include "features/casting/application/cast_controller.h"
#include "support/test_tone.h"
#include "support/await_task.h"
#include "support/fake_cast_routes.h"
#include "support/fake_moravine_server.h"
#include "support/raw_http_responder.h"
#include "support/renderer_namespace.h"
#include "support/test_env.h"

#include <QTcpSocket>
#include <QtEndian>
#include <QtTest>

using namespace moravine;
using moravine::test::FakeAirPlayProxy;
using moravine::test::FakeMoravineServer;
using moravine::test::RawHttpRequest;
using moravine::test::RawHttpResponder;
using moravine::test::RendererNamespace;

namespace {

QString ownNamespaceError;

const QString kRendererUuid = QStringLiteral("moravine-cast-renderer-0001");
const QString kSessionToken = QStringLiteral("session-secret-4711");
const QString kMediaToken = QStringLiteral("media-short-lived-1");


QByteArray withLength(int status, const QByteArray &body, const QByteArray &type, bool head) {
    QByteArray answer = RawHttpResponder::answer(status, head ? QByteArray() : body, {{"Content-Type", type}}, false);
    answer.replace("Connection: close\r\n",
                   "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n");
    return answer;
}

Track track(const QString &id, const QString &title, int seconds) {
    Track t(id, title);
    t.artist = QStringLiteral("Moravine");
    t.durationSeconds = seconds;
    t.extension = QStringLiteral("wav");
    return t;
}

QCoro::Task<void> countCall(std::shared_ptr<int> calls) {
    ++*calls;
    co_return;
}

}  // namespace

class CastRendererTest : public QObject {
    Q_OBJECT

    RendererNamespace _devices;
    RawHttpResponder _media;  // the server's media URLs, as the renderer fetches them
    RawHttpResponder _gate;   // refuses video for the renderer, passes everything else on
    QByteArray _wav;
    std::optional<DlnaDevice> _renderer;
    std::shared_ptr<int> _hookCalls = std::make_shared<int>(0);

    std::shared_ptr<CastController> controller(FakeMoravineServer *airPlayServer = nullptr) {
        CastControllerDependencies deps;
        DlnaClientOptions options;
        options.discovery.bindAddress = QHostAddress(RendererNamespace::testAddress);
        options.discovery.interfaceName = QStringLiteral("mvt0");
        deps.dlna = std::make_shared<DlnaClient>(options);
        HttpClientOptions http;
        http.baseUrl = airPlayServer ? airPlayServer->baseUrl().toString() : QStringLiteral("http://127.0.0.1:9");
        deps.airPlay = std::make_shared<AirPlayClient>(std::make_shared<HttpClient>(http));
        deps.onCastStarted = [calls = _hookCalls]() { return countCall(calls); };
        // As the provider binds them: the session's server and media token.
        deps.serverBaseUrl = []() { return MediaAccessToken::sessionBaseUrl(); };
        deps.mediaToken = []() { return MediaAccessToken::mediaToken(); };
        deps.timings.pollInterval = std::chrono::milliseconds(500);
        deps.timings.endGrace = std::chrono::milliseconds(2500);
        return CastController::create(std::move(deps));
    }

    // The renderer ends a track through a transition, and answers a new
    // transport URI with status 500 until it stands: wait until it says it
    // does (a read it did not answer tells nothing). Empty once it stands,
    // else the last state it told.
    QString waitUntilTheRendererStands() {
        DlnaClientOptions options;
        options.discovery.bindAddress = QHostAddress(RendererNamespace::testAddress);
        options.discovery.interfaceName = QStringLiteral("mvt0");
        const auto dlna = std::make_shared<DlnaClient>(options);
        QString last = QStringLiteral("(no answer)");
        QDeadlineTimer deadline(40000);
        while (!deadline.hasExpired()) {
            try {
                const DlnaPlaybackStatus status = test::awaitTask(dlna->getStatus(*_renderer));
                if (status.transportStateRead) {
                    last = status.transportState.toUpper();
                    if (last == QLatin1String("STOPPED") || last == QLatin1String("NO_MEDIA_PRESENT")) return {};
                }
            } catch (const std::exception &) {
            }
            QTest::qWait(250);
        }
        return QStringLiteral("the renderer did not come to a stop after the list cast: ") + last;
    }

    QList<RawHttpRequest> fetchesOf(const QByteArray &pathStart) const {
        QList<RawHttpRequest> out;
        for (const RawHttpRequest &request : _media.requests)
            if (request.path.startsWith(pathStart) && request.peer == QHostAddress(RendererNamespace::deviceAddress))
                out << request;
        return out;
    }

    // Passes one request on to the renderer and hands back its whole answer.
    QByteArray forward(const RawHttpRequest &request) const {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress(RendererNamespace::deviceAddress), RendererNamespace::rendererPort);
        if (!socket.waitForConnected(5000)) return RawHttpResponder::answer(502);
        QByteArray out = request.method + ' ' + request.path + " HTTP/1.1\r\n";
        for (const auto &[name, value] : request.headers) {
            const QByteArray lower = name.toLower();
            if (lower == "host" || lower == "connection" || lower == "content-length") continue;
            out += name + ": " + value + "\r\n";
        }
        out += "Host: " + RendererNamespace::deviceAddress.toUtf8() + ':' +
               QByteArray::number(RendererNamespace::rendererPort) + "\r\nContent-Length: " +
               QByteArray::number(request.body.size()) + "\r\nConnection: close\r\n\r\n" + request.body;
        socket.write(out);
        QByteArray answer;
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
            answer += socket.readAll();
        answer += socket.readAll();
        return answer;
    }

private slots:
    void initTestCase() {
        const QString why = _devices.setUp(ownNamespaceError);
        if (why.startsWith(QLatin1String("FAIL: "))) QFAIL(qPrintable(why));
        if (!why.isEmpty()) QSKIP(qPrintable(why));

        _wav = test::squareToneWav(4);
        _media.setHandler([this](const RawHttpRequest &request) {
            const bool head = request.method == "HEAD";
            if (request.path.startsWith("/api/v1/tracks/with-video/cast.mp4"))
                return withLength(200, QByteArray(4096, '\x01'), "video/mp4", head);
            if (request.path.contains("/cast.mp4")) return RawHttpResponder::answer(404);
            if (request.path.startsWith("/api/v1/tracks/") && request.path.contains("/stream?"))
                return withLength(200, _wav, "audio/wav", head);
            return RawHttpResponder::answer(404);
        });
        QVERIFY(_media.listen(QHostAddress(RendererNamespace::testAddress)));
        _gate.setHandler([this](const RawHttpRequest &request) {
            if (request.header("SOAPACTION").contains("#SetAVTransportURI") &&
                request.body.contains("object.item.videoItem"))
                // A refusal below 500 (a fault with status 500 is the HTTP
                // client's error, and fails the cast).
                return RawHttpResponder::answer(
                    400, "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                         "<s:Body><s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring>"
                         "<detail><UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>714</errorCode>"
                         "<errorDescription>Illegal MIME-type</errorDescription></UPnPError></detail></s:Fault>"
                         "</s:Body></s:Envelope>");
            return forward(request);
        });
        QVERIFY(_gate.listen(QHostAddress(RendererNamespace::testAddress)));

        QString log;
        QVERIFY2(_devices.startRenderer(kRendererUuid, QStringLiteral("Moravine cast renderer"), &log), qPrintable(log));

        // Signed in: the session token and a media token for this session.
        const QString base = QStringLiteral("http://%1:%2/").arg(RendererNamespace::testAddress).arg(_media.port());
        MediaAccessToken::useSession(base, kSessionToken);
        MediaAccessToken::setMediaToken(kMediaToken);
    }

    void cleanup() { *_hookCalls = 0; }

    void discoveryFindsBothKinds() {
        FakeMoravineServer server;
        QVERIFY(server.listen());
        FakeAirPlayProxy proxy(server);
        proxy.addReceiver(QStringLiteral("kitchen"), QStringLiteral("Kitchen"));
        const auto cast = controller(&server);
        test::awaitTask(cast->discover(), std::chrono::seconds(60));
        QCOMPARE(cast->state().devices.size(), 1);
        QCOMPARE(cast->state().devices.first().udn, QStringLiteral("uuid:") + kRendererUuid);
        QCOMPARE(cast->state().airPlayDevices.size(), 1);
        QCOMPARE(cast->state().castDevices().size(), 2);
        QCOMPARE(cast->state().castDevices().first().compositeId(), QStringLiteral("airplay:kitchen"));
        _renderer = cast->state().devices.first();
        cast->dispose();
    }

    void aCastListMovesOnOnTheRendererByItself() {
        if (!_renderer) QSKIP("discovery found no renderer");
        const auto cast = controller();
        test::awaitTask(cast->castQueue({track(QStringLiteral("t1"), QStringLiteral("First"), 4),
                                         track(QStringLiteral("t2"), QStringLiteral("Second"), 4)},
                                        CastDevice::fromDlna(*_renderer), 0));
        QVERIFY(cast->isPolling());
        QTRY_VERIFY_WITH_TIMEOUT(!fetchesOf("/api/v1/tracks/t1/stream").isEmpty(), 20000);
        // The renderer plays the first track to its end; the controller
        // sends the second by itself, and the renderer fetches it.
        QTRY_VERIFY_WITH_TIMEOUT(!fetchesOf("/api/v1/tracks/t2/stream").isEmpty(), 40000);
        QCOMPARE(cast->castQueueIndex(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(*_hookCalls, 2, 20000);
        // After the last track the poll ends and the list is forgotten.
        QTRY_VERIFY_WITH_TIMEOUT(!cast->isPolling(), 40000);
        QVERIFY(!cast->castQueueTracks());
        QCOMPARE(fetchesOf("/api/v1/tracks/t1/stream").first().path,
                 QByteArray("/api/v1/tracks/t1/stream?transcode=original&access_token=") + kMediaToken.toUtf8());
        cast->dispose();
    }

    void aRefusedVideoFallsBackToAudio() {
        if (!_renderer) QSKIP("discovery found no renderer");
        const QString moving = waitUntilTheRendererStands();
        QVERIFY2(moving.isEmpty(), qPrintable(moving));
        DlnaDevice gated = *_renderer;
        gated.avTransportControlUrl = _gate.baseUrl() + QUrl(_renderer->avTransportControlUrl).path();
        const auto cast = controller();
        test::awaitTask(cast->castTrack(track(QStringLiteral("with-video"), QStringLiteral("Clip"), 4),
                                        CastDevice::fromDlna(gated)));
        QVERIFY2(!cast->state().error, qPrintable(cast->state().error.value_or(QString())));
        QTRY_VERIFY_WITH_TIMEOUT(!fetchesOf("/api/v1/tracks/with-video/stream").isEmpty(), 20000);
        // The server was asked whether a video exists, but the renderer never fetched it.
        bool probed = false;
        for (const RawHttpRequest &request : std::as_const(_media.requests))
            if (request.method == "HEAD" && request.path.startsWith("/api/v1/tracks/with-video/cast.mp4")) probed = true;
        QVERIFY(probed);
        QVERIFY(fetchesOf("/api/v1/tracks/with-video/cast.mp4").isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(cast->state().remote().isPlaying, 20000);
        test::awaitTask(cast->stop());
        cast->dispose();
    }

    void noCastUrlHoldsTheSessionToken() {
        if (!_renderer) QSKIP("discovery found no renderer");
        QVERIFY(!_media.requests.isEmpty());
        for (const RawHttpRequest &request : std::as_const(_media.requests)) {
            QVERIFY2(!request.path.contains(kSessionToken.toUtf8()), request.path.constData());
            QVERIFY2(request.path.contains("access_token=" + kMediaToken.toUtf8()), request.path.constData());
        }
        // Without a media token nothing is cast at all.
        MediaAccessToken::setMediaToken(std::nullopt);
        const qsizetype before = _media.requests.size();
        const auto cast = controller();
        try {
            test::awaitTask(cast->castTrack(track(QStringLiteral("t1"), QStringLiteral("First"), 4),
                                            CastDevice::fromDlna(*_renderer)));
            QFAIL("a cast without a media token went out");
        } catch (const CastRefused &) {
        }
        QCOMPARE(_media.requests.size(), before);
        MediaAccessToken::setMediaToken(kMediaToken);
        cast->dispose();
    }
};

int main(int argc, char *argv[]) {
    // Before anything starts a thread: from here on this process and
    // everything it starts see only a network of their own.
    ownNamespaceError = moravine::test::enterOwnNetworkNamespace();
    ::moravine::test::prepareIsolatedEnvironment();
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("MoravineTest"));
    CastRendererTest tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_cast_renderer.moc"
