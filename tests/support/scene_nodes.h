#pragma once
// The scene-graph nodes a frame of the renderer walks, read from the scene
// graph itself: the software renderer visits every node of the window in
// every frame, drawn or not (an item with no content still has its own
// transform node), so a page's cost follows its node count. A probe item
// of no size put under an item finds, from its own node, its parent's node
// and the window's root; the nodes are counted while the scene graph syncs.
//
//   const SceneNodes nodes = countSceneNodes(window, {row});
//   QVERIFY(nodes.window <= 300 && nodes.under.at(0) <= 10);

#include <QList>
#include <QQuickItem>
#include <QQuickWindow>

namespace moravine::test {

struct SceneNodes {
    int window = -1;   // every node of the window
    QList<int> under;  // per item asked for: the nodes of its subtree (its own included)
};

// Waits for two syncs of the scene graph; -1 where an item did not sync
// (not shown, or no frame came).
SceneNodes countSceneNodes(QQuickWindow &window, const QList<QQuickItem *> &items = {});

}  // namespace moravine::test
