#pragma once
// What the player's screen tests (the page, its stage, the bar) share: a
// signed-in scene playing for real (see playing_scene.h), the finders and
// clicks they use in its window, and reading the fake server's covers in a
// shot of it.
//
//   class PlayerPageTest : public PlayerSceneTest {
//       Q_OBJECT
//   private slots:
//       void init() {
//           prepareScene();
//           QVERIFY(_scene->signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
//       }
//       void cleanup() { _scene.reset(); }
//       void opens() { openPlayer(390, 844); ... }
//   };

#include "features/player/application/player_controller.h"
#include "support/fake_stream_routes.h"
#include "support/router_scene.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QQuickItem>
#include <QString>
#include <QStringList>

#include <memory>

namespace moravine::test {

// The hue of the fake server's cover of `trackId` (see playing_scene.cpp).
int coverHue(const QString &trackId);

// The share of 25 points spread over the middle `span` of `item`, in a shot
// of the window, whose colour has the cover's hue: near 1 where the cover
// shows, near 0 over a placeholder or a fallback.
double coverShare(const QImage &shot, QQuickItem *item, int hue, double span = 0.5);

// The sum of the channel differences of two colours.
int colourDistance(const QColor &a, const QColor &b);

// A square PNG of one colour.
QByteArray solidPng(const QColor &color, int side = 64);

class PlayerSceneTest : public QObject {
protected:
    std::unique_ptr<RouterScene> _scene;
    std::shared_ptr<FakeStreamBackend> _streams;
    // What startPlaying() plays, from its second track.
    QStringList _queue;

    // A fresh scene on the demo library with real playback, not signed in
    // yet (a test adds its own routes first); the queue is its first
    // `queueLength` tracks.
    void prepareScene(int queueLength = 5);

    // The first effectively visible item of that name anywhere in the
    // window, popups included.
    QQuickItem *visible(const QString &name) const;
    std::shared_ptr<PlayerController> player() const;
    // The shown player page's model, or null.
    QObject *pageModel() const;

    static QPointF centreOf(QQuickItem *item);
    // A left click at the item's centre, then a short settle; false for a
    // missing item.
    bool click(QQuickItem *item);
    // A shot of the window, kept as an artefact.
    void save(const QString &name);

    // Plays the queue from its second track and waits until it plays.
    void startPlaying();
    // Shows the window, goes to the tracks, starts playing and opens the
    // player page above them.
    void openPlayer(int width, int height);
};

}  // namespace moravine::test
