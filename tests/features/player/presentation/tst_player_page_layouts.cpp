// The full player page in the signed-in shell, rendered offscreen, playing
// real tracks from the fake server (libmpv, ao=null): every view loads, the
// messages of the download and copy actions, the layout each size gets
// (screenshots of each kept as artefacts), and the covers and the driving
// layout's track.

#include "core/media/media_engine.h"
#include "core/widgets/liquid_glass_scope.h"
#include "features/offline/application/offline_downloads_controller.h"
#include "features/player/application/desktop_lyrics_switch.h"
#include "features/player/application/player_controller.h"
#include "features/player/application/sleep_timer_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "library/application/track_route_extra.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_collection_routes.h"
#include "support/fake_lyric_routes.h"
#include "support/fake_stream_routes.h"
#include "support/player_page_test.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QBuffer>
#include <QWheelEvent>
#include <QWindow>
#include <QDirIterator>
#include <QLoggingCategory>
#include <QMutex>
#include <QRegularExpression>
#include <QQmlComponent>
#include <QQmlProperty>
#include <QSignalSpy>
#include <QtQml/qqml.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

using namespace moravine;
using namespace moravine::test;
using namespace std::chrono_literals;

class PlayerPageLayoutsTest : public PlayerPageTest {
    Q_OBJECT

private slots:
    // Every view of the page loads (a fault in one leaves the route blank).
    void everyViewLoads() {
        QVERIFY(_scene->show(400, 400));
        QDirIterator it(QStringLiteral(":/qt/qml/Moravine/features/player/presentation/page"), {QStringLiteral("*.qml")});
        int count = 0;
        while (it.hasNext()) {
            const QString file = it.next();
            QQmlComponent component(qmlEngine(_scene->root()), QUrl(QStringLiteral("qrc") + file));
            QVERIFY2(!component.isError(), qPrintable(component.errorString().replace(QLatin1Char('\n'), QLatin1String(" / "))));
            ++count;
        }
        QVERIFY(count > 20);
    }

    // The download button's messages (a failed download, a folder that
    // cannot be used) show in the page's message bar instead of being lost.
    void downloadButtonMessagesShow() {
        openPlayer(1280, 800);
        QQuickItem *slot = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((slot = visible(QStringLiteral("player-current-track-download"))), 20000);
        QQuickItem *button = findShown(slot, QStringLiteral("offline-download-button"));
        QVERIFY(button);
        // The glyph shows the button's own state (a track not downloaded yet).
        QQuickItem *glyph = nullptr;
        QTRY_VERIFY((glyph = findShown(button, QStringLiteral("offline-download-glyph"))));
        QCOMPARE(glyph->property("name").toString(), QStringLiteral("download"));
        QVERIFY(!visible(QStringLiteral("player-page-message")));
        const QString message = QStringLiteral("离线下载操作失败：disk full");
        QVERIFY(QMetaObject::invokeMethod(button, "messageRequested", Q_ARG(QString, message)));
        QTRY_COMPARE(textOf(visible(QStringLiteral("player-page-message-text"))), message);
    }

    // Copying the file path in the information panel says so on the page.
    void copiedPathIsSaidOnThePage() {
        openPlayer(1400, 800);
        QTRY_VERIFY(visible(QStringLiteral("desktop-player-layout")));
        QVERIFY(click(visible(QStringLiteral("side-panel-info"))));
        QQuickItem *copy = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((copy = visible(QStringLiteral("player-info-copy-path"))), 20000);
        QVERIFY(click(copy));
        QTRY_COMPARE(textOf(visible(QStringLiteral("player-page-message-text"))), QStringLiteral("Path copied"));
    }

    // Each size of the page's own space gets its layout (the shell's rail
    // takes its part of the window); the page plays for real (the position
    // advances) and the desktop queue column's state survives switches.
    void layoutsFollowTheSpace() {
        openPlayer(1400, 800);
        QTRY_VERIFY(visible(QStringLiteral("desktop-player-layout")));
        QQuickItem *page = visible(QStringLiteral("player-page"));
        QVERIFY(page->width() >= 960);
        QVERIFY(visible(QStringLiteral("desktop-side-panel-segments")));
        QVERIFY(visible(QStringLiteral("desktop-queue-panel")));
        QVERIFY(!visible(QStringLiteral("player-bar")));
        QTRY_COMPARE(textOf(visible(QStringLiteral("desktop-player-title"))), player()->state().currentTrack->title);
        // Playing for real: the position read-out moves on.
        const QString before = textOf(visible(QStringLiteral("player-position")));
        QTRY_VERIFY_WITH_TIMEOUT(textOf(visible(QStringLiteral("player-position"))) != before, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(player()->state().position > 1500ms, 30000);
        _scene->settle(600);
        save(QStringLiteral("player_page_desktop_1400.png"));

        // Hide the queue column, go landscape and come back: still hidden.
        QVERIFY(click(visible(QStringLiteral("desktop-queue-toggle"))));
        QTRY_VERIFY(!visible(QStringLiteral("desktop-queue-panel")));
        _scene->resize(1100, 700);
        _scene->settle();
        QTRY_VERIFY(visible(QStringLiteral("landscape-player-layout")));
        QVERIFY(page->width() < 960 && page->width() > page->height());
        QVERIFY(!visible(QStringLiteral("desktop-player-layout")));
        QVERIFY(visible(QStringLiteral("landscape-side-panel-segments")));
        QVERIFY(visible(QStringLiteral("landscape-track-artwork")));
        // Below 960 the page lies on the immersive backdrop too.
        QVERIFY(visible(QStringLiteral("immersive-backdrop")));
        _scene->settle(600);
        save(QStringLiteral("player_page_landscape_1100.png"));
        _scene->resize(1400, 800);
        _scene->settle();
        QTRY_VERIFY(visible(QStringLiteral("desktop-player-layout")));
        QVERIFY(!visible(QStringLiteral("desktop-queue-panel")));

        // The side panel chosen in one layout is the other's.
        QVERIFY(click(visible(QStringLiteral("side-panel-info"))));
        QTRY_COMPARE(QQmlProperty::read(pageModel(), "sidePanel").toString(), QStringLiteral("info"));
        QTRY_VERIFY(visible(QStringLiteral("desktop-info-panel")));

        // A square space is portrait.
        _scene->resize(700, 700);
        _scene->settle();
        _scene->resize(700, 700 + int(page->width() - page->height()));
        _scene->settle();
        QCOMPARE(page->width(), page->height());
        QTRY_VERIFY(visible(QStringLiteral("mobile-player-layout")));
        _scene->resize(390, 844);
        _scene->settle();
        QTRY_VERIFY(visible(QStringLiteral("mobile-player-overview")));
        QVERIFY(visible(QStringLiteral("portrait-dock-glass")) || visible(QStringLiteral("portrait-dock-borderless")));
        QVERIFY(visible(QStringLiteral("immersive-backdrop")));
        QTRY_VERIFY_WITH_TIMEOUT(textOf(visible(QStringLiteral("dock-position"))) != QLatin1String("0:00"), 20000);
        save(QStringLiteral("player_page_portrait_390.png"));

        // Driving mode wins at any size.
        auto prefs = _scene->container().read(playerPreferencesProvider);
        awaitTask(prefs->setDrivingModeEnabled(true));
        _scene->resize(1400, 900);
        _scene->settle();
        QTRY_VERIFY(visible(QStringLiteral("driving-player-card")) || visible(QStringLiteral("driving-player-hud")));
        QVERIFY(!visible(QStringLiteral("desktop-player-layout")));
        QVERIFY(!visible(QStringLiteral("player-dismiss-translate")));
        QVERIFY(visible(QStringLiteral("driving-transport-actions")));
        // The lyric lines in large type: the active one H / 1.5 within 18..46,
        // the others 0.62 of it.
        {
            QQuickItem *area = visible(QStringLiteral("driving-lyrics"));
            QVERIFY(area);
            const double expected = std::clamp(area->height() / 1.5, 18.0, 46.0);
            QQuickItem *lyrics = nullptr;
            QTRY_VERIFY((lyrics = findShown(area, QStringLiteral("now-playing-lyrics"))));
            QTRY_COMPARE(QQmlProperty::read(lyrics, "activePixelSize").toDouble(), expected);
            QCOMPARE(QQmlProperty::read(lyrics, "inactivePixelSize").toDouble(), expected * 0.62);
        }
        save(QStringLiteral("player_page_driving_1400.png"));
        _scene->resize(390, 844);
        _scene->settle();
        QTRY_VERIFY(visible(QStringLiteral("driving-player-card")) || visible(QStringLiteral("driving-player-hud")));
        save(QStringLiteral("player_page_driving_390.png"));

        // The driving play button pauses.
        QVERIFY(click(visible(QStringLiteral("driving-play-pause"))));
        QTRY_COMPARE(player()->state().status, PlaybackStatus::paused);
    }

    // The cover of the playing track shows on the wide stage and in the
    // driving layout; driving mode shows where the track is (position, a
    // seek slider, the length) and its lyric line inside the window; a tap
    // on the driving cover opens the details of that track, carried along.
    void coversAndDrivingShowTheTrack() {
        auto lyricRoutes = registerLyricRoutes(_scene->server(), 8);
        lyricRoutes->contents.insert(_queue.at(1), QStringLiteral("[00:00.00]When the morning comes around again and the river "
                                                              "carries every name we gave it\n[01:00.00]Second line"));
        openPlayer(1400, 900);
        QTRY_VERIFY(visible(QStringLiteral("desktop-player-layout")));
        const QString current = player()->state().currentTrack->id;
        QQuickItem *stageArt = nullptr;
        QTRY_VERIFY((stageArt = visible(QStringLiteral("desktop-track-artwork"))));
        QTRY_VERIFY_WITH_TIMEOUT(coverShare(_scene->grab(), stageArt, coverHue(current)) > 0.8, 15000);
        save(QStringLiteral("player_page_cover_1400.png"));

        auto prefs = _scene->container().read(playerPreferencesProvider);
        awaitTask(prefs->setDrivingModeEnabled(true));
        _scene->settle();
        QTRY_VERIFY(visible(QStringLiteral("driving-transport-actions")));
        _scene->settle(600);
        save(QStringLiteral("player_page_driving_cover_1400.png"));
        QQuickItem *art = nullptr;
        QTRY_VERIFY((art = visible(QStringLiteral("driving-track-artwork"))));
        QTRY_VERIFY_WITH_TIMEOUT(coverShare(_scene->grab(), art, coverHue(current), 0.3) > 0.8, 15000);
        // No time row: the lyrics have its height.
        for (const char *name : {"driving-progress", "driving-position", "driving-duration", "driving-seek-slider"})
            QVERIFY2(!visible(QString::fromLatin1(name)), name);
        // The lyric area lies inside the window; its long line keeps to one
        // row that slides sideways as it is sung, clipped to the area.
        QQuickItem *lyrics = visible(QStringLiteral("driving-lyrics"));
        QVERIFY(lyrics);
        QQuickItem *line = nullptr;
        QTRY_VERIFY((line = findShown(lyrics, QStringLiteral("compact-lyric-horizontal-scroll"))));
        const double pixels = QQmlProperty::read(line, "font").value<QFont>().pixelSize();
        QVERIFY2(line->height() < pixels * 1.5, qPrintable(QStringLiteral("%1 high at %2 px").arg(line->height()).arg(pixels)));
        QCOMPARE(QQmlProperty::read(line, "lineHeight").toDouble(), 1.25);
        QTRY_VERIFY(QQmlProperty::read(QQmlProperty::read(line, "driver").value<QObject *>(), "maxExtent").toDouble() > 0);
        const QRectF lineBox = line->mapRectToScene(QRectF(0, 0, line->width(), line->height()));
        const QRectF lyricsBox = lyrics->mapRectToScene(QRectF(0, 0, lyrics->width(), lyrics->height()));
        QVERIFY(lineBox.left() >= lyricsBox.left() - 0.5 && lineBox.right() <= lyricsBox.right() + 0.5);
        QVERIFY2(lyricsBox.left() >= 0 && lyricsBox.right() <= _scene->window().width(),
                 qPrintable(QStringLiteral("%1..%2").arg(lyricsBox.left()).arg(lyricsBox.right())));

        // The cover opens the track's details, with the track.
        QVERIFY(click(art));
        QTRY_COMPARE(_scene->router().location(), QStringLiteral("/tracks/") + current + QStringLiteral("/details"));
        const std::optional<Track> carried = TrackRouteExtra::unwrap(_scene->router().current().extra);
        QVERIFY(carried);
        QCOMPARE(carried->id, current);
    }
};

MORAVINE_TEST_MAIN(PlayerPageLayoutsTest)
#include "tst_player_page_layouts.moc"
