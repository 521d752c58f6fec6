// Whether an item's window can be seen (WindowExposure), watched by many at
// once as the lines of a lyrics page do: each follows the window hidden and
// shown again, one leaving does not stop the others, and the window's events
// cost no more with hundreds watching than with one (one filter between the
// window and its events, not one per watcher).

#include "features/player/presentation/window_exposure.h"
#include "support/test_env.h"

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <memory>
#include <vector>

using namespace moravine;

namespace {
// A shown window with `count` items, each watched by an exposure of its own.
struct WatchedWindow {
    QQuickWindow window;
    std::vector<std::unique_ptr<QQuickItem>> items;
    std::vector<std::unique_ptr<WindowExposure>> exposures;

    explicit WatchedWindow(int count) {
        window.resize(200, 200);
        for (int i = 0; i < count; ++i) {
            items.push_back(std::make_unique<QQuickItem>(window.contentItem()));
            exposures.push_back(std::make_unique<WindowExposure>());
            exposures.back()->setItem(items.back().get());
        }
    }
    ~WatchedWindow() {
        exposures.clear();
        items.clear();
    }
    int shownCount() const {
        return int(std::count_if(exposures.cbegin(), exposures.cend(), [](const auto &e) { return e->shown(); }));
    }
};

// The shortest time of a few rounds of `events` events sent to the window, in
// nanoseconds per event.
double nanosecondsPerEvent(QQuickWindow &window, int events) {
    double best = 1e18;
    for (int round = 0; round < 7; ++round) {
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < events; ++i) {
            QEvent event(QEvent::Type(QEvent::User + 7));
            QCoreApplication::sendEvent(&window, &event);
        }
        best = std::min(best, double(clock.nsecsElapsed()) / events);
    }
    return best;
}
}  // namespace

class TstWindowExposure : public QObject {
    Q_OBJECT

private slots:
    void manyFollowTheWindow() {
        WatchedWindow watched(40);
        QCOMPARE(watched.shownCount(), 0);
        watched.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&watched.window));
        QTRY_COMPARE(watched.shownCount(), 40);
        // One leaves (its line deleted): the others still follow.
        watched.exposures.erase(watched.exposures.begin() + 3);
        watched.window.hide();
        QTRY_COMPARE(watched.shownCount(), 0);
        watched.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&watched.window));
        QTRY_COMPARE(watched.shownCount(), 39);
        // One taken to another window follows that one.
        QQuickWindow other;
        other.resize(100, 100);
        watched.items[0]->setParentItem(other.contentItem());
        QTRY_VERIFY(!watched.exposures[0]->shown());
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QTRY_VERIFY(watched.exposures[0]->shown());
        watched.window.hide();
        QTRY_COMPARE(watched.shownCount(), 1);
    }

    // An event the window gets costs about as much watched by 400 as by one
    // (a filter each made it 25 times dearer); the best of several rounds,
    // with room for a loaded machine.
    void watchersAddNothingToEachEvent() {
        WatchedWindow one(1);
        WatchedWindow many(400);
        one.window.show();
        many.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&one.window));
        QVERIFY(QTest::qWaitForWindowExposed(&many.window));
        QTRY_COMPARE(many.shownCount(), 400);
        const double alone = nanosecondsPerEvent(one.window, 20000);
        const double watchedByMany = nanosecondsPerEvent(many.window, 20000);
        QVERIFY2(watchedByMany < alone * 3 + 200,
                 qPrintable(QStringLiteral("%1 ns an event watched by 400, %2 ns by one").arg(watchedByMany).arg(alone)));
    }
};

MORAVINE_TEST_MAIN(TstWindowExposure)
#include "tst_window_exposure.moc"
