// The full player page in the signed-in shell, rendered offscreen, playing
// real tracks from the fake server (libmpv, ao=null): the sheets the transport
// dock opens, the collections sheet playing favourites, the add sheet, and
// the blurred panels of the wide page.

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

class PlayerPageSheetsTest : public PlayerPageTest {
    Q_OBJECT

private slots:
    // The transport dock gives the queue, sleep timer and quality sheets a
    // button each; the collections sheet plays the favourites.
    void dockOpensTheSheets() {
        openPlayer(390, 844);
        QTRY_VERIFY(visible(QStringLiteral("android-portrait-player-actions")));
        QVERIFY(visible(QStringLiteral("android-portrait-auxiliary-actions")));
        // With the glass effect off the carded dock wears the card style's
        // decoration.
        QQuickItem *dock = visible(QStringLiteral("portrait-dock-glass"));
        QVERIFY(dock);
        QVERIFY(findShown(dock, QStringLiteral("portrait-dock-card")));
        QVERIFY(!findShown(dock, QStringLiteral("portrait-dock-glass-card")));

        QVERIFY(click(visible(QStringLiteral("player-quality-chip"))));
        QTRY_VERIFY(visible(QStringLiteral("playback-quality-sheet")));
        save(QStringLiteral("player_page_quality_sheet.png"));
        QTest::keyClick(&_scene->window(), Qt::Key_Escape);
        QTRY_VERIFY(!visible(QStringLiteral("playback-quality-sheet")));

        QVERIFY(click(visible(QStringLiteral("sleep-timer-button"))));
        QTRY_VERIFY(visible(QStringLiteral("sleep-timer-setup")));
        QTest::keyClick(&_scene->window(), Qt::Key_Escape);
        QTRY_VERIFY(!visible(QStringLiteral("sleep-timer-setup")));

        QVERIFY(click(visible(QStringLiteral("player-queue-action"))));
        QQuickItem *queue = nullptr;
        QTRY_VERIFY((queue = visible(QStringLiteral("desktop-queue-panel"))));
        // The sheet lends the panel no surface: the panel draws its own
        // blurred frame (the glass effect is off here).
        QTRY_VERIFY(findShown(queue, QStringLiteral("queue-panel-frame")));
        // The sheet lies in the window's overlay: its frame blurs the page.
        {
            QList<QQuickItem *> blurs;
            collectBlurs(queue, blurs);
            QCOMPARE(blurs.size(), 1);
            QQuickItem *captured = capturedUnder(blurs.first());
            QVERIFY(captured);
            QCOMPARE(captured->objectName(), QStringLiteral("player-page"));
        }
        QVERIFY(!visible(QStringLiteral("player-bottom-sheet-surface")) ||
                QQmlProperty::read(visible(QStringLiteral("player-bottom-sheet-surface")), "color").value<QColor>().alpha() == 0);
        save(QStringLiteral("player_page_queue_sheet.png"));
        QTest::keyClick(&_scene->window(), Qt::Key_Escape);
        QTRY_VERIFY(!visible(QStringLiteral("desktop-queue-panel")));

        // The mode toggle cycles the player's mode.
        const PlaybackMode mode = player()->state().playbackMode;
        QVERIFY(click(visible(QStringLiteral("player-playback-mode-toggle"))));
        QTRY_VERIFY(player()->state().playbackMode != mode);

        // Collections: the favourites replace the queue; the sheet closes.
        QVERIFY(click(visible(QStringLiteral("player-collections"))));
        QTRY_VERIFY(visible(QStringLiteral("collections-favorites-card")));
        QTRY_VERIFY(visible(QStringLiteral("collections-playlist-pl-1")));
        save(QStringLiteral("player_page_collections_sheet.png"));
        QVERIFY(click(visible(QStringLiteral("collections-favorites-card"))));
        QTRY_COMPARE_WITH_TIMEOUT(player()->state().effectiveQueueTrackIds(),
                                  QStringList({DemoLibrary::trackId(6), DemoLibrary::trackId(7)}), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(player()->state().currentTrack->id, DemoLibrary::trackId(6), 20000);
        QTRY_VERIFY(!visible(QStringLiteral("collections-favorites-card")));
    }

    // The queue's add button opens the add sheet with the library's tracks
    // not queued yet; a tap appends one and closes the sheet. Once every
    // track is queued the sheet shows the empty-queue view, whatever is
    // typed into its search field.
    void addSheetAppendsAndEmptiesWhenAllQueued() {
        openPlayer(390, 844);
        QVERIFY(click(visible(QStringLiteral("player-queue-action"))));
        QTRY_VERIFY(visible(QStringLiteral("desktop-queue-panel")));
        QVERIFY(click(visible(QStringLiteral("queue-add-tracks"))));
        QQuickItem *sheet = nullptr;
        QTRY_VERIFY((sheet = visible(QStringLiteral("queue-add-sheet-body"))));
        QTRY_VERIFY(findShown(sheet, QStringLiteral("queue-add-") + DemoLibrary::trackId(5)));
        QVERIFY(!findShown(sheet, QStringLiteral("queue-add-") + DemoLibrary::trackId(0)));
        QVERIFY(!findShown(sheet, QStringLiteral("queue-empty")));
        QVERIFY(click(findShown(sheet, QStringLiteral("queue-add-") + DemoLibrary::trackId(5))));
        QTRY_COMPARE(player()->state().effectiveQueueTrackIds(), QStringList(_queue) << DemoLibrary::trackId(5));
        QTRY_VERIFY(!visible(QStringLiteral("queue-add-sheet-body")));

        QStringList all;
        for (int i = 0; i < 8; ++i) all << DemoLibrary::trackId(i);
        awaitTask(player()->setQueueTrackIds(all, _queue.at(1)));
        QTRY_COMPARE(player()->state().effectiveQueueTrackIds(), all);
        QVERIFY(click(visible(QStringLiteral("queue-add-tracks"))));
        QTRY_VERIFY((sheet = visible(QStringLiteral("queue-add-sheet-body"))));
        QQuickItem *empty = nullptr;
        QTRY_VERIFY((empty = findShown(sheet, QStringLiteral("queue-empty"))));
        QVERIFY(!findShown(sheet, QStringLiteral("queue-add-no-matches")));
        QVERIFY(click(findShown(sheet, QStringLiteral("queue-add-search-field"))));
        for (int i = 0; i < 3; ++i) QTest::keyClick(&_scene->window(), Qt::Key_Z);
        _scene->settle(200);
        QVERIFY(findShown(sheet, QStringLiteral("queue-empty")));
        QVERIFY(!findShown(sheet, QStringLiteral("queue-add-no-matches")));
        save(QStringLiteral("player_page_queue_add_all_queued.png"));
    }

    // A renderer with shaders blurs a captured picture of what lies beneath
    // a panel; without one the panel's frame is a bare veil over the page.
    // Every blurred frame on the wide page (the queue column, shown again
    // by its toggle, and the carded controls) captures the page's backdrop
    // art, which lies under the whole panel.
    void panelsBlurThePageBeneath_data() {
        QTest::addColumn<int>("style");
        QTest::newRow("glass") << int(PlayerLayoutStyle::glass);
        QTest::newRow("borderless") << int(PlayerLayoutStyle::borderless);
    }
    void panelsBlurThePageBeneath() {
        QFETCH(int, style);
        auto prefs = _scene->container().read(playerPreferencesProvider);
        awaitTask(prefs->setLayoutStyle(PlayerLayoutStyle(style)));
        openPlayer(1400, 800);
        QTRY_VERIFY(visible(QStringLiteral("desktop-player-layout")));
        QVERIFY(click(visible(QStringLiteral("desktop-queue-toggle"))));
        QTRY_VERIFY(!visible(QStringLiteral("desktop-queue-panel")));
        QVERIFY(click(visible(QStringLiteral("desktop-queue-toggle"))));
        QQuickItem *queue = nullptr;
        QTRY_VERIFY((queue = visible(QStringLiteral("desktop-queue-panel"))));
        QTRY_VERIFY(findShown(queue, QStringLiteral("queue-panel-frame")));
        _scene->settle(300);

        QList<QQuickItem *> blurs;
        collectBlurs(visible(QStringLiteral("player-page")), blurs);
        QQuickItem *queueBlur = nullptr;
        for (QQuickItem *blur : blurs)
            if (queue->isAncestorOf(blur)) queueBlur = blur;
        QVERIFY(queueBlur);
        QCOMPARE(queueBlur->size(), queue->size());
        for (QQuickItem *blur : blurs) {
            QQuickItem *captured = capturedUnder(blur);
            QVERIFY2(captured, qPrintable(blur->parentItem()->objectName()));
            QCOMPARE(captured->objectName(), QStringLiteral("immersive-backdrop-art"));
        }
        save(QStringLiteral("player_page_desktop_queue_%1.png").arg(QTest::currentDataTag()));
    }
};

MORAVINE_TEST_MAIN(PlayerPageSheetsTest)
#include "tst_player_page_sheets.moc"
