// The floating navigation capsule of narrow windows in the signed-in shell,
// rendered offscreen: its width per destination count (with the bottom bar
// and the top bar's chips showing the same destinations), the row with the
// mini player disc scaled down to fit a narrow window (libmpv playing a
// track of the fake server, ao=null), the selected item's sheen with the
// glass effect on, and a pressed item that returns to its size when the
// touch is cancelled.

#include "core/media/media_engine.h"
#include "core/widgets/liquid_glass_scope.h"
#include "features/player/application/player_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/playing_scene.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QPointingDevice>
#include <QTouchEvent>
#include <QQmlProperty>
#include <QSignalSpy>

#include <functional>
#include <memory>

using namespace moravine;
using namespace moravine::test;

namespace {

QList<QQuickItem *> shownNamed(QQuickItem *within, const std::function<bool(const QString &)> &match) {
    QList<QQuickItem *> found;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (!RouterScene::effectivelyVisible(item)) return;
        if (match(item->objectName())) found << item;
        for (QQuickItem *child : item->childItems()) walk(child);
    };
    walk(within);
    return found;
}

QRectF sceneBox(QQuickItem *item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

double lightness(const QImage &shot, QPointF at) {
    return shot.pixelColor((at * shot.devicePixelRatio()).toPoint()).lightnessF();
}

}  // namespace

class GlassNavigationTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { MediaEngine::ensureInitialized(); }

    // 56 per destination and 18: five give 298, three give 186; the bottom
    // bar and the chips list the same destinations.
    void capsuleWidthFollowsTheDestinations_data() {
        QTest::addColumn<bool>("allFive");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("width");
        QTest::newRow("five") << true << 5 << 298.0;
        QTest::newRow("three") << false << 3 << 186.0;
    }

    void capsuleWidthFollowsTheDestinations() {
        QFETCH(bool, allFive);
        QFETCH(int, count);
        QFETCH(double, width);
        RouterScene scene;
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        scene.setFoldersBrowseEnabled(allFive);
        scene.setMusicDownloadSearchEnabled(allFive);
        QVERIFY(scene.show(600, 900));
        scene.router().go(QStringLiteral("/tracks"));
        scene.settle();
        QQuickItem *clip = shown(scene, QStringLiteral("glass-navigation-clip"));
        QVERIFY(clip);
        QCOMPARE(clip->width(), width);
        QCOMPARE(clip->height(), 56.0);
        QStringList labels;
        for (QQuickItem *item : shownNamed(clip, [](const QString &n) { return n.startsWith(u"glass-navigation-"); }))
            if (item->property("destination").isValid()) labels << item->property("label").toString();
        QCOMPARE(labels.size(), count);
        // Without the disc the capsule is never scaled, centred at the foot.
        const QRectF box = sceneBox(clip);
        QCOMPARE(box.width(), width);
        QCOMPARE(box.bottom(), 900.0 - 12);
        QVERIFY(qAbs(box.center().x() - 300) <= 1);

        test::awaitTask(scene.container().read(playerPreferencesProvider)->setGlassNavigationEnabled(false));
        scene.settle();
        QQuickItem *bar = shown(scene, QStringLiteral("bottom-navigation"));
        QVERIFY(bar);
        QCOMPARE(shownNamed(bar, [](const QString &n) { return n.startsWith(u"bottom-navigation-") && n != u"bottom-navigation-label"; }).size(),
                 count);

        scene.resize(1100, 700);
        scene.settle();
        QQuickItem *chips = shown(scene, QStringLiteral("navigation-top-bar-chips"));
        QVERIFY(chips);
        QCOMPARE(shownNamed(chips, [](const QString &n) { return n.startsWith(u"navigation-chip-") && n != u"navigation-chip-label"; }).size(),
                 count);
    }

    // With the disc beside it the row needs 378 pixels for five
    // destinations: it keeps its size at 378 and is scaled down to fit
    // below that, never up.
    void rowWithTheDiscScalesDownToFit() {
        RouterScene scene;
        auto streams = preparePlayingScene(scene);
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        scene.setFoldersBrowseEnabled(true);
        scene.setMusicDownloadSearchEnabled(true);
        QVERIFY(scene.show(378, 800));
        scene.router().go(QStringLiteral("/tracks"));
        auto player = scene.container().read(playerControllerProvider);
        awaitTask(player->setQueueTrackIds({DemoLibrary::trackId(0)}, DemoLibrary::trackId(0)));
        QTRY_COMPARE_WITH_TIMEOUT(player->state().status, PlaybackStatus::playing, 30000);
        QQuickItem *disc = nullptr;
        QTRY_VERIFY((disc = shown(scene, QStringLiteral("glass-mini-player-disc"))));
        scene.settle();
        QQuickItem *clip = shown(scene, QStringLiteral("glass-navigation-clip"));
        QVERIFY(clip);
        QCOMPARE(sceneBox(clip).width(), 298.0);
        QCOMPARE(sceneBox(disc).width(), 56.0);
        QVERIFY(sceneBox(disc).left() >= 0);
        QVERIFY(sceneBox(clip).right() <= 378);

        scene.resize(340, 800);
        scene.settle();
        const double scale = 340.0 / 378.0;
        QTRY_VERIFY(qAbs(sceneBox(clip).width() - 298 * scale) < 0.5);
        QVERIFY(qAbs(sceneBox(disc).width() - 56 * scale) < 0.5);
        QVERIFY2(sceneBox(disc).left() >= -0.5, qPrintable(QString::number(sceneBox(disc).left())));
        QVERIFY2(sceneBox(clip).right() <= 340.5, qPrintable(QString::number(sceneBox(clip).right())));
        // Still lifted 12 from the foot.
        QVERIFY(qAbs(sceneBox(clip).bottom() - (800 - 12)) < 0.5);
        QVERIFY(scene.grab().save(test::artifactsDir() + QStringLiteral("/glass_row_scaled_340.png")));
    }

    // With the glass effect on, the selected item's circle has a white
    // sheen, strong at the top left and faint at the bottom right; the
    // other items' circles have none.
    void selectedGlassItemHasItsSheen() {
        RouterScene scene;
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(600, 900));
        auto *glass = qobject_cast<LiquidGlassScope *>(qmlAttachedPropertiesObject<LiquidGlassScope>(scene.root(), true));
        QVERIFY(glass);
        glass->setEnabled(true);
        scene.router().go(QStringLiteral("/discover"));
        scene.settle(600);
        QQuickItem *selected = shown(scene, QStringLiteral("glass-navigation-Discover"));
        QQuickItem *other = shown(scene, QStringLiteral("glass-navigation-Tracks"));
        QVERIFY(selected && other);
        QCOMPARE(QQmlProperty::read(selected, "selected").toBool(), true);
        const QImage shot = scene.grab();
        QVERIFY(shot.save(test::artifactsDir() + QStringLiteral("/glass_navigation_sheen.png")));
        // Inside the 40-pixel circle, clear of the 22-pixel icon.
        const auto fall = [&](QQuickItem *item) {
            const QPointF c = sceneBox(item).center();
            return lightness(shot, c + QPointF(-13, -13)) - lightness(shot, c + QPointF(13, 13));
        };
        QVERIFY2(fall(selected) > fall(other) + 0.08,
                 qPrintable(QStringLiteral("selected %1, other %2").arg(fall(selected)).arg(fall(other))));
        QVERIFY(shown(scene, QStringLiteral("glass-navigation-sheen")));
    }

    // A touch on an item shrinks it; when the touch is cancelled it grows
    // back to its size quickly (the press has its own short curve, not the
    // selection's slow one) and nothing is chosen.
    void cancelledPressReturnsToFullSize() {
        RouterScene scene;
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(600, 900));
        scene.router().go(QStringLiteral("/discover"));
        scene.settle();
        QQuickItem *item = shown(scene, QStringLiteral("glass-navigation-Tracks"));
        QVERIFY(item);
        QCOMPARE(item->scale(), 1.0);
        QPointingDevice *touch = QTest::createTouchDevice();
        QSignalSpy moves(&scene.router(), &AppRouter::currentChanged);
        QTest::touchEvent(&scene.window(), touch).press(0, centerOf(item));
        QTRY_COMPARE(item->scale(), 0.9);
        // The system takes the touch back (as when a gesture claims it).
        QTouchEvent cancel(QEvent::TouchCancel, touch);
        QCoreApplication::sendEvent(&scene.window(), &cancel);
        QTRY_COMPARE(item->scale(), 1.0);
        scene.settle(300);
        QCOMPARE(moves.count(), 0);
        QCOMPARE(scene.router().location(), QStringLiteral("/discover"));
    }
};

MORAVINE_TEST_MAIN(GlassNavigationTest)
#include "tst_glass_navigation.moc"
