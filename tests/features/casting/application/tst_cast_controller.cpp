// The cast controller against the fake server (its AirPlay proxy and the
// track video check) and a scripted DLNA renderer on loopback: casting with
// the video-then-audio choice, media-token URLs, the settle reads, the cast
// list moving on by itself, transport, volume, manual adds, casts that run
// one at a time, and transport that waits for none of them.

#include "core/network/http_client.h"
#include "l10n/app_localizations.h"
#include "features/casting/application/cast_controller.h"
#include "support/await_task.h"
#include "support/loopback_renderer.h"
#include "support/fake_cast_routes.h"
#include "support/fake_moravine_server.h"
#include "support/raw_http_responder.h"
#include "support/test_env.h"

#include <QUdpSocket>
#include <QtTest>

using namespace moravine;
using moravine::test::FakeAirPlayProxy;
using moravine::test::FakeMoravineServer;
using moravine::test::HttpResponse;
using moravine::test::RawHttpRequest;
using moravine::test::soapArgument;
using moravine::test::RawHttpResponder;

// Lets the optional strings travel through QVariant, which the test data columns of this type rely
// on.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Is not handed to the controller anywhere; it only serves as the text that must not turn up in a
// cast URL.
const QString kSessionToken = QStringLiteral("session-secret-token");
const QString kMediaToken = QStringLiteral("media-7");

// The action names the wrapping element, so "Play" with an empty inner part gives an empty
// PlayResponse.
QByteArray soapAnswer(const QByteArray &action, const QByteArray &inner) {
    return "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><u:" +
           action + "Response xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\">" + inner + "</u:" + action +
           "Response></s:Body></s:Envelope>";
}

// The caller picks the HTTP status around it, so the same fault can be sent in a 200, a 400 or a
// 500 to see which part the controller goes by.
QByteArray soapFault(const QByteArray &code, const QByteArray &description) {
    return "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
           "<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
           "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>" +
           code + "</errorCode><errorDescription>" + description +
           "</errorDescription></UPnPError></detail></s:Fault></s:Body></s:Envelope>";
}

// A header of "urn:schemas-upnp-org:service:AVTransport:1#Play" in quotes gives Play. Without the
// header the value is empty, indexOf() returns -1, and mid(0) of nothing stays empty, which the
// handler uses to tell plain requests from SOAP calls.
QByteArray actionOf(const RawHttpRequest &request) {
    QByteArray value = request.header("SOAPACTION");
    value.replace('"', "");
    return value.mid(value.indexOf('#') + 1);
}

// A renderer on loopback that plays what it is told: its transport state
// follows the actions, and a test may script it further.
struct ScriptedRenderer {
    RawHttpResponder http;
    QString state = QStringLiteral("NO_MEDIA_PRESENT");
    // What the renderer claims after Play. Tests set it to a state other than PLAYING to act out a
    // device that accepts everything but does not start.
    QString stateAfterPlay = QStringLiteral("PLAYING");
    // Logged on arrival, before the answer is chosen, so refused actions count too. Requests for
    // the description do not appear.
    QByteArrayList actions;
    // A refused URI leaves no entry here, so comparing this list with the count of
    // SetAVTransportURI in the action log tells attempts from successes.
    QStringList uris;           // every accepted SetAVTransportURI, unescaped
    QByteArrayList metadata;    // their CurrentURIMetaData
    int volume = 40;
    // Answers SetAVTransportURI of a video with this when set.
    std::optional<QByteArray> videoRefusal;
    // Answers every SetAVTransportURI with this when set.
    std::optional<QByteArray> uriRefusal;
    // Refuses that many of the next SetAVTransportURI calls with a fault in a 500.
    int refuseNextUris = 0;
    // Answers GetTransportInfo with a fault in a 500 (a renderer too busy to tell).
    bool refuseTransportInfo = false;

    // The handler captures this, so the object must stay at its address while it listens; the
    // tests therefore keep it behind a unique_ptr.
    explicit ScriptedRenderer() {
        http.setHandler([this](const RawHttpRequest &request) -> QByteArray {
            // Answered before anything is logged. The identity and control paths match those of
            // device(), so a renderer added by address is the same one that casts use directly.
            if (request.path == "/description.xml")
                return RawHttpResponder::answer(
                    200,
                    "<?xml version=\"1.0\"?><root><device><friendlyName>Scripted TV</friendlyName>"
                    "<UDN>uuid:scripted-1</UDN><serviceList><service><serviceType>"
                    "urn:schemas-upnp-org:service:AVTransport:1</serviceType><controlURL>/avt</controlURL></service>"
                    "<service><serviceType>urn:schemas-upnp-org:service:RenderingControl:1</serviceType>"
                    "<controlURL>/rc</controlURL></service></serviceList></device></root>",
                    {{"Content-Type", "text/xml"}});
            const QByteArray action = actionOf(request);
            actions << action;
            if (action == "SetAVTransportURI") {
                // Told apart by the UPnP class in the metadata, so a refusal meant for video lets
                // a following audio URI through. It is tested before the refusals that concern
                // every URI.
                if (videoRefusal && request.body.contains("object.item.videoItem")) return *videoRefusal;
                if (uriRefusal) return *uriRefusal;
                if (refuseNextUris > 0) {
                    // Each refusal uses up one count and goes out as error 716 in an HTTP 400.
                    // With a count of 2, two calls are refused and the third is accepted.
                    --refuseNextUris;
                    return RawHttpResponder::answer(400, soapFault("716", "Resource not found"));
                }
                QByteArray uri = soapArgument(request.body, "CurrentURI");
                // The URI arrives escaped for XML; undoing the ampersands makes it comparable with
                // the plain URLs that the tests build.
                uri.replace("&amp;", "&");
                uris << QString::fromUtf8(uri);
                metadata << soapArgument(request.body, "CurrentURIMetaData");
                // An accepted URI leaves the renderer stopped, so only a later Play can bring it
                // into stateAfterPlay.
                state = QStringLiteral("STOPPED");
            } else if (action == "Play") {
                state = stateAfterPlay;
            } else if (action == "Stop") {
                state = QStringLiteral("STOPPED");
            } else if (action == "Pause") {
                state = QStringLiteral("PAUSED_PLAYBACK");
            } else if (action == "GetTransportInfo") {
                // The action has already been logged, so a test can still count the reads that
                // were refused.
                if (refuseTransportInfo) return RawHttpResponder::answer(500, soapFault("501", "Action Failed"));
                return RawHttpResponder::answer(
                    200, soapAnswer(action, "<CurrentTransportState>" + state.toUtf8() + "</CurrentTransportState>"));
            } else if (action == "GetPositionInfo") {
                // A fixed position: 5.5 seconds into 200, the length that track() gives its songs.
                // The controller should turn this into 5500 and 200000 milliseconds.
                return RawHttpResponder::answer(
                    200, soapAnswer(action, "<TrackDuration>0:03:20</TrackDuration><RelTime>0:00:05.500</RelTime>"));
            } else if (action == "GetVolume") {
                return RawHttpResponder::answer(
                    200, soapAnswer(action, "<CurrentVolume>" + QByteArray::number(volume) + "</CurrentVolume>"));
            } else if (action == "SetVolume") {
                volume = soapArgument(request.body, "DesiredVolume").toInt();
            } else if (action.isEmpty()) {
                // Neither the description nor a SOAP call, such as the wrong path in the manual
                // add test.
                return RawHttpResponder::answer(404);
            }
            // Commands that carry nothing back, and actions not handled above, get an empty
            // success.
            return RawHttpResponder::answer(200, soapAnswer(action, {}));
        });
        if (!http.listen()) qFatal("renderer cannot listen");
    }

    // The renderer as a search would have found it, built without fetching the description.
    DlnaDevice device() const {
        DlnaDevice device;
        device.udn = QStringLiteral("uuid:scripted-1");
        device.friendlyName = QStringLiteral("Scripted TV");
        device.avTransportControlUrl = http.baseUrl() + QStringLiteral("/avt");
        device.renderingControlUrl = http.baseUrl() + QStringLiteral("/rc");
        device.host = QStringLiteral("127.0.0.1");
        return device;
    }

    // The actions other than the status reads, in order.
    QByteArrayList commands() const {
        QByteArrayList out;
        for (const QByteArray &action : actions)
            if (!action.startsWith("Get")) out << action;
        return out;
    }
};

// Leaves extension and format unset, which makes the expected transcode word "original".
Track track(const QString &id, const QString &title) {
    Track t(id, title);
    t.artist = QStringLiteral("Band");
    t.album = QStringLiteral("LP");
    t.durationSeconds = 200;
    return t;
}

// A free coroutine with the counter as a by-value parameter: the coroutine frame then owns a share
// of it. A coroutine lambda with captures would depend on the lambda object staying alive.
QCoro::Task<void> countCall(std::shared_ptr<int> calls) {
    ++*calls;
    co_return;
}

}  // namespace

class CastControllerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeMoravineServer> _server;
    // Built on *_server, so cleanup() destroys it before the server.
    std::unique_ptr<FakeAirPlayProxy> _proxy;
    std::unique_ptr<ScriptedRenderer> _renderer;
    std::shared_ptr<int> _hookCalls;
    // Read through a callback at the time of use, so a test can take the token away or give it
    // back without making a new controller.
    std::optional<QString> _mediaToken;
    std::shared_ptr<CastController> _cast;
    QUdpSocket _silentSsdp;  // holds a loopback port that never answers
    quint16 _silentSsdpPort = 0;

    // Reads the server's address, the hook counter and the silent port, so these must be set up
    // first. Tests that need other timings dispose the controller from init() before they replace
    // it.
    std::shared_ptr<CastController> makeController(CastControllerTimings timings = fastTimings(),
                                                   std::chrono::milliseconds listen = std::chrono::milliseconds(200)) {
        CastControllerDependencies deps;
        // Searches go to a loopback port where nobody answers.
        DlnaClientOptions dlnaOptions;
        // Group, port and bind address all point to loopback, so a search sends nothing into the
        // real network and cannot find a real television.
        dlnaOptions.discovery.group = QHostAddress(QHostAddress::LocalHost);
        dlnaOptions.discovery.port = _silentSsdpPort;
        dlnaOptions.discovery.bindAddress = QHostAddress(QHostAddress::LocalHost);
        dlnaOptions.discovery.sendPause = std::chrono::milliseconds(20);
        dlnaOptions.discovery.listenTime = listen;
        deps.dlna = std::make_shared<DlnaClient>(dlnaOptions);
        HttpClientOptions options;
        options.baseUrl = _server->baseUrl().toString();
        // The shared client would add the session's bearer; the proxy needs no more here.
        deps.airPlay = std::make_shared<AirPlayClient>(std::make_shared<HttpClient>(options));
        deps.onCastStarted = [calls = _hookCalls]() { return countCall(calls); };
        // The address ends in a slash on purpose: the expected URLs have a single one before
        // "api", so the controller has to drop it.
        deps.serverBaseUrl = [base = _server->baseUrl().toString() + QStringLiteral("/")]() {
            return std::optional<QString>(base);
        };
        // Captures this instead of the token, so each call sees the current value.
        deps.mediaToken = [this]() { return _mediaToken; };
        deps.timings = timings;
        return CastController::create(std::move(deps));
    }

    // Short pauses keep the tests quick, but their order matters: the end grace of 700 ms covers
    // more than four polls of 150 ms, so a stop seen by the first polls after a start still falls
    // within it.
    static CastControllerTimings fastTimings() {
        CastControllerTimings timings;
        timings.pollInterval = std::chrono::milliseconds(150);
        timings.settlePause = std::chrono::milliseconds(40);
        timings.videoSettlePause = std::chrono::milliseconds(40);
        timings.retryPause = std::chrono::milliseconds(100);
        timings.endGrace = std::chrono::milliseconds(700);
        return timings;
    }

    // Reads _renderer, so it must be called while the renderer exists; the returned target may
    // outlive it.
    CastDevice renderer() const { return CastDevice::fromDlna(_renderer->device()); }

    // Asks the fake server for its list with a client of its own, leaving the controller's state
    // untouched. The server must therefore be running, and an unknown id aborts the whole run.
    AirPlayDevice receiver(const QString &id) {
        const QList<AirPlayDevice> all = test::awaitTask(AirPlayClient(airPlayHttp()).getDevices());
        for (const AirPlayDevice &device : all)
            if (device.id == id) return device;
        qFatal("no such receiver");
    }

    std::shared_ptr<HttpClient> airPlayHttp() {
        HttpClientOptions options;
        options.baseUrl = _server->baseUrl().toString();
        return std::make_shared<HttpClient>(options);
    }

    // The id must come already percent-encoded. The tests compare whole strings, so the order of
    // the query parameters counts as well.
    QString streamUrl(const QString &encodedId, const QString &word) const {
        return _server->baseUrl().toString() + QStringLiteral("/api/v1/tracks/") + encodedId +
               QStringLiteral("/stream?transcode=") + word + QStringLiteral("&access_token=") + kMediaToken;
    }

private slots:
    void initTestCase() {
        // Its messages are checked in the Chinese catalogue.
        AppLocalizations::setActiveLocaleName(QStringLiteral("zh"));
        // The socket is bound but never read. Holding the port for the whole run keeps other
        // programs from taking it and answering a search. It has to happen here, before init()
        // makes the first controller.
        QVERIFY(_silentSsdp.bind(QHostAddress(QHostAddress::LocalHost), 0));
        _silentSsdpPort = _silentSsdp.localPort();
    }

    void init() {
        _server = std::make_unique<FakeMoravineServer>();
        QVERIFY(_server->listen());
        // Comes after listen() and before the controller, which takes the server's address when it
        // is made.
        _proxy = std::make_unique<FakeAirPlayProxy>(*_server);
        _proxy->addReceiver(QStringLiteral("kitchen"), QStringLiteral("Kitchen"));
        _proxy->addReceiver(QStringLiteral("den"), QStringLiteral("Den"));
        // Only this id has a video, so casts of other ids go out as audio.
        test::installCastVideos(*_server, {QStringLiteral("with-video")});
        _renderer = std::make_unique<ScriptedRenderer>();
        _hookCalls = std::make_shared<int>(0);
        _mediaToken = kMediaToken;
        _cast = makeController();
    }

    void cleanup() {
        // Dispose stops the controller's work while renderer and server still exist; merely
        // dropping the pointer would not do, because a running cast may hold its own reference.
        // The test for null covers tests that released the controller themselves.
        if (_cast) _cast->dispose();
        _cast.reset();
        _renderer.reset();
        _proxy.reset();
        _server.reset();
    }

    // ---- DLNA casts ----

    void audioCastUsesTheTranscodeWordOfTheFormat_data() {
        QTest::addColumn<std::optional<QString>>("extension");
        QTest::addColumn<std::optional<QString>>("format");
        QTest::addColumn<QString>("word");
        QTest::newRow("flac") << std::optional<QString>("flac") << std::optional<QString>("FLAC") << "original";
        // A leading dot and upper case must both be tolerated.
        QTest::newRow(".APE") << std::optional<QString>(".APE") << std::optional<QString>() << "mp3";
        // Without an extension the format alone decides.
        QTest::newRow("format DSF") << std::optional<QString>() << std::optional<QString>("DSF") << "mp3";
        QTest::newRow("aiff") << std::optional<QString>("aiff") << std::optional<QString>("audio/aiff") << "mp3";
        QTest::newRow("mp3") << std::optional<QString>("mp3") << std::optional<QString>("mp3") << "original";
        // With nothing to go by, the stream is left as it is instead of being transcoded.
        QTest::newRow("nothing known") << std::optional<QString>() << std::optional<QString>() << "original";
    }

    void audioCastUsesTheTranscodeWordOfTheFormat() {
        QFETCH(std::optional<QString>, extension);
        QFETCH(std::optional<QString>, format);
        QFETCH(QString, word);
        // The blank and the slash check the encoding: "a b/1" must become "a%20b%2F1", or the
        // slash would split the id into two path segments.
        Track song = track(QStringLiteral("a b/1"), QStringLiteral("Song"));
        song.extension = extension;
        song.format = format;
        test::awaitTask(_cast->castTrack(song, renderer()));
        QCOMPARE(_renderer->uris, QStringList{streamUrl(QStringLiteral("a%20b%2F1"), word)});
        // Whatever the renderer was playing is stopped before the new URI is set, and Play comes
        // last.
        QCOMPARE(_renderer->commands(), (QByteArrayList{"Stop", "SetAVTransportURI", "Play"}));
        // The server was asked for a video first, with the media token.
        const auto probe = _server->lastRequest(QStringLiteral("/api/v1/tracks/a b/1/cast.mp4"));
        // HEAD is enough to learn whether a video exists; nothing is downloaded for the question.
        QCOMPARE(probe.method, QByteArray("HEAD"));
        QCOMPARE(probe.queryValue(QStringLiteral("access_token")), kMediaToken);
    }

    void aCastStartsPollingAndPausesTheMusicPlayer() {
        test::awaitTask(_cast->castTrack(track(QStringLiteral("1"), QStringLiteral("Song")), renderer()));
        const CastState state = _cast->state();
        // This flag covers the cast procedure only and falls back once castTrack() has finished,
        // even though the renderer goes on playing.
        QVERIFY(!state.isCasting);
        QVERIFY(!state.error);
        QCOMPARE(state.activeDevice->udn, QStringLiteral("uuid:scripted-1"));
        QVERIFY(!state.activeAirPlayDevice);
        QCOMPARE(state.playbackStatus->transportState, QStringLiteral("PLAYING"));
        // Comes from the renderer's own GetVolume answer, not from the 60 that a controller starts
        // with.
        QCOMPARE(state.volume, 40);
        QCOMPARE(*_hookCalls, 1);
        QVERIFY(_cast->isPolling());
        const CastRemoteState remote = state.remote();
        QVERIFY(remote.isPlaying);
        // From the renderer's "0:00:05.500"; the fraction of a second must survive.
        QCOMPARE(remote.positionMs, 5500);
        QCOMPARE(remote.durationMs, 200000);
        QCOMPARE(remote.device->compositeId(), QStringLiteral("dlna:uuid:scripted-1"));
    }

    void aTrackWithAVideoIsCastAsVideo() {
        test::awaitTask(_cast->castTrack(track(QStringLiteral("with-video"), QStringLiteral("Clip")), renderer()));
        const QString video = _server->baseUrl().toString() +
                              QStringLiteral("/api/v1/tracks/with-video/cast.mp4?access_token=") + kMediaToken;
        // One accepted URI: once the renderer takes the video, no audio URL follows.
        QCOMPARE(_renderer->uris, QStringList{video});
        QVERIFY(_renderer->metadata.first().contains("object.item.videoItem"));
        QVERIFY(_renderer->metadata.first().contains("resolution=&quot;1280x720&quot;") ||
                _renderer->metadata.first().contains("1280x720"));
    }

    void aRendererThatRefusesTheVideoGetsTheAudio_data() {
        QTest::addColumn<QByteArray>("refusal");
        // The two rows differ only in the HTTP status. A fault must count as a refusal even when
        // it arrives in a 200.
        QTest::newRow("fault in a 4xx") << RawHttpResponder::answer(400, soapFault("714", "Illegal MIME-type"));
        QTest::newRow("fault in a 200") << RawHttpResponder::answer(200, soapFault("714", "Illegal MIME-type"));
    }

    void aRendererThatRefusesTheVideoGetsTheAudio() {
        QFETCH(QByteArray, refusal);
        _renderer->videoRefusal = refusal;
        test::awaitTask(_cast->castTrack(track(QStringLiteral("with-video"), QStringLiteral("Clip")), renderer()));
        // The refused video left no entry in the list, so the audio stream is the first and only
        // one.
        QCOMPARE(_renderer->uris, QStringList{streamUrl(QStringLiteral("with-video"), QStringLiteral("original"))});
        QVERIFY(_renderer->metadata.first().contains("object.item.audioItem.musicTrack"));
        QVERIFY(!_cast->state().error);
        // Two attempts were made but it is one cast, so the music player is paused once.
        QCOMPARE(*_hookCalls, 1);
    }

    // 500 and above are the HTTP client's error, a fault sent with it too:
    // the cast fails instead of falling back to the audio.
    void aVideoAnswerOf500FailsTheCast_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("without a fault") << RawHttpResponder::answer(500, "broken");
        QTest::newRow("with a fault") << RawHttpResponder::answer(500, soapFault("714", "Illegal MIME-type"));
    }
    void aVideoAnswerOf500FailsTheCast() {
        QFETCH(QByteArray, answer);
        _renderer->videoRefusal = answer;
        try {
            test::awaitTask(_cast->castTrack(track(QStringLiteral("with-video"), QStringLiteral("Clip")), renderer()));
            QFAIL("the cast succeeded");
        } catch (const HttpFailure &) {
        }
        // The scripted refusal concerns video only, so an audio URI would have been accepted and
        // listed. The empty list shows that none was tried.
        QVERIFY(_renderer->uris.isEmpty());
        // Told as the device's error, not the server's, and without the HTTP client's own text.
        QCOMPARE(*_cast->state().error, QStringLiteral("投送失败: 设备返回了错误（HTTP 状态码 500）。"));
        QVERIFY(!_cast->state().isCasting);
        QCOMPARE(*_hookCalls, 0);
        QVERIFY(!_cast->isPolling());
    }

    // A renderer that answers the track's URI with an HTTP error and no
    // fault plays nothing: the user reads the device's HTTP error.
    void aRefusedUriIsToldAsTheHttpError_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::newRow("404 without a body") << RawHttpResponder::answer(404) << 404;
        // The body looks like a success answer, but the status must win.
        QTest::newRow("400 with a plain SOAP body")
            << RawHttpResponder::answer(400, "<s:Envelope><s:Body><u:SetAVTransportURIResponse/></s:Body></s:Envelope>")
            << 400;
        QTest::newRow("403 with an HTML page") << RawHttpResponder::answer(403, "<html>forbidden</html>") << 403;
    }
    void aRefusedUriIsToldAsTheHttpError() {
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        _renderer->uriRefusal = answer;
        try {
            test::awaitTask(_cast->castTrack(track(QStringLiteral("song-1"), QStringLiteral("Song")), renderer()));
            QFAIL("the cast succeeded");
        } catch (const HttpFailure &) {
        }
        // Play after a refused URI could restart whatever the renderer had loaded before.
        QVERIFY(!_renderer->actions.contains("Play"));
        QCOMPARE(*_cast->state().error,
                 QStringLiteral("投送失败: 设备返回了错误（HTTP 状态码 %1）。").arg(status));
        QVERIFY(!_cast->state().isCasting);
        QCOMPARE(*_hookCalls, 0);
    }

    // A target that cannot be reached is told in the user's words: no type
    // name, no system message.
    void anUnreachableTargetIsToldInWords_data() {
        QTest::addColumn<bool>("airPlay");
        QTest::addColumn<QString>("error");
        QTest::newRow("renderer gone") << false << "投送失败: 无法连接该设备，请确认设备已开启并与本机处于同一网络。";
        QTest::newRow("server gone (AirPlay)")
            << true << "投送失败: 岚舟处于离线状态：无法连接服务器。已下载的歌曲和本地音乐仍可播放。";
    }
    void anUnreachableTargetIsToldInWords() {
        QFETCH(bool, airPlay);
        QFETCH(QString, error);
        // The target is made while both sides still run: receiver() has to ask the server and
        // renderer() reads the scripted one.
        const CastDevice target = airPlay ? CastDevice::fromAirPlay(receiver(QStringLiteral("kitchen"))) : renderer();
        // Each row removes the side its cast talks to: AirPlay goes through the server, while a
        // renderer is addressed directly.
        if (airPlay) _server->stop();
        else _renderer.reset();
        // The two ways may throw different types, so only the common base is asked for; the text
        // that the user reads is checked below.
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 test::awaitTask(_cast->castTrack(track(QStringLiteral("1"), QStringLiteral("Song")), target)));
        QCOMPARE(_cast->state().error.value_or(QString()), error);
    }

    void aRefusedStreamFailsWithTheRenderersWords() {
        // Only one call is refused, so a second attempt would have gone through. The exception
        // shows that a cast asked for directly is not retried, unlike the next track of a cast
        // list.
        _renderer->refuseNextUris = 1;
        try {
            test::awaitTask(_cast->castTrack(track(QStringLiteral("1"), QStringLiteral("Song")), renderer()));
            QFAIL("the cast succeeded");
        } catch (const DlnaException &e) {
            // The state carries the exception's own text behind the usual prefix, so the
            // renderer's error number reaches the user.
            QCOMPARE(*_cast->state().error, QStringLiteral("投送失败: ") + e.message());
            QVERIFY2(e.message().contains(QStringLiteral("716")), qPrintable(e.message()));
        }
        // The active target stays; nothing polls it and the player was not paused.
        QCOMPARE(_cast->state().activeDevice->udn, QStringLiteral("uuid:scripted-1"));
        QVERIFY(!_cast->isPolling());
        QCOMPARE(*_hookCalls, 0);
    }

    void noCastUrlCarriesTheSessionToken() {
        // Without a media token the cast is refused before anything reaches
        // the renderer; the session token is never a substitute.
        _mediaToken.reset();
        try {
            test::awaitTask(_cast->castTrack(track(QStringLiteral("1"), QStringLiteral("Song")), renderer()));
            QFAIL("a cast without a media token went out");
        } catch (const CastRefused &refusal) {
            // A refusal by the controller itself is shown without the "投送失败" prefix.
            QCOMPARE(*_cast->state().error, refusal.message());
            QVERIFY(refusal.message().contains(QStringLiteral("媒体访问令牌")));
        }
        QVERIFY(_renderer->actions.isEmpty());
        // Even the question for a video would need the token, so it is not asked either.
        QCOMPARE(_server->requestCount(QStringLiteral("/api/v1/tracks/1/cast.mp4")), 0);
        QCOMPARE(*_hookCalls, 0);
        QVERIFY(!_cast->isPolling());

        _mediaToken = kMediaToken;
        // The same controller casts normally once the token is back; the earlier refusal leaves
        // nothing behind that blocks it.
        test::awaitTask(_cast->castTrack(track(QStringLiteral("1"), QStringLiteral("Song")), renderer()));
        for (const QString &uri : std::as_const(_renderer->uris)) QVERIFY(!uri.contains(kSessionToken));
        QCOMPARE(QUrlQuery(QUrl(_renderer->uris.first())).queryItemValue(QStringLiteral("access_token")), kMediaToken);
    }

    // Without a server address the DLNA cast ends with the reason, not as a
    // failure; the music player is paused and the target polled as after a cast.
    void withoutAServerAddressTheCastEndsWithItsReason() {
        // The address callback is fixed when the controller is made, so this case needs one of its
        // own, built like those of makeController().
        _cast->dispose();
        CastControllerDependencies deps;
        DlnaClientOptions dlnaOptions;
        dlnaOptions.discovery.group = QHostAddress(QHostAddress::LocalHost);
        dlnaOptions.discovery.port = _silentSsdpPort;
        dlnaOptions.discovery.bindAddress = QHostAddress(QHostAddress::LocalHost);
        deps.dlna = std::make_shared<DlnaClient>(dlnaOptions);
        deps.airPlay = std::make_shared<AirPlayClient>(airPlayHttp());
        deps.onCastStarted = [calls = _hookCalls]() { return countCall(calls); };
        // Not an empty optional but a text with nothing left once blanks and the slash are
        // removed; that has to count as no address too.
        deps.serverBaseUrl = []() { return std::optional<QString>(QStringLiteral(" / ")); };
        deps.mediaToken = [this]() { return _mediaToken; };
        deps.timings = fastTimings();
        _cast = CastController::create(std::move(deps));
        // Returns normally. The reason is found in the state's error, and the checks below show
        // the hook called and the poll running.
        test::awaitTask(_cast->castTrack(track(QStringLiteral("1"), QStringLiteral("Song")), renderer()));
        QCOMPARE(*_cast->state().error, QStringLiteral("无法投送：未取得服务器地址。请重新登录后再试。"));
        QVERIFY(!_cast->state().isCasting);
        QVERIFY(_renderer->uris.isEmpty());
        QCOMPARE(*_hookCalls, 1);
        QVERIFY(_cast->isPolling());
    }

    // The "local:" prefix marks a file that the server does not have, so there is no URL to give
    // to a target. Both ways in, the general cast and the AirPlay one, must refuse it.
    void aLocalTrackIsNeverCast() {
        try {
            test::awaitTask(_cast->castTrack(track(QStringLiteral("local:/home/me/a.flac"), QStringLiteral("A")), renderer()));
            QFAIL("a local file was cast");
        } catch (const CastRefused &) {
        }
        QVERIFY(_renderer->actions.isEmpty());
        try {
            test::awaitTask(_cast->castToAirPlay(receiver(QStringLiteral("kitchen")),
                                                 track(QStringLiteral("local:/home/me/a.flac"), QStringLiteral("A"))));
            QFAIL("a local file was cast");
        } catch (const CastRefused &) {
        }
        QCOMPARE(_server->requestCount(QStringLiteral("/api/v1/airplay/play")), 0);
    }

    void aRendererThatNeverStartsIsExplained() {
        // No poll may read the renderer while the settle reads are counted.
        CastControllerTimings timings = fastTimings();
        // Ten minutes puts the first poll far beyond the end of the test, so the counted reads all
        // belong to the cast.
        timings.pollInterval = std::chrono::minutes(10);
        _cast->dispose();
        _cast = makeController(timings);
        _renderer->stateAfterPlay = QStringLiteral("NO_MEDIA_PRESENT");
        test::awaitTask(_cast->castTrack(track(QStringLiteral("1"), QStringLiteral("Song")), renderer()));
        // The first read and three more.
        QCOMPARE(_renderer->actions.count("GetTransportInfo"), 4);
        // The text names the song, the device and the server address without its trailing slash,
        // so the user knows which connection to check.
        const QString expected = QStringLiteral("已把《Song》发给 Scripted TV，但它一直没有开始播放。常见原因：这台设备连不到 ") +
                                 _server->baseUrl().toString() +
                                 QStringLiteral("（检查设备与服务器的网络、服务器端口是否对它开放），或设备需要在电视上手动确认。");
        QCOMPARE(_cast->state().error, std::optional<QString>(expected));
        // Not a failure: polling runs and the player was paused.
        QVERIFY(_cast->isPolling());
        // The renderer accepted the cast, so the local player was paused as usual even though no
        // sound has started.
        QCOMPARE(*_hookCalls, 1);
    }

    void aTransitioningRendererEndsTheSettleReads() {
        // No poll may read the renderer while the settle reads are counted.
        CastControllerTimings timings = fastTimings();
        timings.pollInterval = std::chrono::minutes(10);
        _cast->dispose();
        _cast = makeController(timings);
        _renderer->stateAfterPlay = QStringLiteral("TRANSITIONING");
        test::awaitTask(_cast->castTrack(track(QStringLiteral("1"), QStringLiteral("Song")), renderer()));
        // The number of reads depends on what the renderer says: one for PLAYING, two for
        // TRANSITIONING, four for a renderer that does not start.
        QCOMPARE(_renderer->actions.count("GetTransportInfo"), 2);
        QCOMPARE(_cast->state().playbackStatus->transportState, QStringLiteral("TRANSITIONING"));
        QVERIFY(!_cast->state().error);
    }

    void castsRunOneAtATime() {
        // Two casts asked for at once: the second's SOAP calls start only
        // when the first has finished, status reads included.
        auto first = _cast->castTrack(track(QStringLiteral("1"), QStringLiteral("One")), renderer());
        // QCoro tasks start at the call, so both casts are under way before either is awaited. The
        // order seen at the renderer is therefore the controller's doing, not that of the awaits
        // below.
        auto second = _cast->castTrack(track(QStringLiteral("2"), QStringLiteral("Two")), renderer());
        test::awaitTask(std::move(first));
        test::awaitTask(std::move(second));
        QCOMPARE(_renderer->commands(),
                 (QByteArrayList{"Stop", "SetAVTransportURI", "Play", "Stop", "SetAVTransportURI", "Play"}));
        // Cuts out the part between the first Play and the second cast's Stop. The one read in it
        // is the first cast's settle read; had the second cast started early, its Stop would have
        // come before that read.
        const qsizetype firstPlay = _renderer->actions.indexOf("Play");
        const qsizetype secondStop = _renderer->actions.indexOf("Stop", firstPlay);
        QCOMPARE(_renderer->actions.mid(firstPlay, secondStop - firstPlay).count("GetTransportInfo"), 1);
        QCOMPARE(_renderer->uris.last(), streamUrl(QStringLiteral("2"), QStringLiteral("original")));
    }

    void transportDoesNotWaitForACastThatSettles_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("pause") << "pause" << QByteArray("Pause");
        QTest::newRow("resume") << "resume" << QByteArray("Play");
        QTest::newRow("stop") << "stop" << QByteArray("Stop");
        QTest::newRow("volume") << "volume" << QByteArray("SetVolume");
    }

    void transportDoesNotWaitForACastThatSettles() {
        // The renderer stays stopped after Play, so the cast goes on reading
        // its status for a while; the user's command reaches it meanwhile.
        QFETCH(QString, command);
        QFETCH(QByteArray, sent);
        CastControllerTimings slow = fastTimings();
        // Long pauses between the settle reads open a window in which the command can be seen to
        // arrive before the cast ends.
        slow.settlePause = std::chrono::milliseconds(600);
        _cast->dispose();
        _cast = makeController(slow);
        _renderer->stateAfterPlay = QStringLiteral("STOPPED");
        auto cast = _cast->castTrack(track(QStringLiteral("1"), QStringLiteral("One")), renderer());
        // Once Play has arrived, the cast sends only status reads, which commands() leaves out.
        // The next entry must therefore be the user's command.
        QTRY_VERIFY(_renderer->commands().contains("Play"));
        const qsizetype before = _renderer->commands().size();
        // The task starts at once and is kept until it is awaited below; awaiting it here would
        // hide whether the command had to wait for the cast.
        QCoro::Task<void> act = command == QLatin1String("pause")    ? _cast->pause()
                                : command == QLatin1String("resume") ? _cast->resume()
                                : command == QLatin1String("stop")   ? _cast->stop()
                                                                     : _cast->setVolume(33);
        QTRY_COMPARE(_renderer->commands().size(), before + 1);
        QCOMPARE(_renderer->commands().last(), sent);
        // Checked right after the command reached the renderer: the cast still runs, so the
        // command did not queue behind it.
        QVERIFY(_cast->state().isCasting);
        test::awaitTask(std::move(act));
        // Both tasks are awaited before the test ends, so that no cast is left running into
        // cleanup().
        test::awaitTask(std::move(cast));
        QVERIFY(!_cast->state().isCasting);
    }

    // ---- AirPlay casts and switching targets ----

    void anAirPlayCastGoesThroughTheServer() {
        const AirPlayDevice kitchen = receiver(QStringLiteral("kitchen"));
        test::awaitTask(_cast->castToAirPlay(kitchen, track(QStringLiteral("7"), QStringLiteral("Song"))));
        const QJsonObject body = _server->lastRequest(QStringLiteral("/api/v1/airplay/play")).jsonObject();
        QCOMPARE(body.value("device_id").toString(), QStringLiteral("kitchen"));
        // No volume was set and no renderer was asked, so this is the value the controller starts
        // with.
        QCOMPARE(body.value("volume").toInt(), 60);
        // Sent in milliseconds: the 200 seconds of track() become 200000.
        QCOMPARE(body.value("duration_ms").toInt(), 200000);
        const CastState state = _cast->state();
        QCOMPARE(state.activeAirPlayDevice->id, QStringLiteral("kitchen"));
        QVERIFY(!state.activeDevice);
        QCOMPARE(state.airPlayStatus->state, QStringLiteral("playing"));
        QCOMPARE(state.remote().title, std::optional<QString>(QStringLiteral("Song")));
        QCOMPARE(state.volume, 60);
        QCOMPARE(*_hookCalls, 1);
        QVERIFY(_cast->isPolling());
        // A cast to a receiver must not touch the renderer, which was never a target here.
        QVERIFY(_renderer->actions.isEmpty());
    }

    void anAutoPushCastLeavesTheMusicPlayerPlaying() {
        // The last argument turns off only the hook that pauses the music player; the receiver is
        // polled like any other.
        test::awaitTask(_cast->castToAirPlay(receiver(QStringLiteral("kitchen")),
                                             track(QStringLiteral("7"), QStringLiteral("Song")), false));
        QCOMPARE(*_hookCalls, 0);
        QVERIFY(_cast->isPolling());
    }

    void aReceiverVolumeOfZeroKeepsTheVolume() {
        // Set while there is no target, so it only changes the controller's own value, which the
        // cast then takes along.
        test::awaitTask(_cast->setVolume(35));
        // The receiver claims a volume of 0 while playing. Taking it over would send the next cast
        // out silent, so the 35 must stay.
        _proxy->state().statusResponse = HttpResponse::json(QJsonObject{{"state", "playing"}, {"volume", 0}});
        test::awaitTask(_cast->castTrack(track(QStringLiteral("7"), QStringLiteral("Song")),
                                         CastDevice::fromAirPlay(receiver(QStringLiteral("kitchen")))));
        QCOMPARE(_cast->state().volume, 35);
        QCOMPARE(_server->lastRequest(QStringLiteral("/api/v1/airplay/play")).jsonObject().value("volume").toInt(), 35);
    }

    void theNewTargetIsTheOnlyActiveOne() {
        test::awaitTask(_cast->castTrack(track(QStringLiteral("1"), QStringLiteral("Song")), renderer()));
        test::awaitTask(_cast->castTrack(track(QStringLiteral("2"), QStringLiteral("Song")),
                                         CastDevice::fromAirPlay(receiver(QStringLiteral("den")))));
        QVERIFY(!_cast->state().activeDevice);
        QCOMPARE(_cast->state().activeCastDevice()->compositeId(), QStringLiteral("airplay:den"));
        QCOMPARE(_cast->state().remote().device->compositeId(), QStringLiteral("airplay:den"));
        // The poll follows the receiver now, not the renderer.
        _renderer->actions.clear();
        const int before = _server->requestCount(QStringLiteral("/api/v1/airplay/status"));
        // Two more status requests mean that the timer has fired again since the switch; a poll
        // that still followed the renderer would have shown up by then.
        QTRY_VERIFY_WITH_TIMEOUT(_server->requestCount(QStringLiteral("/api/v1/airplay/status")) >= before + 2, 20000);
        QVERIFY(_renderer->actions.isEmpty());

        // The switch back checks the other direction: choosing a renderer clears the receiver.
        test::awaitTask(_cast->castTrack(track(QStringLiteral("3"), QStringLiteral("Song")), renderer()));
        QVERIFY(!_cast->state().activeAirPlayDevice);
        QCOMPARE(_cast->state().activeCastDevice()->compositeId(), QStringLiteral("dlna:uuid:scripted-1"));
    }

    void aFailedAirPlayCastKeepsTheServersWords() {
        // The failure carries its own text in the JSON body, and that text, not the status 409, is
        // what the user should read.
        _proxy->state().commandFailures.insert(
            QStringLiteral("play"), HttpResponse::json(QJsonObject{{"error", "receiver busy"}}, 409));
        try {
            test::awaitTask(_cast->castToAirPlay(receiver(QStringLiteral("kitchen")),
                                                 track(QStringLiteral("7"), QStringLiteral("Song"))));
            QFAIL("the cast succeeded");
        } catch (const AirPlayException &) {
        }
        QCOMPARE(_cast->state().error,
                 std::optional<QString>(QStringLiteral("投送失败: receiver busy")));
        // Any later publication clears it.
        test::awaitTask(_cast->setVolume(20));
        // An error is not kept from one state to the next, so even an unrelated change such as the
        // volume removes it.
        QVERIFY(!_cast->state().error);
    }

    void theNextPollClearsAnError() {
        // The first cast succeeds and starts the poll, which the failing second one must leave
        // running.
        test::awaitTask(_cast->castToAirPlay(receiver(QStringLiteral("kitchen")),
                                             track(QStringLiteral("7"), QStringLiteral("Song"))));
        _proxy->state().commandFailures.insert(QStringLiteral("play"), HttpResponse::empty(503));
        try {
            test::awaitTask(_cast->castToAirPlay(receiver(QStringLiteral("kitchen")),
                                                 track(QStringLiteral("8"), QStringLiteral("Next"))));
        } catch (const AirPlayException &) {
        }
        QVERIFY(_cast->state().error);
        QVERIFY(_cast->isPolling());  // a failed cast does not stop the poll
        // The next status that the poll publishes carries no error, so the message goes away
        // without the user's doing.
        QTRY_VERIFY_WITH_TIMEOUT(!_cast->state().error, 20000);
    }

    // ---- the cast list ----

    void theCastListMovesOnWhenTheRendererFinishes() {
        test::awaitTask(_cast->castQueue({track(QStringLiteral("1"), QStringLiteral("One")),
                                          track(QStringLiteral("2"), QStringLiteral("Two"))},
                                         renderer(), 0));
        QCOMPARE(_renderer->uris.size(), 1);
        // Acts out the natural end of the track. The poll has to see the stop after the track had
        // been playing, and after the end grace.
        _renderer->state = QStringLiteral("STOPPED");
        QTRY_COMPARE_WITH_TIMEOUT(_renderer->uris.size(), 2, 20000);
        QCOMPARE(_renderer->uris.last(), streamUrl(QStringLiteral("2"), QStringLiteral("original")));
        QCOMPARE(_cast->castQueueIndex(), 1);
        // The hook runs for each track that starts, also for those the list starts by itself. The
        // wait is needed because the call comes after the URI that was seen above.
        QTRY_COMPARE_WITH_TIMEOUT(*_hookCalls, 2, 20000);
        // The last track ends: the poll stops and the list is forgotten.
        QTRY_VERIFY_WITH_TIMEOUT(_cast->state().playbackStatus && _cast->state().playbackStatus->isPlaying(), 20000);
        _renderer->state = QStringLiteral("STOPPED");
        QTRY_VERIFY_WITH_TIMEOUT(!_cast->isPolling(), 20000);
        QVERIFY(!_cast->castQueueTracks());
        // No third URI: the list does not start again from the top.
        QCOMPARE(_renderer->uris.size(), 2);
    }

    void anEndTooSoonOrWithoutPlayingDoesNotMoveOn_data() {
        QTest::addColumn<QString>("afterPlay");
        QTest::addColumn<int>("graceMs");
        QTest::addColumn<bool>("unread");
        // A grace of one minute outlasts the test, so each stop that the poll sees falls within
        // it.
        QTest::newRow("stopped within the grace") << QStringLiteral("PLAYING") << 60000 << false;
        // With no grace at all, only the missing PLAYING state can hold the list back.
        QTest::newRow("never playing") << QStringLiteral("STOPPED") << 0 << false;
        // A read that fails says nothing of the track: its end is not assumed.
        QTest::newRow("the state not read") << QStringLiteral("PLAYING") << 0 << true;
    }

    void anEndTooSoonOrWithoutPlayingDoesNotMoveOn() {
        QFETCH(QString, afterPlay);
        QFETCH(int, graceMs);
        QFETCH(bool, unread);
        CastControllerTimings timings = fastTimings();
        timings.endGrace = std::chrono::milliseconds(graceMs);
        _cast->dispose();
        _cast = makeController(timings);
        _renderer->stateAfterPlay = afterPlay;
        test::awaitTask(_cast->castQueue({track(QStringLiteral("1"), QStringLiteral("One")),
                                          track(QStringLiteral("2"), QStringLiteral("Two"))},
                                         renderer(), 0));
        _renderer->state = QStringLiteral("STOPPED");
        // Set after the cast, so the cast itself settles normally and only the polls are refused.
        _renderer->refuseTransportInfo = unread;
        const int reads = int(_renderer->actions.count("GetTransportInfo"));
        // Four further reads give the poll several chances to move on by mistake. Refused reads
        // count too, as the renderer logs an action before it answers.
        QTRY_VERIFY_WITH_TIMEOUT(_renderer->actions.count("GetTransportInfo") >= reads + 4, 20000);
        QCOMPARE(_renderer->uris.size(), 1);
        QCOMPARE(_cast->castQueueIndex(), 0);
        if (unread) {
            // The last state told stays, and the poll goes on.
            QVERIFY(_cast->state().playbackStatus && _cast->state().playbackStatus->isPlaying());
            QVERIFY(_cast->isPolling());
        }
    }

    void aListStartedPastItsEndStartsWithItsLastTrack() {
        // Index 5 in a list of three is brought back to 2, the last track, instead of being
        // refused.
        test::awaitTask(_cast->castQueue({track(QStringLiteral("1"), QStringLiteral("One")),
                                          track(QStringLiteral("2"), QStringLiteral("Two")),
                                          track(QStringLiteral("3"), QStringLiteral("Three"))},
                                         renderer(), 5));
        QCOMPARE(_renderer->uris, QStringList{streamUrl(QStringLiteral("3"), QStringLiteral("original"))});
        QCOMPARE(_cast->castQueueIndex(), 2);
        _renderer->state = QStringLiteral("STOPPED");
        // The clamped track is also treated as the last one when it ends: nothing follows and the
        // list is dropped.
        QTRY_VERIFY_WITH_TIMEOUT(!_cast->isPolling(), 20000);
        QVERIFY(!_cast->castQueueTracks());
    }

    void aRefusedNextTrackIsTriedOnceMore_data() {
        QTest::addColumn<int>("refusals");
        QTest::addColumn<bool>("moved");
        QTest::newRow("refused once") << 1 << true;
        QTest::newRow("refused twice") << 2 << false;
    }

    void aRefusedNextTrackIsTriedOnceMore() {
        QFETCH(int, refusals);
        QFETCH(bool, moved);
        test::awaitTask(_cast->castQueue({track(QStringLiteral("1"), QStringLiteral("One")),
                                          track(QStringLiteral("2"), QStringLiteral("Two")),
                                          track(QStringLiteral("3"), QStringLiteral("Three"))},
                                         renderer(), 0));
        // Set only now, so the first track is unaffected and the refusals meet the automatic step
        // to the second one.
        _renderer->refuseNextUris = refusals;
        _renderer->state = QStringLiteral("STOPPED");
        if (moved) {
            QTRY_COMPARE_WITH_TIMEOUT(_renderer->uris.size(), 2, 20000);
            // One call for the first track, one refused and one accepted for the second.
            QCOMPARE(_renderer->actions.count("SetAVTransportURI"), 3);
            QTRY_VERIFY_WITH_TIMEOUT(_cast->isPolling(), 20000);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!_cast->isPolling(), 20000);
            // Again three calls: the first track and two refused tries for the second. There is no
            // third try, and the list does not skip to track three.
            QCOMPARE(_renderer->actions.count("SetAVTransportURI"), 3);
            QCOMPARE(_renderer->uris.size(), 1);
            // The list and its position stay.
            QVERIFY(_cast->castQueueTracks());
            // The position moves on before the next track is cast, so after the failure it names
            // the track that was refused.
            QCOMPARE(_cast->castQueueIndex(), 1);
        }
    }

    void stopForgetsTheList() {
        test::awaitTask(_cast->castQueue({track(QStringLiteral("1"), QStringLiteral("One")),
                                          track(QStringLiteral("2"), QStringLiteral("Two"))},
                                         renderer(), 0));
        // Leaves the renderer in the same STOPPED state as a track that has ended. Only forgetting
        // the list keeps the poll from casting the next one.
        test::awaitTask(_cast->stop());
        QVERIFY(!_cast->castQueueTracks());
        QCOMPARE(_cast->state().playbackStatus->transportState, QStringLiteral("STOPPED"));
        QVERIFY(_cast->isPolling());  // stop does not end the poll
        const int reads = int(_renderer->actions.count("GetTransportInfo"));
        // Three more reads of STOPPED without a new URI show that the poll does not take the
        // user's stop for the end of a track.
        QTRY_VERIFY_WITH_TIMEOUT(_renderer->actions.count("GetTransportInfo") >= reads + 3, 20000);
        QCOMPARE(_renderer->uris.size(), 1);
    }

    // ---- transport and volume ----

    void transportOnARenderer() {
        test::awaitTask(_cast->castTrack(track(QStringLiteral("1"), QStringLiteral("One")), renderer()));
        // Leaves out the commands of the cast itself, so the comparison below covers only the
        // transport calls.
        _renderer->actions.clear();
        test::awaitTask(_cast->pause());
        QVERIFY(_cast->state().remote().isPaused);
        test::awaitTask(_cast->resume());
        QVERIFY(_cast->state().remote().isPlaying);
        test::awaitTask(_cast->seek(30000));  // renderers are not sought
        test::awaitTask(_cast->setVolume(25));
        // The list has no Seek between Play and SetVolume: the call for a renderer returns without
        // sending anything.
        QCOMPARE(_renderer->commands(), (QByteArrayList{"Pause", "Play", "SetVolume"}));
        QCOMPARE(_renderer->volume, 25);
        QCOMPARE(_cast->state().volume, 25);
    }

    void transportOnAReceiver() {
        test::awaitTask(_cast->castToAirPlay(receiver(QStringLiteral("kitchen")),
                                             track(QStringLiteral("7"), QStringLiteral("Song"))));
        test::awaitTask(_cast->pause());
        QVERIFY(_cast->state().remote().isPaused);
        test::awaitTask(_cast->seek(61000));
        // The position asked for is visible as soon as the call has finished; no waiting for a
        // poll is needed. Receivers can be sought, renderers cannot.
        QCOMPARE(_cast->state().remote().positionMs, 61000);
        test::awaitTask(_cast->setVolume(15));
        QCOMPARE(_proxy->receiver(QStringLiteral("kitchen")).volume, 15);
        test::awaitTask(_cast->resume());
        QVERIFY(_cast->state().remote().isPlaying);
        _proxy->state().commandFailures.insert(QStringLiteral("stop"), HttpResponse::empty(500));
        // The await must not throw, although the server answers 500.
        test::awaitTask(_cast->stop());  // refused: swallowed
        QVERIFY(!_cast->state().error);
    }

    void withoutATargetOnlyTheVolumeChanges() {
        // The volume is kept for the next target, while pause and seek have nothing to act on and
        // send nothing.
        test::awaitTask(_cast->setVolume(80));
        test::awaitTask(_cast->pause());
        test::awaitTask(_cast->seek(1000));
        QCOMPARE(_cast->state().volume, 80);
        QVERIFY(_renderer->actions.isEmpty());
        QCOMPARE(_server->requestCount(QStringLiteral("/api/v1/airplay/volume")), 0);
        QCOMPARE(_server->requestCount(QStringLiteral("/api/v1/airplay/control")), 0);
    }

    void disconnectLeavesTheTargetPlaying() {
        test::awaitTask(_cast->castQueue({track(QStringLiteral("1"), QStringLiteral("One"))}, renderer(), 0));
        _renderer->actions.clear();
        // Only the controller forgets the target. No Stop goes out, which the empty command list
        // below confirms.
        _cast->disconnect();
        QVERIFY(!_cast->state().activeCastDevice());
        QVERIFY(!_cast->state().playbackStatus);
        QVERIFY(!_cast->isPolling());
        QVERIFY(!_cast->castQueueTracks());
        QCOMPARE(_cast->state().remote().device, std::nullopt);
        QVERIFY(_renderer->commands().isEmpty());
    }

    // ---- discovery and manual adds ----

    // The server's receivers are shown as soon as its list comes, while the
    // renderers' search still listens.
    void receiversAreShownBeforeTheRenderersSearchEnds() {
        _cast->dispose();
        // The search listens for 2.5 seconds, longer than the 2 seconds that the test waits for
        // the receivers. If they were published only at the end of the search, the wait would run
        // out.
        _cast = makeController(fastTimings(), std::chrono::milliseconds(2500));
        // The task runs while the test waits below, and is awaited only after the intermediate
        // state has been seen.
        auto discovery = _cast->discover(false);
        QTRY_COMPARE_WITH_TIMEOUT(_cast->state().airPlayDevices.size(), 2, 2000);
        QVERIFY(_cast->state().isDiscovering);
        test::awaitTask(std::move(discovery));
        QVERIFY(!_cast->state().isDiscovering);
    }

    void discoveryMergesReceiversInPlace() {
        test::awaitTask(_cast->discover());
        QCOMPARE(_cast->state().airPlayDevices.size(), 2);
        QVERIFY(!_cast->state().isDiscovering);
        // The next search renames one, drops the other and finds a third.
        _proxy->state().devices = QJsonArray{QJsonObject{{"id", "new"}, {"name", "Bath"}},
                                             QJsonObject{{"id", "den"}, {"name", "Den (upstairs)"}}};
        test::awaitTask(_cast->discover(true));
        // Only the call with true asks the server for a fresh search; the first discover() did not
        // count.
        QCOMPARE(_proxy->state().refreshes, 1);
        QStringList names;
        for (const CastDevice &device : _cast->state().castDevices()) names << device.name;
        // Kitchen stays although the new list lacks it, Den takes its new name in its old place,
        // and the newcomer goes to the end. Entries therefore do not jump about between searches.
        QCOMPARE(names, (QStringList{"Kitchen", "Den (upstairs)", "Bath"}));
        // A failing list is an empty result: nothing is forgotten.
        _proxy->state().devicesResponse = HttpResponse::error(503, QStringLiteral("down"));
        test::awaitTask(_cast->discover());
        // The failure is not thrown at the caller, and the three known receivers stay.
        QCOMPARE(_cast->state().airPlayDevices.size(), 3);
    }

    void manualAddress_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("url");
        // Blanks are trimmed, and a bare host gets the scheme, port 1900 and the path /desc.xml.
        QTest::newRow("bare host") << " 192.168.1.100 " << "http://192.168.1.100:1900/desc.xml";
        // The slash shows that a path was given, so only the scheme is added; port and path stay
        // as typed.
        QTest::newRow("path without scheme") << "192.168.1.100:49152/description.xml"
                                             << "http://192.168.1.100:49152/description.xml";
        // Ending in .xml is enough to be taken as a complete address, so no port or default path
        // is appended.
        QTest::newRow("xml without slash") << "tv.xml" << "http://tv.xml";
        QTest::newRow("https kept") << "https://10.0.0.2/d.xml" << "https://10.0.0.2/d.xml";
        // An address with a scheme is used as it is, even when its path is only a slash.
        QTest::newRow("http kept") << "http://10.0.0.2:8080/" << "http://10.0.0.2:8080/";
    }

    void manualAddress() {
        QFETCH(QString, typed);
        QFETCH(QString, url);
        QCOMPARE(CastController::manualDescriptionUrl(typed), url);
    }

    void aManualAddJoinsTheRenderers() {
        // Typed without a scheme, so the add runs through the same completion as in the rows above
        // and then really fetches the description.
        const QString typed = QStringLiteral("127.0.0.1:%1/description.xml").arg(_renderer->http.port());
        const std::optional<DlnaDevice> device = test::awaitTask(_cast->addManualDevice(typed));
        QVERIFY(device);
        QCOMPARE(device->friendlyName, QStringLiteral("Scripted TV"));
        QCOMPARE(_cast->state().devices.size(), 1);
        QVERIFY(!_cast->state().isCasting);
        // The same renderer again replaces itself.
        QVERIFY(test::awaitTask(_cast->addManualDevice(typed)));
        // The description names the same device again, so the entry is replaced and the list does
        // not grow.
        QCOMPARE(_cast->state().devices.size(), 1);
        // No transport query is made for a typed address.
        QVERIFY(_renderer->actions.isEmpty());
    }

    void aManualAddThatFailsSaysWhy() {
        // The scripted renderer answers this path with 404.
        const QString missing = QStringLiteral("127.0.0.1:%1/nothing.xml").arg(_renderer->http.port());
        // A failure is reported by an empty result and the error in the state; nothing is thrown.
        QVERIFY(!test::awaitTask(_cast->addManualDevice(missing)));
        QVERIFY2(_cast->state().error->startsWith(QStringLiteral("添加设备失败: ")), qPrintable(*_cast->state().error));
        QVERIFY(!_cast->state().isCasting);

        FakeMoravineServer notARenderer;
        QVERIFY(notARenderer.listen());
        // Valid XML with a device element but no services: the fetch succeeds and the content is
        // what fails. That has its own message, without the prefix of the first case.
        notARenderer.route("GET", QStringLiteral("/desc.xml"),
                           HttpResponse::bytes("<root><device></device></root>", "text/xml"));
        QVERIFY(!test::awaitTask(_cast->addManualDevice(notARenderer.url(QStringLiteral("/desc.xml")).toString())));
        QCOMPARE(_cast->state().error, std::optional<QString>(QStringLiteral("无法解析设备 UPnP 描述文件")));
        QVERIFY(_cast->state().devices.isEmpty());
    }

    // ---- music videos ----

    void aMusicVideoIsRemuxedForTheRenderer() {
        MusicVideo video;
        // The blank checks that the id is encoded in the path, as "mv%201".
        video.mvId = QStringLiteral("mv 1");
        video.title = QStringLiteral("Clip");
        // 215.6 seconds are rounded, not cut off: the metadata must say 3:36, which is 216
        // seconds. Both spellings of the hour are accepted below.
        video.durationMs = 215600;
        video.width = 1920;
        video.height = 1080;
        test::awaitTask(_cast->castVideo(video, renderer()));
        QCOMPARE(_renderer->uris, QStringList{_server->baseUrl().toString() +
                                              QStringLiteral("/api/v1/mv/mv%201/stream?mode=remux&profile=compat_1080p"
                                                             "&access_token=") +
                                              kMediaToken});
        QVERIFY(_renderer->metadata.first().contains("object.item.videoItem"));
        QVERIFY(_renderer->metadata.first().contains("0:03:36") || _renderer->metadata.first().contains("00:03:36"));
        QCOMPARE(*_hookCalls, 0);  // nothing local is paused
        QVERIFY(_cast->isPolling());
        QVERIFY(_cast->state().remote().isPlaying);
    }

    void aMusicVideoNeedsARenderer() {
        MusicVideo video;
        video.mvId = QStringLiteral("mv1");
        // Returns without throwing. The reason stands in the state, and the receiver does not
        // become the active target.
        test::awaitTask(_cast->castVideo(video, CastDevice::fromAirPlay(receiver(QStringLiteral("kitchen")))));
        QCOMPARE(_cast->state().error,
                 std::optional<QString>(QStringLiteral("MV 只能投到 DLNA 设备，AirPlay 暂不支持视频。")));
        QVERIFY(!_cast->state().activeCastDevice());
        QCOMPARE(_server->requestCount(QStringLiteral("/api/v1/airplay/play")), 0);
    }

    // ---- remote view ----

    void dlnaTimes_data() {
        QTest::addColumn<std::optional<QString>>("time");
        QTest::addColumn<qint64>("ms");
        // 3 minutes are 180 seconds; with the 25.5 that makes 205.5 seconds, or 205500 ms.
        QTest::newRow("fraction") << std::optional<QString>("0:03:25.500") << qint64(205500);
        // 3600 seconds and 1 more, so 3601000 ms.
        QTest::newRow("hours") << std::optional<QString>("01:00:01") << qint64(3601000);
        // Hours, minutes and seconds are all required; a shorter form counts as unknown and gives
        // 0 instead of a guess.
        QTest::newRow("two parts") << std::optional<QString>("1:02") << qint64(0);
        QTest::newRow("word") << std::optional<QString>("NOT_IMPLEMENTED") << qint64(0);
        QTest::newRow("empty") << std::optional<QString>("") << qint64(0);
        QTest::newRow("none") << std::optional<QString>() << qint64(0);
        // With three parts present, an unreadable one counts as 0 and the others still add up:
        // only the 10 seconds remain.
        QTest::newRow("bad minutes") << std::optional<QString>("0:xx:10") << qint64(10000);
    }

    void dlnaTimes() {
        QFETCH(std::optional<QString>, time);
        QFETCH(qint64, ms);
        QCOMPARE(CastState::parseDlnaTime(time), ms);
    }

    void progressOfTheRemote() {
        CastRemoteState remote;
        // Without a duration there is nothing to divide by, so the progress is absent and not 0.
        QCOMPARE(remote.progress(), std::nullopt);
        remote.durationMs = 1000;
        remote.positionMs = 1500;
        // 1500 of 1000 ms would be 1.5; the value is capped, since a reported position may run
        // past the end.
        QCOMPARE(remote.progress(), std::optional<double>(1.0));
        remote.positionMs = 250;
        QCOMPARE(remote.progress(), std::optional<double>(0.25));
    }

    // ---- lifetime ----

    void releasedWhileCastingAndPolling() {
        // Released in the middle of a cast's settle reads and of a poll.
        _renderer->stateAfterPlay = QStringLiteral("NO_MEDIA_PRESENT");
        CastControllerTimings slow = fastTimings();
        // Wide enough that the controller can be released between two settle reads.
        slow.settlePause = std::chrono::milliseconds(300);
        _cast->dispose();
        _cast = makeController(slow);
        bool done = false;
        // The lambda captures nothing and takes its values as parameters, because the lambda
        // object is gone after this statement while its coroutine runs on. The frame holds its own
        // reference to the controller; done is a plain pointer, so the test waits for it before
        // returning.
        [](std::shared_ptr<CastController> cast, Track t, CastDevice d, bool *done) -> QCoro::Task<void> {
            try {
                // How the cast ends after the release does not matter here, result or exception;
                // what counts is that it ends at all.
                auto run = cast->castTrack(t, d);
                co_await std::move(run);
            } catch (...) {
            }
            *done = true;
        }(_cast, track(QStringLiteral("1"), QStringLiteral("One")), renderer(), &done);
        // The first status read shows that the cast has reached its settle phase.
        QTRY_VERIFY_WITH_TIMEOUT(_renderer->actions.contains("GetTransportInfo"), 20000);
        std::weak_ptr<CastController> weak = _cast;
        int published = 0;
        // Connected just before the release, so it counts only publications made from then on.
        connect(_cast.get(), &CastController::stateChanged, this, [&published] { ++published; });
        _cast->dispose();
        // Gives up the test's reference; the one in the coroutine frame remains. With the member
        // null, cleanup() does not dispose again.
        _cast.reset();
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
        // A disposed controller must stay silent, even though its cast was still running and had a
        // result to report.
        QCOMPARE(published, 0);
        // Once the coroutine has ended, nothing may hold the controller: a timer or callback that
        // kept a reference would leave the weak pointer alive.
        QTRY_VERIFY_WITH_TIMEOUT(weak.expired(), 20000);
    }
};

// Written out instead of using a test macro. The isolated environment has to be set up before the
// application object exists; a core application is enough, as nothing here needs a window.
int main(int argc, char *argv[]) {
    ::moravine::test::prepareIsolatedEnvironment();
    QCoreApplication app(argc, argv);
    CastControllerTest tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_cast_controller.moc"
