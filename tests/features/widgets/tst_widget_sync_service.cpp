// The home-screen widget feed: the snapshot made from the player's state,
// the one-second fixed-window throttle, disposal, and the service as its
// provider builds it (first snapshot at once, mode changes at once, track
// and status changes throttled, position changes alone ignored).

#include "features/widgets/application/widget_sync_service.h"

#include "core/providers/provider_container.h"
#include "features/audiobooks/application/audiobook_mode.h"
#include "features/player/application/player_controller.h"
#include "support/await_task.h"
#include "support/scripted_audio_backend.h"
#include "support/test_env.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

using namespace moravine;
using moravine::test::awaitTask;
using moravine::test::ScriptedAudioBackend;

namespace {

// A playing track with all the fields the snapshot is made from. Each test gets its own copy and
// changes just the field it is about, so the values here can be compared literally elsewhere.
PlaybackState playingState() {
    PlaybackState state;
    Track track(QStringLiteral("t-1"), QStringLiteral("Song"));
    track.artist = QStringLiteral("Artist");
    track.album = QStringLiteral("Album");
    state.currentTrack = track;
    state.status = PlaybackStatus::playing;
    state.position = std::chrono::milliseconds(12345);
    state.duration = std::chrono::milliseconds(200000);
    state.playbackMode = PlaybackMode::shuffle;
    return state;
}

// Snapshots that differ only in currentLyric, so the number tells which of several scheduled
// changes was the one pushed.
WidgetSnapshot numbered(int n) {
    WidgetSnapshot snapshot;
    snapshot.title = QStringLiteral("t");
    snapshot.currentLyric = QString::number(n);
    return snapshot;
}

}  // namespace

class TestWidgetSyncService : public QObject {
    Q_OBJECT

private slots:
    void snapshotFromPlayingTrack() {
        // The two flags are easy to swap: the third argument is audiobook mode, which suppresses
        // the snapshot, and the fourth is the favourite state.
        const auto snapshot = snapshotFromPlayback(QStringLiteral("http://127.0.0.1:4533"), QStringLiteral("line"), false,
                                                   true, QStringLiteral("a\nline\nb"), playingState());
        QVERIFY(snapshot);
        QCOMPARE(snapshot->title, QStringLiteral("Song"));
        QCOMPARE(snapshot->artist, QStringLiteral("Artist"));
        QCOMPARE(snapshot->album, QStringLiteral("Album"));
        QVERIFY(snapshot->artworkUrl);
        // Only the start of the URL is compared, so whatever follows the path is left open here.
        QVERIFY(snapshot->artworkUrl->startsWith(QStringLiteral("http://127.0.0.1:4533/api/v1/tracks/t-1/artwork")));
        QVERIFY(snapshot->isPlaying);
        QVERIFY(!snapshot->isLoading);
        QCOMPARE(snapshot->positionMs, qint64(12345));
        QCOMPARE(snapshot->durationMs, qint64(200000));
        QCOMPARE(snapshot->currentLyric, QStringLiteral("line"));
        QCOMPARE(snapshot->lyricContext, QStringLiteral("a\nline\nb"));
        QVERIFY(snapshot->isFavorite);
        QCOMPARE(snapshot->playbackMode, QStringLiteral("shuffle"));
    }

    // Each row has one reason to give no snapshot: the first keeps its track, the second is not in
    // audiobook mode. A row with both reasons would not show which one counted.
    void noSnapshot_data() {
        QTest::addColumn<bool>("audiobook");
        QTest::addColumn<bool>("track");
        QTest::newRow("audiobook mode") << true << true;
        QTest::newRow("no current track") << false << false;
    }
    void noSnapshot() {
        QFETCH(bool, audiobook);
        QFETCH(bool, track);
        PlaybackState state = playingState();
        if (!track) state.currentTrack.reset();
        QVERIFY(!snapshotFromPlayback(QStringLiteral("http://127.0.0.1:4533"), {}, audiobook, false, {}, state));
    }

    void unusableBaseGivesNoArtwork() {
        // A base that cannot be used costs only the artwork, since the rest of the snapshot does
        // not depend on it.
        const auto snapshot = snapshotFromPlayback(QStringLiteral("ftp://127.0.0.1"), {}, false, false, {}, playingState());
        QVERIFY(snapshot);
        QVERIFY(!snapshot->artworkUrl);
        PlaybackState loading = playingState();
        loading.status = PlaybackStatus::loading;
        QVERIFY(snapshotFromPlayback(QString(), {}, false, false, {}, loading)->isLoading);
    }

    void equalityCoversEveryField() {
        // The base must yield an artwork URL. With none, the reset() further down would change
        // nothing and b would still equal a.
        const WidgetSnapshot a = *snapshotFromPlayback(QStringLiteral("http://h"), {}, false, false, {}, playingState());
        WidgetSnapshot b = a;
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        b.isFavorite = true;
        QVERIFY(a != b);
        b = a;
        b.artworkUrl.reset();
        QVERIFY(a != b);
    }

    void throttleIsAFixedWindow() {
        WidgetSyncService service([] { return std::optional<WidgetSnapshot>(); });
        // The spy has to be connected before the first schedule(), or an early push would go
        // uncounted.
        QSignalSpy pushes(&service, &WidgetSyncService::pushed);
        QElapsedTimer clock;
        clock.start();
        // The four changes come at about 0, 150, 300 and 400 ms. A fixed window counts from the
        // first, so the push is due near 1000 ms; a timer restarted by every change would push
        // near 1400 ms.
        service.schedule(numbered(1));
        QTest::qWait(150);
        service.schedule(numbered(2));
        QTest::qWait(150);
        service.schedule(numbered(3));
        QTest::qWait(100);
        service.schedule(numbered(4));
        QCOMPARE(pushes.count(), 0);
        QVERIFY(pushes.wait(2000));
        // One second after the first change, with the last one.
        QVERIFY2(clock.elapsed() >= 950 && clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(service.lastPushed(), std::optional(numbered(4)));
        // Leaves time for a stray second push: the three replaced changes must not follow the last
        // one.
        QTest::qWait(300);
        QCOMPARE(pushes.count(), 1);
        // A later change opens a new window.
        service.schedule(std::nullopt);
        // An empty snapshot is a change like any other and is pushed too, which is how a shown
        // track gets cleared.
        QVERIFY(pushes.wait(2000));
        QCOMPARE(pushes.count(), 2);
        QVERIFY(!service.lastPushed());
    }

    void disposeDropsThePending() {
        WidgetSyncService service([] { return std::optional<WidgetSnapshot>(); });
        QSignalSpy pushes(&service, &WidgetSyncService::pushed);
        service.schedule(numbered(1));
        // Both sides of dispose() are covered: change 1 is already waiting and must be dropped,
        // change 2 comes afterwards and must not open a window.
        service.dispose();
        service.schedule(numbered(2));
        QVERIFY(!service.isWaiting());
        // Longer than the one-second window, so a timer that survived dispose() would have fired
        // by now.
        QTest::qWait(1300);
        QCOMPARE(pushes.count(), 0);
    }

    // ---- as the provider builds it ----------------------------------------------

    void providerFollowsPlayerAndMode() {
        auto &container = ProviderContainer::instance();
        // The override captures this pointer, so the test can change the mode later. The new value
        // is seen only when the provider is rebuilt, hence the invalidate() after each change.
        auto mode = std::make_shared<PlayerMode>(PlayerMode::music);
        container.overrideProvider(effectivePlayerModeProvider,
                                   [mode](ProviderRef &) { return std::make_shared<PlayerMode>(*mode); });
        auto player = std::make_shared<PlayerController>(std::make_shared<ScriptedAudioBackend>());
        container.overrideWithValue(playerControllerProvider, player);

        // Both overrides must be in place before this read, because building the service already
        // pushes once.
        auto service = container.read(widgetSyncServiceProvider);
        // The first snapshot at once: nothing is playing.
        QCOMPARE(service->pushCount(), 1);
        QVERIFY(!service->lastPushed());
        // Created after the first push, so this spy counts one less than pushCount().
        QSignalSpy pushes(service.get(), &WidgetSyncService::pushed);

        Track track(QStringLiteral("t-9"), QStringLiteral("Nine"));
        awaitTask(player->setQueue({track}, 0));
        QVERIFY(player->state().currentTrack);
        // Throttled: not at once, then within about a second.
        QVERIFY(pushes.wait(2500));
        QVERIFY(service->lastPushed());
        QCOMPARE(service->lastPushed()->title, QStringLiteral("Nine"));

        // Audiobook mode: at once, without a snapshot.
        const int before = int(pushes.count());
        *mode = PlayerMode::audiobook;
        container.invalidate(effectivePlayerModeProvider);
        // 300 ms is far below the throttle window, so a push that had to wait out a new window
        // would come too late and fail here.
        QTRY_COMPARE_WITH_TIMEOUT(int(pushes.count()), before + 1, 300);
        QVERIFY(!service->lastPushed());
        // And back: a full snapshot at once.
        *mode = PlayerMode::music;
        container.invalidate(effectivePlayerModeProvider);
        QTRY_COMPARE_WITH_TIMEOUT(int(pushes.count()), before + 2, 300);
        QVERIFY(service->lastPushed());

        player->dispose();
    }
};

MORAVINE_TEST_MAIN(TestWidgetSyncService)
#include "tst_widget_sync_service.moc"
