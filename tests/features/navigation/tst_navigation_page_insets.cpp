// The room the primary pages leave for the floating glass capsule, signed in
// against the fake server with the demo library and rendered in a shown
// offscreen window: on a narrow window the pages run down to the window's
// foot, under the capsule, and dragged to their end their last row rests
// just above it; the wide layout keeps no such
// room. Also the foot of the expanded side rail.

#include "support/demo_library.h"
#include "support/fake_collection_routes.h"
#include "support/fake_discovery_routes.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QQmlProperty>

#include <functional>
#include <memory>
#include <vector>

using namespace moravine;
using moravine::test::RouterScene;

namespace {

// The first shown item under one of the names ("a|b").
QQuickItem *shownOneOf(RouterScene &scene, const QString &names) {
    for (const QString &name : names.split(u'|')) {
        if (QQuickItem *item = scene.findVisible(name)) return item;
    }
    return nullptr;
}

QRectF sceneRect(const QQuickItem *item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

// The lowest edge, in the window, of anything the view's content draws.
qreal lowestDrawnBottom(QQuickItem *flickable) {
    auto *content = qvariant_cast<QQuickItem *>(flickable->property("contentItem"));
    qreal lowest = -1;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (!RouterScene::effectivelyVisible(item)) return;
        if ((item->flags() & QQuickItem::ItemHasContents) && item->width() > 0 && item->height() > 0)
            lowest = std::max(lowest, sceneRect(item).bottom());
        for (QQuickItem *child : item->childItems()) walk(child);
    };
    if (content) walk(content);
    return lowest;
}

bool restingAtEnd(QQuickItem *flickable) {
    return flickable->property("atYEnd").toBool() && !flickable->property("moving").toBool();
}

// A drag of `dy` pixels with the mouse, starting at `from`.
void drag(RouterScene &scene, QPointF from, qreal dy) {
    QTest::mousePress(&scene.window(), Qt::LeftButton, {}, from.toPoint());
    for (int step = 1; step <= 10; ++step) QTest::mouseMove(&scene.window(), (from + QPointF(0, dy * step / 10)).toPoint(), 5);
    QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, (from + QPointF(0, dy)).toPoint(), 5);
}

// Drags the view's content up, again and again, until it rests at its end.
bool dragToTheEnd(RouterScene &scene, QQuickItem *flickable) {
    const QRectF box = sceneRect(flickable);
    const QPointF from(box.left() + 8, box.top() + box.height() * 0.7);
    for (int i = 0; i < 150; ++i) {
        if (!QTest::qWaitFor([flickable] { return !flickable->property("moving").toBool(); }, 5000)) return false;
        if (flickable->property("atYEnd").toBool()) {
            // A list that loads more rows at its end grows: go on until it stops.
            scene.settle(250);
            if (restingAtEnd(flickable)) return true;
        }
        drag(scene, from, -box.height() * 0.5);
    }
    qWarning() << "stopped at" << flickable->property("contentY") << "of" << flickable->property("contentHeight");
    return false;
}

}  // namespace

class NavigationPageInsetsTest : public QObject {
    Q_OBJECT

    // The fakes behind the routes, kept for the scene's lifetime.
    std::vector<std::shared_ptr<void>> _held;

    bool prepare(RouterScene &scene) {
        _held.clear();
        auto library = test::registerDemoLibraryRoutes(scene.server(), 120);
        test::registerDiscoveryDemoRoutes(scene.server(), library);
        _held.push_back(library);
        _held.push_back(test::registerCollectionDemoRoutes(scene.server()));
        return scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo"));
    }

private slots:
    void glassPagesScrollUnderTheCapsule_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("views");
        QTest::newRow("tracks") << "/tracks" << "" << "all-tracks-view";
        QTest::newRow("albums") << "/tracks" << "albums" << "track-groups-list|track-groups-grid";
        QTest::newRow("discover") << "/discover" << "" << "discover-list";
        QTest::newRow("report") << "/report" << "" << "listening-report-view";
    }

    void glassPagesScrollUnderTheCapsule() {
        QFETCH(QString, route);
        QFETCH(QString, section);
        QFETCH(QString, views);
        RouterScene scene;
        QVERIFY(prepare(scene));
        QVERIFY(scene.show(420, 560));
        scene.router().go(route);
        scene.settle();
        if (!section.isEmpty()) {
            // The chip row scrolls sideways in a narrow window: drag it
            // until the chip is in view, then click it.
            QQuickItem *row = test::shown(scene, QStringLiteral("library-section-tabs"));
            QQuickItem *chip = test::shown(scene, QStringLiteral("library-section-chip-") + section);
            QVERIFY(row && chip);
            for (int i = 0; i < 10 && sceneRect(chip).right() > sceneRect(row).right() - 16; ++i) {
                const QPoint from = sceneRect(row).center().toPoint() + QPoint(100, 0);
                QTest::mousePress(&scene.window(), Qt::LeftButton, {}, from);
                for (int step = 1; step <= 10; ++step) QTest::mouseMove(&scene.window(), from - QPoint(15 * step, 0), 5);
                QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, from - QPoint(150, 0), 5);
                scene.settle(50);
            }
            QVERIFY(sceneRect(chip).right() <= sceneRect(row).right());
            test::click(scene, chip);
            scene.settle();
        }
        QQuickItem *view = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((view = shownOneOf(scene, views)), 10000);
        QQuickItem *clip = scene.findVisible(QStringLiteral("glass-navigation-clip"));
        QVERIFY(clip);
        const qreal windowBottom = scene.window().height();
        const qreal capsuleTop = sceneRect(clip).top();
        // The capsule floats 12 above the foot (no system inset here).
        QCOMPARE(windowBottom - capsuleTop, 68.0);
        QCOMPARE(sceneRect(view).bottom(), windowBottom);

        QVERIFY(dragToTheEnd(scene, view));
        scene.settle(300);
        // Enough content to scroll at this size.
        QVERIFY(view->property("contentY").toReal() > view->property("originY").toReal() + 1);
        const QImage scrolled = scene.grab();
        QVERIFY(scrolled.save(test::artifactsDir() + QStringLiteral("/glass_end_%1.png").arg(QTest::currentDataTag())));
        const qreal last = lowestDrawnBottom(view);
        const QString where = QStringLiteral("last row ends at %1, capsule at %2").arg(last).arg(capsuleTop);
        QVERIFY2(last <= capsuleTop + 0.5, qPrintable(where));
        // ...and not far above it: the room is the capsule's and the page's
        // own padding after its last row (under 100 on every page), no more.
        QVERIFY2(last >= capsuleTop - 100, qPrintable(where));

        // Dragged back down a little and up to the end again: the same end.
        drag(scene, QPointF(sceneRect(view).left() + 8, sceneRect(view).top() + 40), 200);
        QTRY_VERIFY(!view->property("moving").toBool());
        QVERIFY(!view->property("atYEnd").toBool());
        QVERIFY(dragToTheEnd(scene, view));
        scene.settle(300);
        QCOMPARE(lowestDrawnBottom(view), last);
    }

    // The wide layout keeps no room for a capsule: the list ends at its own
    // foot, above the player bar.
    void wideLayoutKeepsNoCapsuleRoom() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        QVERIFY(scene.show(1280, 600));
        scene.router().go(QStringLiteral("/tracks"));
        scene.settle();
        QQuickItem *view = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((view = scene.findVisible(QStringLiteral("all-tracks-view"))), 10000);
        QVERIFY(!scene.findVisible(QStringLiteral("glass-bottom-navigation")));
        QVERIFY(dragToTheEnd(scene, view));
        scene.settle(300);
        const qreal last = lowestDrawnBottom(view);
        const qreal foot = sceneRect(view).bottom();
        QVERIFY2(last <= foot && last >= foot - 40, qPrintable(QStringLiteral("last row ends at %1, list at %2").arg(last).arg(foot)));
    }

    // The expanded rail ends with the product name, 14 below the settings
    // entry and 14 above the rail's foot.
    void railEndsWithTheProductName() {
        RouterScene scene;
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1280, 720));
        scene.settle();
        QQuickItem *rail = scene.findVisible(QStringLiteral("player-side-navigation"));
        QQuickItem *settings = scene.findVisible(QStringLiteral("player-navigation-settings"));
        QQuickItem *name = scene.findVisible(QStringLiteral("player-navigation-product-name"));
        QVERIFY(rail);
        QVERIFY(settings);
        QVERIFY(name);
        QCOMPARE(test::textOf(name), QStringLiteral("Moravine"));
        QCOMPARE(sceneRect(name).top() - sceneRect(settings).bottom(), 14.0);
        QCOMPARE(sceneRect(rail).bottom() - sceneRect(name).bottom(), 14.0);
    }
};

MORAVINE_TEST_MAIN(NavigationPageInsetsTest)
#include "tst_navigation_page_insets.moc"
