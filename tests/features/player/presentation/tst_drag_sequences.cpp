// Drags as a listener makes them one after another, through a real mouse
// and a real touch screen in the signed-in shell: on the portrait player's
// stage a dismiss drag after sideways swipes still dismisses, and a swipe
// after a dismiss drag still turns the page without moving the dismiss;
// a fast drag that comes to rest before the finger lets go flings nothing,
// on the stage (the page and the player stay) and on the narrow layout's
// page swipe (the page settles back), while the same drag let go at once
// is a fling.

#include "core/media/media_engine.h"
#include "l10n/app_localizations.h"
#include "support/player_scene_test.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QPointingDevice>
#include <QQmlProperty>
#include <QTouchEvent>
#include <QtTest>

#include <algorithm>
#include <functional>

using namespace moravine;
using namespace moravine::test;

class DragSequencesTest : public PlayerSceneTest {
    Q_OBJECT

    QPointingDevice *_touch = nullptr;

    // Pressed at `from` with the mouse (`touch` false) or a finger, moved by
    // `by` in steps of 10 units `stepMs` apart, then held still for
    // `holdMs` and let go. `afterStep` runs after every step and once more
    // just before the release.
    // Moves `by` in steps of `stepUnits` (one every `stepMs`), then holds
    // still for `holdMs` before the release.
    void drag(bool touch, QPointF from, QPointF by, int stepMs, int holdMs, const std::function<void()> &afterStep = {},
              int stepUnits = 10) {
        QWindow *window = &_scene->window();
        if (touch) QTest::touchEvent(window, _touch).press(0, from.toPoint(), window);
        else QTest::mousePress(window, Qt::LeftButton, {}, from.toPoint());
        const int steps = int(std::max(std::abs(by.x()), std::abs(by.y())) / stepUnits);
        for (int i = 1; i <= steps; ++i) {
            const QPoint at = (from + by * (double(i) / steps)).toPoint();
            if (touch) {
                QTest::qWait(stepMs);
                QTest::touchEvent(window, _touch).move(0, at, window);
            } else {
                QTest::mouseMove(window, at, stepMs);
            }
            if (afterStep) afterStep();
        }
        // A touch's last move reaches the items with the window's next frame.
        QTest::qWait(std::max(holdMs, touch ? 20 : 0));
        if (afterStep) afterStep();
        if (touch) QTest::touchEvent(window, _touch).release(0, (from + by).toPoint(), window);
        else QTest::mouseRelease(window, Qt::LeftButton, {}, (from + by).toPoint());
        QCoreApplication::processEvents();
    }

    QQuickItem *openStage() {
        openPlayer(390, 844);
        QQuickItem *stage = nullptr;
        if (!QTest::qWaitFor([&] { return (stage = visible(QStringLiteral("mobile-player-stage"))) && stage->width() > 300; }, 20000))
            return nullptr;
        return stage;
    }
    QObject *dismissOf() const {
        QQuickItem *page = visible(QStringLiteral("player-page"));
        return page ? QQmlProperty::read(page, "dismiss").value<QObject *>() : nullptr;
    }
    static int pageOf(QQuickItem *stage) { return QQmlProperty::read(stage, "currentPage").toInt(); }
    static double progressOf(QObject *dismiss) { return QQmlProperty::read(dismiss, "progress").toDouble(); }
    static void pointers() {
        QTest::addColumn<bool>("touch");
        QTest::newRow("mouse") << false;
        QTest::newRow("touch") << true;
    }

private slots:
    void initTestCase() {
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
        MediaEngine::ensureInitialized();
        _touch = QTest::createTouchDevice();
    }

    void init() {
        prepareScene(5);
        QVERIFY(_scene->signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
    }

    void cleanup() { _scene.reset(); }

    // On one stage (390 x 844: swipe threshold 70.2, dismiss distance
    // 151.92): two swipes, then a slow 100-unit drag down drives the dismiss
    // (progress 0.408) and springs back; a 100-unit swipe after it turns
    // the page and leaves the dismiss at rest; a 150-unit drag down after
    // another swipe closes the player.
    void stageDragsAfterOtherDrags_data() { pointers(); }
    void stageDragsAfterOtherDrags() {
        QFETCH(bool, touch);
        QQuickItem *stage = openStage();
        QVERIFY(stage);
        QObject *dismiss = dismissOf();
        QVERIFY(dismiss);
        const QPointF middle = stage->mapToScene(QPointF(stage->width() / 2, stage->height() * 0.3));
        double most = 0;
        const auto watch = [&] { most = std::max(most, progressOf(dismiss)); };

        drag(touch, middle, QPointF(-100, 0), 30, 150, watch);
        QTRY_COMPARE(pageOf(stage), 3);
        drag(touch, middle, QPointF(100, 0), 30, 150, watch);
        QTRY_COMPARE(pageOf(stage), 2);
        QCOMPARE(most, 0.0);

        drag(touch, middle, QPointF(0, 100), 40, 150, watch);
        QVERIFY2(std::abs(most - 0.408) < 0.03, qPrintable(QString::number(most)));
        QTRY_COMPARE(progressOf(dismiss), 0.0);
        _scene->settle(300);
        QCOMPARE(_scene->router().current().path, QStringLiteral("/player"));
        QCOMPARE(pageOf(stage), 2);

        most = 0;
        drag(touch, middle, QPointF(-100, 0), 30, 150, watch);
        QTRY_COMPARE(pageOf(stage), 3);
        QCOMPARE(most, 0.0);
        drag(touch, middle, QPointF(100, 0), 30, 150);
        QTRY_COMPARE(pageOf(stage), 2);

        drag(touch, middle, QPointF(0, 150), 40, 150);
        QTRY_COMPARE_WITH_TIMEOUT(_scene->router().current().path, QStringLiteral("/tracks"), 5000);
    }

    // Fast drags (10 units every 4 ms) held still for 300 ms before the
    // release: 60 to the left (short of the 70.2 threshold) stays on the
    // overview, 100 down (short of the dismiss, progress 0.408) springs
    // back; the same 60 let go at once flings to the lyrics page.
    void heldStageDragsFlingNothing_data() { pointers(); }
    void heldStageDragsFlingNothing() {
        QFETCH(bool, touch);
        QQuickItem *stage = openStage();
        QVERIFY(stage);
        QObject *dismiss = dismissOf();
        QVERIFY(dismiss);
        const QPointF middle = stage->mapToScene(QPointF(stage->width() / 2, stage->height() * 0.3));

        drag(touch, middle, QPointF(-60, 0), 4, 300);
        _scene->settle(400);
        QCOMPARE(pageOf(stage), 2);
        QTRY_COMPARE(QQmlProperty::read(stage, "offset").toDouble(), 2 * stage->width());

        double pulled = 0;
        drag(touch, middle, QPointF(0, 100), 4, 300, [&] { pulled = std::max(pulled, progressOf(dismiss)); });
        QVERIFY2(pulled > 0.35, qPrintable(QString::number(pulled)));
        QTRY_COMPARE(progressOf(dismiss), 0.0);
        _scene->settle(400);
        QCOMPARE(_scene->router().current().path, QStringLiteral("/player"));

        // Let go at once, in steps of 30: a busy machine that stretches each
        // 4 ms wait several times over still leaves it a fling.
        drag(touch, middle, QPointF(-60, 0), 4, 0, {}, 30);
        QTRY_COMPARE(pageOf(stage), 3);
    }

    // The narrow layout at 400 wide (threshold 72): a fast 60-unit swipe to
    // the left held still before the release settles back on /discover;
    // the same swipe let go at once commits to the next page.
    void heldPageSwipeSettlesBack_data() { pointers(); }
    void heldPageSwipeSettlesBack() {
        QFETCH(bool, touch);
        QVERIFY(_scene->show(400, 700));
        _scene->router().go(QStringLiteral("/discover"));
        _scene->settle();
        QQuickItem *transition = visible(QStringLiteral("primary-page-transition"));
        QVERIFY(transition);
        const QPointF middle = centreOf(transition);
        QSignalSpy selected(transition, SIGNAL(selected(QString)));

        drag(touch, middle + QPointF(30, 0), QPointF(-60, 0), 4, 300);
        _scene->settle(600);
        QCOMPARE(selected.count(), 0);
        QCOMPARE(_scene->router().location(), QStringLiteral("/discover"));
        QTRY_COMPARE(QQmlProperty::read(transition, "progress").toDouble(), 0.0);

        drag(touch, middle + QPointF(30, 0), QPointF(-60, 0), 4, 0);
        QTRY_COMPARE(_scene->router().location(), QStringLiteral("/report"));
        QCOMPARE(selected.count(), 1);
    }
};

MORAVINE_TEST_MAIN(DragSequencesTest)
#include "tst_drag_sequences.moc"
