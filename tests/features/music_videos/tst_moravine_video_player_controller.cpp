// The video player controller with a real libmpv instance (no sound output)
// playing a small MP4 that the fake server serves, drawn by the surface item
// through libmpv's software render API (the offscreen platform): stream URLs
// for direct and remux modes, reaching isReady with a picture on screen,
// switching the audio stream at the current position, seeking (a paused
// seek told where it landed), the end of a video, failures in the state
// without credentials, no video without a server address, and release.

#include "mv_test_scene.h"

#include "core/diagnostics/diag_log.h"
#include "core/media/media_engine.h"
#include "features/music_videos/application/mv_video_surface.h"
#include "core/network/media_access_token.h"
#include "features/music_videos/data/mpv_video_player.h"
#include "support/fake_moravine_server.h"
#include "support/test_env.h"

#include <QSignalSpy>
#include <QtTest>

using namespace moravine;
using namespace moravine::test;

namespace {

// init() hands this value to the fake backend and to MediaAccessToken alike, so streams are
// granted by default. A test gets a refusal by setting some other media token. The failure test
// also searches the state and the log for this text.
const QString kToken = QStringLiteral("media-token-7f3a");

}  // namespace

// Plays one generated clip through a real engine against a fake server that init() builds anew for
// each test. A test builds a controller, attaches a VideoScene to it, calls open() and then polls
// the state, because loading and playback go on after the call returns. What the controller asked
// for is read back from the server's recorded requests. Locals are declared controller first and
// scene second, so the surface item goes before the controller; two tests at the end cover both
// orders of destruction on purpose.
class MoravineVideoPlayerControllerTest : public QObject {
    Q_OBJECT

    QTemporaryDir _files;
    // Made once in initTestCase() and served to every test; makeTestVideo() leaves it empty when
    // it fails.
    QString _videoPath;
    std::unique_ptr<FakeMoravineServer> _server;
    // Tests change its fields after the routes are registered, as with remuxFromStart. init()
    // replaces it, so such a change does not reach the next test.
    std::shared_ptr<FakeVideoBackend> _backend;
    // Controllers read this through a callback, so a test may change or reset it after the
    // controller was built.
    std::optional<QString> _base;

    // The caller owns the result unless it passes a parent. No renewMediaToken is set here, so the
    // test about renewal fills in its own dependencies.
    MoravineVideoPlayerController *makeController(QObject *parent = nullptr) {
        MoravineVideoPlayerController::Dependencies dependencies;
        // Captures the test object and not the address, so each call sees the current _base;
        // noServerAddressOpensNothing() depends on that.
        dependencies.baseUrl = [this] { return _base; };
        dependencies.engineOptions = {{"ao", "null"}};
        return new MoravineVideoPlayerController(videoNamed(QStringLiteral("mv-1")), dependencies, parent);
    }

    // Matches by the end of the path, so it finds streams of any video id. Tests look at first()
    // or last() of the result and do not expect an exact number of requests per open.
    QList<RecordedRequest> streamRequests() const {
        QList<RecordedRequest> found;
        for (const RecordedRequest &request : _server->requests())
            if (request.path.endsWith(QLatin1String("/stream"))) found.append(request);
        return found;
    }

private slots:
    void initTestCase() {
        QVERIFY(_files.isValid());
        QString error;
        // Six seconds agrees with the default durationMs of 6000 in videoNamed(), so the length
        // known before loading and the length of the file are the same.
        _videoPath = makeTestVideo(_files.path(), 6, &error);
        // A skip here, in initTestCase(), skips all the tests of the class.
        if (_videoPath.isEmpty()) QSKIP(qPrintable(QStringLiteral("no test video: ") + error));
    }

    void init() {
        _server = std::make_unique<FakeMoravineServer>();
        QVERIFY(_server->listen());
        _backend = registerVideoRoutes(*_server);
        _backend->videoFilePath = _videoPath;
        _backend->streamToken = kToken;
        // The added slash must not show up doubled in the stream URL: the targets compared below
        // begin with a single one.
        _base = _server->baseUrl().toString() + QStringLiteral("/");
        // The session token differs from the media token, so a stream URL built with the wrong one
        // fails the comparisons with kToken.
        MediaAccessToken::useSession(*_base, QStringLiteral("session-token"));
        MediaAccessToken::setMediaToken(kToken);
    }

    // MediaAccessToken holds its values for the whole program, not per controller, so they are
    // cleared between tests.
    void cleanup() {
        MediaAccessToken::clear();
        _server.reset();
    }

    void streamUrls_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("mvId");
        // -1 stands for no chosen audio stream, which streamUrls() turns into std::nullopt.
        // Without a stream the URL is expected in direct mode, with one in remux mode.
        QTest::addColumn<int>("audioStream");
        QTest::addColumn<qint64>("startMs");
        QTest::addColumn<QString>("url");
        // Both slashes at the end of the base are dropped, and the space in the id becomes %20.
        QTest::newRow("direct, double slash") << "http://127.0.0.1:9//" << "a b" << -1 << qint64(0)
                                              << "http://127.0.0.1:9/api/v1/mv/a%20b/stream?mode=direct&access_token=T";
        // The 90000 ms do not appear in the URL: in direct mode the player itself goes to the
        // start, as directOpenBeginsAtTheStart() checks.
        QTest::newRow("direct ignores the start") << "http://127.0.0.1:9" << "mv-1" << -1 << qint64(90000)
                                                  << "http://127.0.0.1:9/api/v1/mv/mv-1/stream?mode=direct&access_token=T";
        // The path of the base is kept in front of the API path, and the start of 73500 ms goes to
        // the server.
        QTest::newRow("remux with start") << "http://127.0.0.1:9/base" << "mv-1" << 2 << qint64(73500)
                                          << "http://127.0.0.1:9/base/api/v1/mv/mv-1/stream?audio_stream=2&mode=remux"
                                             "&start_ms=73500&access_token=T";
        // A start of 0 is left out of the query instead of being sent as start_ms=0.
        QTest::newRow("remux at zero") << "http://127.0.0.1:9" << "mv-1" << 1 << qint64(0)
                                       << "http://127.0.0.1:9/api/v1/mv/mv-1/stream?audio_stream=1&mode=remux&access_token=T";
        // The slashes and the question mark are encoded as %2F and %3F, so the id stays one path
        // segment and cannot climb out of it or begin a query.
        QTest::newRow("id with slash and query") << "http://127.0.0.1:9" << "x/../y?z" << -1 << qint64(0)
                                                 << "http://127.0.0.1:9/api/v1/mv/x%2F..%2Fy%3Fz/stream?mode=direct&access_token=T";
        // A base of blanks is trimmed to nothing and leaves a URL without a host. streamUrl() does
        // not refuse it; open() is what reports the problem when there is no address.
        QTest::newRow("no server address") << "  " << "mv-1" << -1 << qint64(0)
                                           << "/api/v1/mv/mv-1/stream?mode=direct&access_token=T";
    }
    void streamUrls() {
        QFETCH(QString, base);
        QFETCH(QString, mvId);
        QFETCH(int, audioStream);
        QFETCH(qint64, startMs);
        QFETCH(QString, url);
        // Replaces the token set by init(), which keeps the expected URLs short.
        MediaAccessToken::setMediaToken(QStringLiteral("T"));
        _base = base;
        std::unique_ptr<MoravineVideoPlayerController> controller(makeController());
        const QUrl built =
            controller->streamUrl(videoNamed(mvId), audioStream < 0 ? std::nullopt : std::optional<int>(audioStream), startMs);
        // Compared fully encoded, since the default form of toString() would show %20 as a space
        // again.
        QCOMPARE(built.toString(QUrl::FullyEncoded), url);
    }

    // Reads the settings back from the running engine, so an option that the engine did not take
    // is noticed too.
    void engineSettings() {
        std::unique_ptr<MoravineVideoPlayerController> controller(makeController());
        VideoScene scene(controller.get());
        const std::shared_ptr<MpvVideoCore> core = controller->videoSurface()->core();
        QVERIFY(core);
        const auto property = [&core](const char *name) {
            // The engine allocates this string: it is copied into a QString first and then given
            // back through the engine's own free(). A property without a value gives null, which
            // becomes an empty string here.
            char *text = core->api().getPropertyString(core->handle(), name);
            const QString value = text ? QString::fromUtf8(text) : QString();
            if (text) core->api().free(text);
            return value;
        };
        QCOMPARE(property("title"), QStringLiteral("Moravine"));
        // The sound server lists the engine under the application's name.
        QCOMPARE(property("audio-client-name"), QStringLiteral("Moravine"));
        // 16777216 bytes are 16 MiB, the same limit for data read ahead and for data kept behind
        // the position.
        QCOMPARE(property("demuxer-max-bytes"), QStringLiteral("16777216"));
        QCOMPARE(property("demuxer-max-back-bytes"), QStringLiteral("16777216"));
        QCOMPARE(property("hwdec"), QStringLiteral("auto-safe"));
        QCOMPARE(property("ytdl"), QStringLiteral("no"));
        // The surface item draws through the render API, which needs this video output; another
        // one would not hand its frames to the item.
        QCOMPARE(property("vo"), QStringLiteral("libmpv"));

        // The volume follows the audio source at every open.
        controller->open(videoNamed(QStringLiteral("mv-1")), std::chrono::milliseconds(0), MvAudioSource::hifiDualStream);
        // Read straight after open() with no waiting, so the volume has to be set within the call.
        // At 0 the sound of the video itself is silent.
        QCOMPARE(property("volume").toDouble(), 0.0);
        QCOMPARE(controller->state().audioSource, MvAudioSource::hifiDualStream);
        // With no audio source given, open() falls back to the video's own track, so the 0 from
        // the open before must not stick.
        controller->open(videoNamed(QStringLiteral("mv-1")), std::chrono::milliseconds(0));
        QCOMPARE(property("volume").toDouble(), 100.0);
        QCOMPARE(controller->state().audioSource, MvAudioSource::videoTrack);
        // The media title is the video's, never its address.
        QTRY_COMPARE(property("force-media-title"), videoNamed(QStringLiteral("mv-1")).title);
    }

    void aFailedSeekIsOnlyLogged() {
        std::unique_ptr<MoravineVideoPlayerController> controller(makeController());
        QSignalSpy changes(controller.get(), &MoravineVideoPlayerController::stateChanged);
        // Nothing is loaded: the engine refuses the seek.
        controller->seek(1000);
        // No event loop runs between the seek and this check, so the refusal has to be logged
        // within the call.
        QVERIFY(DiagLog::exportText().contains(QStringLiteral("module=mv action=seek_failed")));
        // Listeners hear nothing of it: a refused seek is not a playback error and leaves the
        // state as it was.
        QCOMPARE(changes.count(), 0);
    }

    void playsTheVideoAndDrawsIt() {
        std::unique_ptr<MoravineVideoPlayerController> controller(makeController());
        VideoScene scene(controller.get());
        // The item draws once its window is exposed, so this comes before anything that depends on
        // a picture.
        QVERIFY(QTest::qWaitForWindowExposed(scene.window.get()));
        int completed = 0;
        controller->onCompleted = [&completed] { ++completed; };

        controller->open(videoNamed(QStringLiteral("mv-1")), std::chrono::milliseconds(0));
        // Nothing has been loaded yet: this length comes from the durationMs of the MusicVideo
        // passed in.
        QCOMPARE(controller->state().duration.count(), qint64(6000));
        QVERIFY(!controller->state().isReady);
        QTRY_VERIFY_WITH_TIMEOUT(controller->state().isReady, 20000);
        QVERIFY(!controller->state().errorMessage);

        const QList<RecordedRequest> streams = streamRequests();
        QVERIFY(!streams.isEmpty());
        QCOMPARE(streams.first().target, QByteArray("/api/v1/mv/mv-1/stream?mode=direct&access_token=") + kToken.toUtf8());

        // Waits for the clock to pass 300 ms, which shows that playback runs and did not stop at
        // the first frame.
        QTRY_VERIFY_WITH_TIMEOUT(controller->state().position.count() > 300, 20000);
        QVERIFY(controller->state().isPlaying);
        const QImage picture = scene.grab();
        QVERIFY(picture.save(artifactsDir() + "/mv_player_software.png"));
        QVERIFY2(colourCount(picture) > 50, "the video surface drew a blank picture");

        // Leaves about one second to play, so the end comes without sitting through the whole
        // clip.
        controller->seek(5000);
        QTRY_COMPARE_WITH_TIMEOUT(completed, 1, 20000);
    }

    // Paused, a seek is told where the picture landed, wherever that lies
    // between the video's keyframes (one a second), and it stays told there
    // until playback goes on from it.
    void pausedSeekIsToldWhereItLands_data() {
        QTest::addColumn<qint64>("targetMs");
        // Differs from the target in one row alone, where -400 is held at 0.
        QTest::addColumn<qint64>("landsMs");
        QTest::newRow("a step on") << qint64(1530) << qint64(1530);
        QTest::newRow("far on, past a keyframe") << qint64(4330) << qint64(4330);
        // A seek that snapped to the keyframe at 3000 would be 30 ms off and fail the 20 ms
        // tolerance used below.
        QTest::newRow("just before a keyframe") << qint64(2970) << qint64(2970);
        QTest::newRow("back, past a keyframe") << qint64(710) << qint64(710);
        QTest::newRow("before the start") << qint64(-400) << qint64(0);
        // Leaves 90 ms of video, so very few positions can follow once it plays again.
        QTest::newRow("near the end") << qint64(5910) << qint64(5910);
    }

    void pausedSeekIsToldWhereItLands() {
        QFETCH(qint64, targetMs);
        QFETCH(qint64, landsMs);
        std::unique_ptr<MoravineVideoPlayerController> controller(makeController());
        VideoScene scene(controller.get());
        QList<qint64> positions;
        // Keeps each position that differs from the one before it, so a brief jump to a wrong
        // place stays on record even if the state is right again by the time it is polled.
        connect(controller.get(), &MoravineVideoPlayerController::stateChanged, controller.get(), [&] {
            const qint64 now = controller->state().position.count();
            if (positions.isEmpty() || positions.last() != now) positions.append(now);
        });
        const std::shared_ptr<MpvVideoCore> core = controller->videoSurface()->core();
        // Asks the engine for its own clock, past the controller, to tell a real landing from a
        // position that was merely announced. The engine answers in seconds; -1 means it has no
        // position.
        const auto engineMs = [&core] {
            char *text = core->api().getPropertyString(core->handle(), "time-pos");
            const qint64 ms = text ? qRound64(QString::fromUtf8(text).toDouble() * 1000.0) : -1;
            if (text) core->api().free(text);
            return ms;
        };
        controller->open(videoNamed(QStringLiteral("mv-1")), std::chrono::milliseconds(0));
        QTRY_VERIFY_WITH_TIMEOUT(controller->state().isReady, 20000);
        // Past the keyframe at one second, so that the row with 710 really goes back across it.
        QTRY_VERIFY_WITH_TIMEOUT(controller->state().position.count() > 1100, 20000);
        controller->pause();
        QTRY_VERIFY_WITH_TIMEOUT(!controller->state().isPlaying, 20000);
        // Lets position reports from before the pause arrive now; later they would be counted as
        // told after the seek.
        QTest::qWait(200);

        const qint64 before = controller->state().position.count();
        // Marks where the list stood before the seek; the entries from here on are the ones
        // judged.
        const qsizetype seekedAt = positions.size();
        controller->seek(targetMs);
        const auto told = [&] {
            QStringList since;
            for (qsizetype i = seekedAt; i < positions.size(); ++i) since << QString::number(positions[i]);
            return QStringLiteral("told %1 for %2 from %3, engine at %4")
                .arg(since.join(QLatin1Char(' ')))
                .arg(landsMs)
                .arg(before)
                .arg(engineMs());
        };
        // 20 ms is half a frame at 25 frames a second, so the neighbouring keyframe or the old
        // position does not pass for the target.
        QTRY_VERIFY2_WITH_TIMEOUT(std::abs(controller->state().position.count() - landsMs) <= 20, qPrintable(told()),
                                  10000);
        // Gives late reports time to arrive, so that the loop below sees them as well.
        QTest::qWait(500);
        QVERIFY(!controller->state().isPlaying);
        // The engine landed there too: its clock shows the frame at or just
        // after the place, not the keyframe before it (25 frames a second).
        QVERIFY2(engineMs() >= landsMs - 20 && engineMs() <= landsMs + 40, qPrintable(told()));
        // Nothing told since the seek lies away from where it landed.
        for (qsizetype i = seekedAt; i < positions.size(); ++i)
            QVERIFY2(std::abs(positions[i] - landsMs) <= 20, qPrintable(told()));

        const qsizetype playedAt = positions.size();
        controller->play();
        // Three new positions are enough to judge the direction. Near the end there may not be
        // three: after the seek to 5910 the second condition can hold at once, and the list of
        // played positions may then be empty.
        QTRY_VERIFY_WITH_TIMEOUT(positions.size() > playedAt + 2 || controller->state().position.count() >= 5900, 20000);
        // Playback went on from the seek, forward only.
        const QList<qint64> played = positions.mid(playedAt);
        QVERIFY2(played.isEmpty() || played.first() >= landsMs - 20, qPrintable(told()));
        // A return to the keyframe before the target would show up as a smaller position among
        // these.
        QVERIFY2(std::is_sorted(played.begin(), played.end()), qPrintable(told()));
    }

    void switchingTheAudioStreamReopensWhereItWas() {
        std::unique_ptr<MoravineVideoPlayerController> controller(makeController());
        VideoScene scene(controller.get());
        // The last argument is the sync offset, given here to see that it survives the switch.
        controller->open(videoNamed(QStringLiteral("mv-1")), std::chrono::milliseconds(0), std::nullopt, std::nullopt, 250);
        QTRY_VERIFY_WITH_TIMEOUT(controller->state().isReady, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(controller->state().position.count() > 1000, 20000);

        // Drops the requests of the first open, so first() below is the one made by the switch.
        _server->clearRequests();
        // Taken right before the switch with no event loop in between, so the start_ms sent must
        // equal it to the millisecond.
        const qint64 at = controller->state().position.count();
        controller->switchAudioStream(2);
        QCOMPARE(controller->state().audioStreamIndex, std::optional<int>(2));
        QCOMPARE(controller->state().syncOffsetMs, qint64(250));
        // The switch opens a new stream, so readiness falls back at once and has to be reached
        // again.
        QVERIFY(!controller->state().isReady);
        QTRY_VERIFY_WITH_TIMEOUT(!streamRequests().isEmpty(), 20000);
        const RecordedRequest reopened = streamRequests().first();
        QCOMPARE(reopened.query.toString(QUrl::FullyEncoded),
                 QStringLiteral("audio_stream=2&mode=remux&start_ms=%1&access_token=%2").arg(at).arg(kToken));
        QTRY_VERIFY_WITH_TIMEOUT(controller->state().isReady, 20000);
    }

    // The server's remuxed stream begins where the switch was made: the
    // clock and the length stay the video's own (not the piece's 0 and its
    // shorter length), a seek lands where asked, and a seek to before the
    // piece's start asks the server for a piece from there.
    void afterAnAudioSwitchTheClockIsTheVideos() {
        _backend->remuxFromStart = true;
        std::unique_ptr<MoravineVideoPlayerController> controller(makeController());
        VideoScene scene(controller.get());
        controller->open(videoNamed(QStringLiteral("mv-1")), std::chrono::milliseconds(0));
        QTRY_VERIFY_WITH_TIMEOUT(controller->state().isReady, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(controller->state().position.count() > 2000, 20000);
        // Playback is stopped so that `at` still holds after the waits that follow.
        controller->pause();
        QTRY_VERIFY_WITH_TIMEOUT(!controller->state().isPlaying, 20000);
        const qint64 at = controller->state().position.count();
        QTRY_VERIFY_WITH_TIMEOUT(controller->state().duration.count() > 5500, 20000);

        controller->switchAudioStream(2);
        QTRY_VERIFY_WITH_TIMEOUT(controller->state().isReady, 20000);
        // The requests were not cleared here, so the direct stream is still first and the remuxed
        // one last.
        QCOMPARE(streamRequests().last().queryValue("start_ms"), QString::number(at));
        // The piece is about 6 s - at long; the video 6 s.
        QTRY_VERIFY_WITH_TIMEOUT(controller->state().duration.count() > 5500, 20000);
        // With a switch at 2000 the piece lasts about 4000 ms. Telling that length would fail the
        // check above; adding the offset to a full 6000 would give 8000 and fail this one.
        QVERIFY2(controller->state().duration.count() < 6800, qPrintable(QString::number(controller->state().duration.count())));
        // The slack of 1100 ms leaves room for a piece that begins at the keyframe before `at`, up
        // to a second earlier. A clock starting from the piece's own 0 falls outside it, since
        // `at` is above 2000.
        QVERIFY2(controller->state().position.count() >= at - 1100,
                 qPrintable(QStringLiteral("%1 after a switch at %2").arg(controller->state().position.count()).arg(at)));

        controller->pause();
        // Lies inside the piece. If the offset were left out or added twice, the position would be
        // about two seconds off, far more than the 300 ms allowed.
        controller->seek(at + 1500);
        QTRY_VERIFY2_WITH_TIMEOUT(std::abs(controller->state().position.count() - (at + 1500)) < 300,
                                  qPrintable(QString::number(controller->state().position.count())), 20000);

        _server->clearRequests();
        // The piece begins near `at`, above 2000, so 600 is not in it and another one has to be
        // fetched, with the chosen audio stream kept.
        controller->seek(600);
        QTRY_VERIFY_WITH_TIMEOUT(!streamRequests().isEmpty(), 20000);
        QCOMPARE(streamRequests().first().queryValue("start_ms"), QStringLiteral("600"));
        QCOMPARE(streamRequests().first().queryValue("audio_stream"), QStringLiteral("2"));
        QTRY_VERIFY_WITH_TIMEOUT(controller->state().isReady, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(controller->state().duration.count() > 5500, 20000);
        QVERIFY(controller->state().position.count() >= 600);
        // An upper bound well below the place of the last seek, `at` + 1500, so a position left
        // over from the old piece fails.
        QVERIFY(controller->state().position.count() < 3000);
    }

    void directOpenBeginsAtTheStart() {
        std::unique_ptr<MoravineVideoPlayerController> controller(makeController());
        VideoScene scene(controller.get());
        controller->open(videoNamed(QStringLiteral("mv-1")), std::chrono::milliseconds(3000));
        QTRY_VERIFY_WITH_TIMEOUT(controller->state().isReady, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(controller->state().position.count() >= 3000, 20000);
        // The direct request carries no start, so reaching 3000 is the work of the player and not
        // of the server.
        QCOMPARE(streamRequests().first().queryValue("start_ms"), QString());

        controller->seek(-1000);
        // The video is playing, so the check is not for an exact 0 but for a position clearly
        // before the 3000 it was opened at.
        QTRY_VERIFY_WITH_TIMEOUT(controller->state().position.count() < 2500, 20000);
    }

    void failuresGoIntoTheStateWithoutTheToken() {
        std::unique_ptr<MoravineVideoPlayerController> controller(makeController());
        VideoScene scene(controller.get());
        QSignalSpy changes(controller.get(), &MoravineVideoPlayerController::stateChanged);

        // Takes the place of the stream route registered in init(), so the engine gets a server
        // error instead of the clip.
        _server->route("GET", "/api/v1/mv/:id/stream", HttpResponse::error(500, "transcoder crashed"));
        controller->open(videoNamed(QStringLiteral("mv-1")), std::chrono::milliseconds(0));
        QTRY_VERIFY_WITH_TIMEOUT(controller->state().errorMessage.has_value(), 20000);
        QVERIFY(!controller->state().isReady);
        QVERIFY(changes.count() > 0);
        // The stream URL contains the token, so an engine message that quotes the URL would carry
        // it into the state.
        QVERIFY2(!controller->state().errorMessage->contains(kToken), qPrintable(*controller->state().errorMessage));
        // In the listener's words: the engine's own message ("loading
        // failed (…)") is kept for the diagnostic log.
        QVERIFY2(!controller->state().errorMessage->contains(QStringLiteral("loading failed")) &&
                     !controller->state().errorMessage->contains(QLatin1Char('(')),
                 qPrintable(*controller->state().errorMessage));
        QVERIFY(!DiagLog::exportText().contains(kToken));
        QVERIFY(DiagLog::exportText().contains(QStringLiteral("action=playback_error")));

        // A later open that works clears the error.
        _backend = registerVideoRoutes(*_server, _backend);
        controller->open(videoNamed(QStringLiteral("mv-1")), std::chrono::milliseconds(0));
        // open() itself clears the old error, before the new stream has loaded.
        QVERIFY(!controller->state().errorMessage);
        QTRY_VERIFY_WITH_TIMEOUT(controller->state().isReady, 20000);
        QVERIFY(!controller->state().errorMessage);
    }

    // A media token that ran out meanwhile: the server refuses the stream
    // with 401, a new token is asked for once and the video opens with it;
    // refused again, the failure is shown.
    void aRefusedMediaTokenIsRenewedOnceAndTheVideoOpens_data() {
        QTest::addColumn<bool>("renewalHelps");
        QTest::newRow("renewed token accepted") << true;
        QTest::newRow("renewed token refused too") << false;
    }
    void aRefusedMediaTokenIsRenewedOnceAndTheVideoOpens() {
        QFETCH(bool, renewalHelps);
        // The backend still expects kToken, so the first request with this token is refused.
        MediaAccessToken::setMediaToken(QStringLiteral("media-expired"));
        int renewals = 0;
        MoravineVideoPlayerController::Dependencies dependencies;
        dependencies.baseUrl = [this] { return _base; };
        dependencies.engineOptions = {{"ao", "null"}};
        // The body has no co_await, so the new token is set before the call returns and the
        // reference to `renewals` is not used after the test ends.
        dependencies.renewMediaToken = [&renewals, renewalHelps]() -> QCoro::Task<void> {
            ++renewals;
            // In the second row the renewal itself succeeds but brings a token that the backend
            // refuses as well.
            MediaAccessToken::setMediaToken(renewalHelps ? kToken : QStringLiteral("media-expired-too"));
            co_return;
        };
        std::unique_ptr<MoravineVideoPlayerController> controller(
            new MoravineVideoPlayerController(videoNamed(QStringLiteral("mv-1")), dependencies));
        VideoScene scene(controller.get());
        controller->open(videoNamed(QStringLiteral("mv-1")), std::chrono::milliseconds(0));
        if (renewalHelps) {
            QTRY_VERIFY_WITH_TIMEOUT(controller->state().isReady, 20000);
            QVERIFY(!controller->state().errorMessage);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(controller->state().errorMessage.has_value(), 20000);
        }
        // Exactly one in both rows: a second refusal must end in an error and not in another
        // renewal, which could go round forever.
        QCOMPARE(renewals, 1);
        const QList<RecordedRequest> streams = streamRequests();
        QVERIFY(streams.size() >= 2);
        QCOMPARE(streams.first().queryValue("access_token"), QStringLiteral("media-expired"));
        // Shows that the stream was opened again with the new token, not with the URL built before
        // the renewal.
        QCOMPARE(streams.last().queryValue("access_token"), renewalHelps ? kToken : QStringLiteral("media-expired-too"));
    }

    void noServerAddressOpensNothing() {
        _base.reset();
        std::unique_ptr<MoravineVideoPlayerController> controller(makeController());
        VideoScene scene(controller.get());
        controller->open(videoNamed(QStringLiteral("mv-1")), std::chrono::milliseconds(0));
        // Compared without waiting: open() finds that there is no address and reports it within
        // the call.
        QCOMPARE(controller->state().errorMessage,
                 std::optional<QString>("No server address is set, so the video cannot be opened."));
        QVERIFY(DiagLog::exportText().contains(QStringLiteral("action=open_failed")));
        QVERIFY(!controller->state().isReady);

        // Once an address is known the same video opens, and it is the only
        // stream the engine ever asked for.
        _base = _server->baseUrl().toString();
        controller->open(videoNamed(QStringLiteral("mv-1")), std::chrono::milliseconds(0));
        QVERIFY(!controller->state().errorMessage);
        QTRY_VERIFY_WITH_TIMEOUT(controller->state().isReady, 20000);
        QCOMPARE(streamRequests().first().target, QByteArray("/api/v1/mv/mv-1/stream?mode=direct&access_token=") + kToken.toUtf8());
    }

    void releaseIsIdempotentAndFinal() {
        // The counts are compared with this baseline and not with 0, so an engine still alive from
        // elsewhere does not disturb the test.
        const int before = MpvVideoCore::liveCount();
        std::unique_ptr<MoravineVideoPlayerController> controller(makeController());
        VideoScene scene(controller.get());
        QCOMPARE(MpvVideoCore::liveCount(), before + 1);
        int completed = 0;
        controller->onCompleted = [&completed] { ++completed; };
        controller->open(videoNamed(QStringLiteral("mv-1")), std::chrono::milliseconds(0));
        QTRY_VERIFY_WITH_TIMEOUT(controller->state().isReady, 20000);

        // Attached once the video is ready, so the changes made while loading are not counted.
        QSignalSpy changes(controller.get(), &MoravineVideoPlayerController::stateChanged);
        controller->release();
        // A second release must do nothing.
        controller->release();
        QVERIFY(controller->isReleased());
        controller->play();
        // So close to the end that, if it still worked, the video would soon finish and raise
        // `completed`.
        controller->seek(5900);
        controller->switchAudioStream(2);
        controller->open(videoNamed(QStringLiteral("mv-2")), std::chrono::milliseconds(0));
        // The open of mv-2 was ignored, and the state still describes the video from before the
        // release.
        QCOMPARE(controller->state().video.mvId, QStringLiteral("mv-1"));
        // The surface lets go of its render context, and the engine ends.
        QTRY_COMPARE_WITH_TIMEOUT(MpvVideoCore::liveCount(), before, 20000);
        // Checked after the wait for the engine to end, so anything it still sent on its way out
        // would have been counted.
        QCOMPARE(changes.count(), 0);
        QCOMPARE(completed, 0);
        controller.reset();
        // The item has to draw without its controller; grabbing the window makes it do so.
        QVERIFY(scene.grab().width() > 0);
    }

    void controllerGoesBeforeTheItem() {
        const int before = MpvVideoCore::liveCount();
        // A plain pointer, because this test deletes the controller by hand while the scene is
        // still alive.
        auto *controller = makeController();
        VideoScene scene(controller);
        controller->open(videoNamed(QStringLiteral("mv-1")), std::chrono::milliseconds(0));
        QTRY_VERIFY_WITH_TIMEOUT(controller->state().isReady, 20000);
        // There is no release() before it: the destructor alone must end the engine and detach the
        // item.
        delete controller;
        QTRY_COMPARE_WITH_TIMEOUT(MpvVideoCore::liveCount(), before, 20000);
        QVERIFY(scene.grab().width() > 0);
    }

    void itemGoesBeforeTheController() {
        const int before = MpvVideoCore::liveCount();
        std::unique_ptr<MoravineVideoPlayerController> controller(makeController());
        {
            // The inner block destroys the window and its surface item while the video is playing.
            VideoScene scene(controller.get());
            controller->open(videoNamed(QStringLiteral("mv-1")), std::chrono::milliseconds(0));
            QTRY_VERIFY_WITH_TIMEOUT(controller->state().isReady, 20000);
        }
        // Frames the engine asks for now reach nobody.
        QTRY_VERIFY_WITH_TIMEOUT(controller->state().position.count() > 1500, 20000);
        controller->release();
        // No waiting here, unlike in the two tests above: with the surface item gone, release()
        // has to end the engine before it returns.
        QCOMPARE(MpvVideoCore::liveCount(), before);
    }
};

MORAVINE_TEST_MAIN(MoravineVideoPlayerControllerTest)
#include "tst_moravine_video_player_controller.moc"
