#pragma once
// What the player page's test programs share: a signed-in scene playing
// the demo library for real (see player_scene_test.h) with the collections
// routes (two favourites, a playlist and an empty one), a drag in slow
// steps, the theme's colours, and the blurred frames shown on the page.
//
//   class PlayerPageSheetsTest : public PlayerPageTest {
//       Q_OBJECT
//   private slots:
//       void dockOpensTheSheets() { openPlayer(1400, 900); ... }
//   };

#include "support/fake_collection_routes.h"
#include "support/player_scene_test.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QQuickItem>

#include <functional>
#include <memory>

namespace moravine::test {

// The blurred frames (filter layers) shown at or below `item`.
void collectBlurs(QQuickItem *item, QList<QQuickItem *> &blurs);

// What `blur` captures to blur, when it lies under the whole of it.
QQuickItem *capturedUnder(QQuickItem *blur);

class PlayerPageTest : public PlayerSceneTest {
    Q_OBJECT

protected:
    std::shared_ptr<FakeCollectionsBackend> _collections;

    // A colour of the app's theme as it stands now.
    QColor themeColour(const char *name);

    // A drag in steps of 10 units, `stepMs` apart (slow: well under any
    // fling speed).
    void drag(QPointF from, QPointF by, int stepMs = 30, const std::function<void()> &afterStep = {});

private slots:
    void initTestCase();
    void init();
    void cleanup();
};

}  // namespace moravine::test
