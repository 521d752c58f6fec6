/*
 * Builds on the shared player scene: init() adds the collections routes and signs in, and
 * cleanup() stops the sleep timer before the scene goes. The helpers inspect the live QML tree by
 * property name, without needing the C++ types behind it.
 */
#include "support/player_page_test.h"

#include "core/media/media_engine.h"
#include "features/player/application/sleep_timer_controller.h"
#include "support/demo_library.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace moravine::test {

// A blur is recognised by its capturedItem property. A hidden item ends the search of its whole
// subtree.
void collectBlurs(QQuickItem *item, QList<QQuickItem *> &blurs) {
    if (!RouterScene::effectivelyVisible(item)) return;
    if (item->metaObject()->indexOfProperty("capturedItem") >= 0) blurs << item;
    for (QQuickItem *child : item->childItems()) collectBlurs(child, blurs);
}

QQuickItem *capturedUnder(QQuickItem *blur) {
    auto *captured = QQmlProperty::read(blur, "capturedItem").value<QQuickItem *>();
    if (!captured || captured->width() <= 0 || captured->height() <= 0) return nullptr;
    const QRectF under = blur->mapRectToItem(captured, QRectF(0, 0, blur->width(), blur->height()));
    // Containment is strict: a blur that sticks out of the captured item on any side gives null.
    if (under.isEmpty() || !QRectF(0, 0, captured->width(), captured->height()).contains(under)) return nullptr;
    return captured;
}

QColor PlayerPageTest::themeColour(const char *name) {
    // Compiles a tiny object in the scene's own engine, so Theme resolves as it does for the app.
    // An unknown name gives an invalid colour.
    QQmlComponent component(qmlEngine(_scene->root()));
    component.setData(QByteArray("import QtQuick\nimport Moravine\nQtObject { property color value: Theme.") + name + " }",
                      QUrl());
    std::unique_ptr<QObject> probe(component.create(qmlContext(_scene->root())));
    return probe ? probe->property("value").value<QColor>() : QColor();
}

void PlayerPageTest::drag(QPointF from, QPointF by, int stepMs, const std::function<void()> &afterStep) {
    QTest::mousePress(&_scene->window(), Qt::LeftButton, {}, from.toPoint());
    // One step per 10 units of the longer axis: 95 units make 9 steps of about 10.6. Under 10
    // units there are no moves, only press and release.
    const int steps = int(std::max(std::abs(by.x()), std::abs(by.y())) / 10);
    for (int i = 1; i <= steps; ++i) {
        QTest::mouseMove(&_scene->window(), (from + by * (double(i) / steps)).toPoint(), stepMs);
        if (afterStep) afterStep();
    }
    QTest::qWait(stepMs * 4);  // rest before letting go, so the release is slow
    QTest::mouseRelease(&_scene->window(), Qt::LeftButton, {}, (from + by).toPoint(), stepMs);
}

void PlayerPageTest::initTestCase() { MediaEngine::ensureInitialized(); }

void PlayerPageTest::init() {
    // The queue holds tracks 0 to 4, so the favourites and the playlist, on tracks 5 to 7, don't
    // overlap with it.
    prepareScene(5);
    _collections = registerCollectionRoutes(_scene->server());
    _collections->of().favorites = {DemoLibrary::trackId(6), DemoLibrary::trackId(7)};
    _collections->of().playlists = {{QStringLiteral("pl-1"), QStringLiteral("Evening"), {DemoLibrary::trackId(5)}},
                                    {QStringLiteral("pl-2"), QStringLiteral("Empty"), {}}};
    QVERIFY(_scene->signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
}

void PlayerPageTest::cleanup() {
    // Needs the container, so it comes before the scene is dropped.
    if (auto p = _scene->container().read(sleepTimerControllerProvider)) p->cancel();
    _scene.reset();
}

}  // namespace moravine::test
