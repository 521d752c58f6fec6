// The portrait player with its panels, while the script engine collects
// garbage at every allocation (QV4_MM_AGGRESSIVE_GC, read when the scene's
// engine is made): the panels' slots hand their views the track and their
// looks as each view loads, playback starts and goes on to the next track,
// and the app keeps running. A binding made in a loop's body took Qt 6.4's
// compiled script down there (a collection while the loop made its
// closure's scope).

#include "features/player/application/player_controller.h"
#include "support/await_task.h"
#include "support/fake_lyric_routes.h"
#include "support/player_page_test.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QQmlProperty>
#include <QtTest>

using namespace moravine;
using namespace moravine::test;

class PlayerPanelsCollectedTest : public PlayerPageTest {
    Q_OBJECT

    // The view the named slot loaded, or null.
    QQuickItem *slotView(const QString &slot, const QString &view) const {
        return findShown(visible(slot), view);
    }

private slots:
    void portraitPanelsKeepTheirBindingsWhileCollecting() {
        auto lyrics = registerLyricRoutes(_scene->server(), 8);
        for (const QString &id : _queue)
            lyrics->contents.insert(id, QStringLiteral("[00:00.00]Morning\n[03:00.00]Noon\n"));
        // As openPlayer(), with room for the collections' time: every step
        // here runs several times slower than usual.
        qputenv("QV4_MM_AGGRESSIVE_GC", "1");
        const bool shown = _scene->show(390, 844);
        qunsetenv("QV4_MM_AGGRESSIVE_GC");
        QVERIFY(shown);
        _scene->router().go(QStringLiteral("/tracks"));
        _scene->settle();
        startPlaying();
        _scene->router().push(QStringLiteral("/player"));
        _scene->settle();
        QTRY_VERIFY_WITH_TIMEOUT(visible(QStringLiteral("player-page")), 60000);

        const QString slot = QStringLiteral("mobile-compact-lyrics-slot");
        const QString viewName = QStringLiteral("now-playing-lyrics");
        QQuickItem *view = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((view = slotView(slot, viewName)), 60000);
        const auto playing = [this] {
            const auto track = player()->state().currentTrack;
            return track ? track->id : QString();
        };
        QCOMPARE(playing(), _queue.at(1));
        QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(view, "trackId").toString(), _queue.at(1), 60000);

        // The next track: the view follows the slot's track, bound.
        awaitTask(player()->next());
        QTRY_COMPARE_WITH_TIMEOUT(playing(), _queue.at(2), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(slotView(slot, viewName), "trackId").toString(),
                                  _queue.at(2), 60000);
    }
};

MORAVINE_TEST_MAIN(PlayerPanelsCollectedTest)
#include "tst_player_panels_collected.moc"
