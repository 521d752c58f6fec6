#pragma once
// The shell's floating glass over what lies beneath it, signed in against
// the fake server with the demo library in a shown window: the narrow
// window's navigation capsule over the tracks list, and the desktop rail
// over the page background it lies on. A known colour pattern stands for
// what lies beneath: the glass shows its colour, blurred (not the tint
// alone and not the pattern's sharp stripes), and follows it when the list
// is scrolled with the mouse or the pattern changes. With the glass look
// off nothing is captured at all.
//
// Included by two programs: one draws with Qt Quick's software renderer
// (offscreen), the other through X11 with OpenGL, where the glass takes its
// backdrop from a texture of what lies beneath.

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <cmath>
#include <functional>
#include <memory>

#include "core/widgets/liquid_glass_scope.h"
#include "features/preferences/application/player_preferences_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_discovery_routes.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

namespace moravine::test::shell_glass {

inline QRectF sceneRect(const QQuickItem *item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The pattern: bands 400 high, each of stripes 12 high; purple bands (red
// and blue stripes) and green bands (green and teal stripes) by turns.
constexpr int bandHeight = 400;

inline QByteArray patternQml(int bands) {
    return QByteArray(R"(
import QtQuick
Column {
    objectName: "test-pattern"
    property int bands: )") +
           QByteArray::number(bands) + QByteArray(R"(
    // Shifts which band comes first (purple or green).
    property int firstBand: 0
    Repeater {
        model: bands * 400 / 12
        Rectangle {
            // (The stripes lose their parent first when the pattern goes.)
            width: parent ? parent.width : 0
            height: 12
            readonly property bool purple: (Math.floor(index * 12 / 400) + (parent ? parent.firstBand : 0)) % 2 === 0
            color: purple ? (index % 2 ? "#e6281e" : "#1e40e6") : (index % 2 ? "#1ec83c" : "#14b4a0")
        }
    }
}
)");
}

// Makes the pattern as a child of `parent` (on top of its other children).
inline QQuickItem *addPattern(QQuickItem *parent, qreal width, int bands) {
    // (A list's content item is made by the list itself, outside QML: the
    // engine is that of the nearest item above it made in QML.)
    QQmlEngine *engine = nullptr;
    for (QQuickItem *at = parent; at && !engine; at = at->parentItem()) engine = qmlEngine(at);
    if (!engine) return nullptr;
    QQmlComponent component(engine);
    component.setData(patternQml(bands), QUrl(QStringLiteral("qrc:/test/Pattern.qml")));
    auto *item = qobject_cast<QQuickItem *>(component.create());
    if (!item) {
        qWarning().noquote() << component.errorString();
        return nullptr;
    }
    // Owned by its parent item: a garbage collection must not take it while
    // it is shown (an item's visual parent does not keep it alive).
    item->setParent(parent);
    item->setParentItem(parent);
    item->setWidth(width);
    item->setZ(1000);
    return item;
}

struct Colour {
    double r = 0, g = 0, b = 0;
    // Spread of the red channel along the sampled columns: large over the
    // sharp stripes, small where they are blurred together.
    double redSpread = 0;
    bool purple() const { return r > g + 30 && b > g + 30; }
    bool green() const { return g > r + 30 && g > b + 10; }
    QString describe() const {
        return QStringLiteral("rgb(%1, %2, %3), red spread %4")
            .arg(r, 0, 'f', 0)
            .arg(g, 0, 'f', 0)
            .arg(b, 0, 'f', 0)
            .arg(redSpread, 0, 'f', 1);
    }
};

// The mean colour of the columns `xs` (window pixels) between `top` and
// `bottom`, and the mean spread of red down each column.
inline Colour sample(const QImage &shot, const QList<int> &xs, int top, int bottom) {
    Colour c;
    int count = 0;
    double spread = 0;
    const qreal ratio = shot.devicePixelRatio();
    for (int x : xs) {
        double sum = 0, sumSquares = 0;
        int n = 0;
        for (int y = top; y <= bottom; ++y) {
            const QRgb p = shot.pixel(QPoint(int(x * ratio), int(y * ratio)));
            c.r += qRed(p);
            c.g += qGreen(p);
            c.b += qBlue(p);
            sum += qRed(p);
            sumSquares += double(qRed(p)) * qRed(p);
            ++count;
            ++n;
        }
        spread += std::sqrt(std::max(0.0, sumSquares / n - (sum / n) * (sum / n)));
    }
    if (count) {
        c.r /= count;
        c.g /= count;
        c.b /= count;
        c.redSpread = spread / xs.size();
    }
    return c;
}

inline LiquidGlassScope *glassScope(RouterScene &scene) {
    return qobject_cast<LiquidGlassScope *>(qmlAttachedPropertiesObject<LiquidGlassScope>(scene.root(), true));
}

// Every shown item that captures what lies beneath it for a blur: a
// texture of another item (other renderers) or the software blur.
inline QList<QQuickItem *> capturingItems(QQuickItem *root) {
    QList<QQuickItem *> found;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (!RouterScene::effectivelyVisible(item)) return;
        if (item->inherits("QQuickShaderEffectSource")) {
            auto *source = qvariant_cast<QQuickItem *>(item->property("sourceItem"));
            // A step of a blur chain takes the step before (a texture or a
            // blur pass), and an item's own
            // layer (a texture kept of the item itself) lies beside it: only
            // the first step captures what lies beneath.
            auto *layer = source ? qvariant_cast<QObject *>(source->property("layer")) : nullptr;
            const bool ownLayer = layer && layer->property("enabled").toBool();
            if (source && !ownLayer && !source->inherits("QQuickShaderEffectSource") &&
                !source->inherits("QQuickShaderEffect"))
                found << item;
        } else if (item->inherits("moravine::SoftwareBackdropBlur")) {
            found << item;
        }
        for (QQuickItem *child : item->childItems()) walk(child);
    };
    walk(root);
    return found;
}

// Drags the list's content up by about `dy` with the mouse; false when the
// list does not come to rest.
inline bool dragUp(RouterScene &scene, QQuickItem *view, qreal dy) {
    const QRectF box = sceneRect(view);
    const QPoint from(int(box.left() + 24), int(box.top() + box.height() * 0.6));
    QTest::mousePress(&scene.window(), Qt::LeftButton, {}, from);
    for (int step = 1; step <= 20; ++step) QTest::mouseMove(&scene.window(), from - QPoint(0, int(dy * step / 20)), 15);
    QTest::qWait(200);  // rest before letting go: no fling
    QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, from - QPoint(0, int(dy)), 10);
    return QTest::qWaitFor([view] { return !view->property("moving").toBool(); }, 5000);
}

// Signs in with a library of 120 tracks (held by `library`) and its
// discovery page.
inline bool prepare(RouterScene &scene, std::shared_ptr<DemoLibrary> &library) {
    library = registerDemoLibraryRoutes(scene.server(), 120);
    registerDiscoveryDemoRoutes(scene.server(), library);
    return scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo"));
}

// The window pixels in the capsule between its items (clear of the icons
// and of the selected item's circle).
inline QList<int> capsuleGaps(QQuickItem *clip) {
    const QRectF box = sceneRect(clip);
    const int items = int(std::lround((box.width() - 18) / 56));
    QList<int> xs;
    for (int k = 1; k < items; ++k)
        for (int dx = -2; dx <= 2; dx += 2) xs << int(box.left() + 9 + 56 * k + dx);
    return xs;
}

// Which band of the pattern lies at the window's `sceneY`.
inline bool purpleAt(QQuickItem *pattern, qreal sceneY) {
    const qreal y = pattern->mapFromScene(QPointF(0, sceneY)).y();
    const int firstBand = pattern->property("firstBand").toInt();
    return (int(std::floor(y / bandHeight)) + firstBand) % 2 == 0;
}

inline qreal distanceToBandEdge(QQuickItem *pattern, qreal sceneY) {
    const qreal y = pattern->mapFromScene(QPointF(0, sceneY)).y();
    const qreal within = std::fmod(y, qreal(bandHeight));
    return std::min(within, bandHeight - within);
}

// The narrow window's capsule over the tracks list: the list's colours,
// blurred, and after a drag of the list what has come beneath it.
inline void capsuleFrostsTheListScrollingBeneath() {
    RouterScene scene;
    std::shared_ptr<DemoLibrary> library;
    QVERIFY(prepare(scene, library));
    QVERIFY(scene.show(420, 560));
    glassScope(scene)->setEnabled(true);
    scene.router().go(QStringLiteral("/tracks"));
    QQuickItem *view = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((view = scene.findVisible(QStringLiteral("all-tracks-view"))), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(view->property("contentHeight").toReal() > 2000, 10000);
    auto *content = qvariant_cast<QQuickItem *>(view->property("contentItem"));
    QVERIFY(content);
    QQuickItem *pattern = addPattern(content, view->width(), 12);
    QVERIFY(pattern);
    pattern->setY(view->property("originY").toReal());
    QQuickItem *clip = scene.findVisible(QStringLiteral("glass-navigation-clip"));
    QVERIFY(clip);
    QVERIFY(scene.findVisible(QStringLiteral("liquid-glass-capsule")));
    const QRectF capsule = sceneRect(clip);
    const qreal middle = capsule.center().y();
    const QList<int> gaps = capsuleGaps(clip);
    QVERIFY(!gaps.isEmpty());

    // The pattern also shows sharp above the capsule: the sample works.
    const QImage first = scene.grab();
    QVERIFY(first.save(artifactsDir() +
                       QStringLiteral("/shell_glass_capsule_%1.png").arg(QGuiApplication::platformName())));
    const Colour sharp = sample(first, gaps, int(capsule.top() - 60), int(capsule.top() - 20));
    QVERIFY2(sharp.redSpread > 60, qPrintable(sharp.describe()));

    for (int round = 0; round < 3; ++round) {
        // Away from a band's edge, so that one band lies under the capsule.
        for (int i = 0; i < 6 && distanceToBandEdge(pattern, middle) < 90; ++i) QVERIFY(dragUp(scene, view, 60));
        QVERIFY(distanceToBandEdge(pattern, middle) >= 90);
        QVERIFY(pattern->mapFromScene(QPointF(0, middle)).y() < pattern->height() - 90);
        const bool purple = purpleAt(pattern, middle);
        const QImage shot = scene.grab();
        const Colour glass = sample(shot, gaps, int(capsule.top() + 14), int(capsule.bottom() - 14));
        const QString seen = QStringLiteral("round %1, %2 band beneath: %3")
                                 .arg(round)
                                 .arg(purple ? u"purple" : u"green")
                                 .arg(glass.describe());
        QVERIFY2(purple ? glass.purple() : glass.green(), qPrintable(seen));
        // Blurred: the 12-pixel stripes run together.
        QVERIFY2(glass.redSpread < sharp.redSpread / 3, qPrintable(seen));
        // A band's worth down the list brings the other colour beneath.
        const qreal before = view->property("contentY").toReal();
        QVERIFY(dragUp(scene, view, bandHeight));
        QVERIFY(view->property("contentY").toReal() > before + 100);
    }
}

// The desktop rail lies on the page background: whatever is painted
// there shows through the rail blurred, and the rail follows it when
// it changes.
inline void railFrostsWhatLiesBeneathIt() {
    RouterScene scene;
    std::shared_ptr<DemoLibrary> library;
    QVERIFY(prepare(scene, library));
    QVERIFY(scene.show(1400, 900));
    glassScope(scene)->setEnabled(true);
    scene.router().go(QStringLiteral("/tracks"));
    scene.settle();
    QQuickItem *ground = scene.find(QStringLiteral("shell-background"));
    QQuickItem *railCard = scene.findVisible(QStringLiteral("player-navigation-floating"));
    QVERIFY(ground && railCard);
    QVERIFY(scene.findVisible(QStringLiteral("liquid-glass-card")));
    QQuickItem *pattern = addPattern(ground, 400, 1);
    QVERIFY(pattern);
    pattern->setY(300);
    const QRectF rail = sceneRect(railCard);
    // The empty stretch between the destinations and the utility items,
    // in the middle of the purple band.
    QList<int> xs;
    for (int x = int(rail.left() + 24); x <= int(rail.right() - 24); x += 8) xs << x;
    const int top = 440, bottom = 560;
    QVERIFY(scene.findVisible(QStringLiteral("player-navigation-report")));
    QVERIFY(sceneRect(scene.findVisible(QStringLiteral("player-navigation-report"))).bottom() < top);

    QImage shot = scene.grab();
    QVERIFY(
        shot.save(artifactsDir() + QStringLiteral("/shell_glass_rail_%1.png").arg(QGuiApplication::platformName())));
    const Colour purple = sample(shot, xs, top, bottom);
    QVERIFY2(purple.purple(), qPrintable(purple.describe()));
    QVERIFY2(purple.redSpread < 30, qPrintable(purple.describe()));
    // Beside the rail the page covers the pattern: not frosted there.

    pattern->setProperty("firstBand", 1);
    shot = scene.grab();
    const Colour green = sample(shot, xs, top, bottom);
    QVERIFY2(green.green(), qPrintable(green.describe()));
}

// With the glass look off nothing is captured, in the desktop frame and
// in a narrow window with the plain bottom bar; on, the glass captures
// only the area beneath each surface.
inline void noCaptureWithoutGlass_data() {
    QTest::addColumn<int>("width");
    QTest::newRow("desktop") << 1400;
    QTest::newRow("narrow") << 600;
}

inline void noCaptureWithoutGlass() {
    QFETCH(int, width);
    RouterScene scene;
    std::shared_ptr<DemoLibrary> library;
    QVERIFY(prepare(scene, library));
    awaitTask(scene.container().read(playerPreferencesProvider)->setGlassNavigationEnabled(false));
    QVERIFY(scene.show(width, 900));
    scene.router().go(QStringLiteral("/discover"));
    scene.settle();
    QVERIFY(scene.findVisible(QStringLiteral("discover-search-box")));
    QVERIFY(scene.findVisible(width >= 960 ? QStringLiteral("player-side-navigation")
                                           : QStringLiteral("bottom-navigation")));
    scene.grab();
    const QList<QQuickItem *> off = capturingItems(scene.window().contentItem());
    QVERIFY2(off.isEmpty(), qPrintable(QStringLiteral("%1 capturing while glass is off").arg(off.size())));

    glassScope(scene)->setEnabled(true);
    scene.grab();
    const QList<QQuickItem *> on = capturingItems(scene.window().contentItem());
    QVERIFY(!on.isEmpty());
    for (QQuickItem *item : on) {
        if (!item->inherits("QQuickShaderEffectSource")) continue;
        // Only the rectangle beneath the surface, not the whole item.
        const QRectF area = item->property("sourceRect").toRectF();
        QCOMPARE(area.size(), item->size());
    }
}

}  // namespace moravine::test::shell_glass
