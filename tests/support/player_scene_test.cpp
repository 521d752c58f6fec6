/*
 * Sets up and drives a scene with real playback: prepareScene() builds it and the queue, the test
 * signs in, and openPlayer() shows the window, starts the queue and opens the page. The colour
 * helpers work on a shot of the window, so they check what was drawn, not what properties say.
 */
#include "support/player_scene_test.h"

#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/playing_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QBuffer>
#include <QQmlProperty>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace moravine::test {

int coverHue(const QString &trackId) { return int(qHash(trackId) % 360); }

double coverShare(const QImage &shot, QQuickItem *item, int hue, double span) {
    if (!item) return 0;
    const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    int hits = 0;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            // The default span of 0.5 samples at 0.25, 0.375, 0.5, 0.625 and 0.75 of each side,
            // clear of rounded corners and edges.
            const double fx = 0.5 - span / 2 + span * i / 4, fy = 0.5 - span / 2 + span * j / 4;
            const QPointF at(box.left() + box.width() * fx, box.top() + box.height() * fy);
            const QColor c = shot.pixelColor((at * shot.devicePixelRatio()).toPoint());
            const int h = c.hsvHue();
            const int apart = std::abs(h - hue);
            // Hue is a circle: 350 and 5 are 345 apart by subtraction but really 15, which counts
            // as a hit. Greys have a hue of -1 and are left out, as are pale colours.
            if (h >= 0 && c.hsvSaturation() > 60 && std::min(apart, 360 - apart) <= 20) ++hits;
        }
    return hits / 25.0;
}

int colourDistance(const QColor &a, const QColor &b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

QByteArray solidPng(const QColor &color, int side) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void PlayerSceneTest::prepareScene(int queueLength) {
    _scene = std::make_unique<RouterScene>();
    _streams = preparePlayingScene(*_scene);
    _queue.clear();
    for (int i = 0; i < queueLength; ++i) _queue << DemoLibrary::trackId(i);
}

QQuickItem *PlayerSceneTest::visible(const QString &name) const {
    return findShown(_scene->window().contentItem(), name);
}

std::shared_ptr<PlayerController> PlayerSceneTest::player() const {
    return _scene->container().read(playerControllerProvider);
}

QObject *PlayerSceneTest::pageModel() const {
    QQuickItem *page = visible(QStringLiteral("player-page"));
    return page ? QQmlProperty::read(page, "model").value<QObject *>() : nullptr;
}

QPointF PlayerSceneTest::centreOf(QQuickItem *item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

// The click goes to the window, so an item lying above the centre would take it.
bool PlayerSceneTest::click(QQuickItem *item) {
    if (!item) return false;
    QTest::mouseClick(&_scene->window(), Qt::LeftButton, {}, centreOf(item).toPoint());
    _scene->settle(200);
    return true;
}

void PlayerSceneTest::save(const QString &name) {
    QVERIFY(_scene->grab().save(artifactsDir() + QLatin1Char('/') + name));
}

void PlayerSceneTest::startPlaying() {
    // Needs a queue of at least two tracks, as at(1) asserts on a shorter one.
    awaitTask(player()->setQueueTrackIds(_queue, _queue.at(1)));
    QTRY_COMPARE_WITH_TIMEOUT(player()->state().status, PlaybackStatus::playing, 30000);
}

// The player page is pushed above the tracks, so going back from it has somewhere to land. Sign in
// first. A failed check here returns only from this helper, and the calling case goes on.
void PlayerSceneTest::openPlayer(int width, int height) {
    QVERIFY(_scene->show(width, height));
    _scene->router().go(QStringLiteral("/tracks"));
    _scene->settle();
    startPlaying();
    _scene->router().push(QStringLiteral("/player"));
    _scene->settle();
    QTRY_VERIFY(visible(QStringLiteral("player-page")));
}

}  // namespace moravine::test
