// Drags that the system cancels, through a real touch screen in the
// signed-in shell: a touch that moves and then is cancelled (as when a
// gesture of the desktop claims it) settles the narrow layout's page swipe
// back without changing the page, lets the portrait player's stage return
// to the page it started on without a fling, and springs a dismiss drag
// back without closing the player. The same touches let go do what a swipe
// does, so the cancel is what makes the difference.

#include "core/media/media_engine.h"
#include "features/player/application/player_controller.h"
#include "l10n/app_localizations.h"
#include "support/player_scene_test.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QPointingDevice>
#include <QQmlProperty>
#include <QTouchEvent>
#include <QtTest>

#include <functional>

using namespace moravine;
using namespace moravine::test;

class CancelledDragsTest : public PlayerSceneTest {
    Q_OBJECT

    QPointingDevice *_touch = nullptr;

    // A touch pressed at `from` that moves by `by` in steps of 10 units,
    // `stepMs` apart; then let go (`cancel` false) or cancelled.
    void touchDrag(QPointF from, QPointF by, int stepMs, bool cancel, const std::function<void()> &beforeEnd = {}) {
        QWindow *window = &_scene->window();
        QTest::touchEvent(window, _touch).press(0, from.toPoint(), window);
        const int steps = int(std::max(std::abs(by.x()), std::abs(by.y())) / 10);
        for (int i = 1; i <= steps; ++i) {
            QTest::qWait(stepMs);
            QTest::touchEvent(window, _touch).move(0, (from + by * (double(i) / steps)).toPoint(), window);
        }
        // The window hands the last move on with its next frame.
        QTest::qWait(40);
        if (beforeEnd) beforeEnd();
        if (cancel) {
            QTouchEvent event(QEvent::TouchCancel, _touch);
            QCoreApplication::sendEvent(window, &event);
        } else {
            QTest::touchEvent(window, _touch).release(0, (from + by).toPoint(), window);
        }
        QCoreApplication::processEvents();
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

    // On /discover at 400 wide, 120 units to the left (past the 72 of the
    // threshold): cancelled, the swipe settles back to rest on /discover;
    // let go, it goes on to the next page.
    void cancelledPageSwipeChangesNothing() {
        QVERIFY(_scene->show(400, 700));
        _scene->router().go(QStringLiteral("/discover"));
        _scene->settle();
        QQuickItem *transition = visible(QStringLiteral("primary-page-transition"));
        QVERIFY(transition);
        const QPointF middle = centreOf(transition);

        QSignalSpy selected(transition, SIGNAL(selected(QString)));
        touchDrag(middle + QPointF(60, 0), QPointF(-120, 0), 20, true);
        _scene->settle(600);
        QCOMPARE(selected.count(), 0);
        QCOMPARE(_scene->router().location(), QStringLiteral("/discover"));
        QCOMPARE(QQmlProperty::read(transition, "progress").toDouble(), 0.0);
        QCOMPARE(QQmlProperty::read(transition, "incoming").toString(), QString());
        QCOMPARE(QQmlProperty::read(transition, "dragging").toBool(), false);

        // The same touch let go is a swipe to the next page.
        touchDrag(middle + QPointF(60, 0), QPointF(-120, 0), 20, false);
        QTRY_COMPARE(_scene->router().location(), QStringLiteral("/report"));
    }

    // The portrait stage: a quick 40-unit touch to the left, cancelled,
    // counts as a swipe without a fling and returns to the overview; let go,
    // its fling moves to the lyrics page.
    void cancelledStageSwipeHasNoFling() {
        openPlayer(390, 844);
        QQuickItem *stage = nullptr;
        QTRY_VERIFY((stage = visible(QStringLiteral("mobile-player-stage"))));
        QTRY_VERIFY(stage->width() > 300);
        QCOMPARE(QQmlProperty::read(stage, "currentPage").toInt(), 2);
        const QPointF middle = stage->mapToScene(QPointF(stage->width() / 2, stage->height() * 0.3));

        touchDrag(middle, QPointF(-40, 0), 4, true);
        _scene->settle(500);
        QCOMPARE(QQmlProperty::read(stage, "currentPage").toInt(), 2);
        QTRY_COMPARE(QQmlProperty::read(stage, "offset").toDouble(), 2 * stage->width());

        touchDrag(middle, QPointF(-40, 0), 4, false);
        QTRY_COMPARE(QQmlProperty::read(stage, "currentPage").toInt(), 3);
    }

    // A 160-unit touch down the stage (past the 152 of the dismiss
    // distance on an 844-high screen), cancelled: the dismiss progress
    // springs back to 0 and the player stays; let go, the player closes.
    void cancelledDismissKeepsThePlayer() {
        openPlayer(390, 844);
        QQuickItem *stage = nullptr;
        QTRY_VERIFY((stage = visible(QStringLiteral("mobile-player-stage"))));
        QTRY_VERIFY(stage->width() > 300);
        QQuickItem *page = visible(QStringLiteral("player-page"));
        QObject *dismiss = QQmlProperty::read(page, "dismiss").value<QObject *>();
        QVERIFY(dismiss);
        const QPointF top = stage->mapToScene(QPointF(stage->width() / 2, stage->height() * 0.2));

        // The drag drives the dismiss before the cancel comes.
        double pulled = 0;
        touchDrag(top, QPointF(0, 160), 20, true, [&] { pulled = QQmlProperty::read(dismiss, "progress").toDouble(); });
        QVERIFY2(pulled > 0.5, qPrintable(QString::number(pulled)));
        _scene->settle(600);
        QCOMPARE(_scene->router().current().path, QStringLiteral("/player"));
        QTRY_COMPARE(QQmlProperty::read(dismiss, "progress").toDouble(), 0.0);
        QVERIFY(visible(QStringLiteral("player-page")));

        touchDrag(top, QPointF(0, 160), 20, false);
        QTRY_COMPARE_WITH_TIMEOUT(_scene->router().current().path, QStringLiteral("/tracks"), 5000);
    }
};

MORAVINE_TEST_MAIN(CancelledDragsTest)
#include "tst_cancelled_drags.moc"
