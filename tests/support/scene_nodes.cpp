#include "support/scene_nodes.h"

#include <QSGNode>
#include <QtTest>

#include <memory>
#include <vector>

namespace moravine::test {

namespace {

int nodesIn(const QSGNode *node) {
    int n = 1;
    for (const QSGNode *child = node->firstChild(); child; child = child->nextSibling()) n += nodesIn(child);
    return n;
}

// A content item of no size: at its sync its paint node's parent is its own
// transform node, whose parent holds its parent item's children.
class NodeProbe : public QQuickItem {
public:
    explicit NodeProbe(QQuickItem *parent) : QQuickItem(parent) { setFlag(ItemHasContents); }
    int underParent = -1;  // the parent item's nodes: its transform node's subtree, the probe's left out
    int inWindow = -1;
    int syncs = 0;

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override {
        QSGNode *own = old ? old : new QSGNode;
        ++syncs;
        QSGNode *mine = own->parent();
        if (!mine || !mine->parent()) return own;
        // Up from the node holding the parent's children to the parent's
        // own transform node (past its clip, opacity or group nodes).
        QSGNode *top = mine->parent();
        while (top->parent() && top->type() != QSGNode::TransformNodeType) top = top->parent();
        underParent = nodesIn(top) - nodesIn(mine);
        QSGNode *root = top;
        while (root->parent()) root = root->parent();
        inWindow = nodesIn(root) - nodesIn(mine);
        return own;
    }
};

}  // namespace

SceneNodes countSceneNodes(QQuickWindow &window, const QList<QQuickItem *> &items) {
    auto top = std::make_unique<NodeProbe>(window.contentItem());
    std::vector<std::unique_ptr<NodeProbe>> probes;
    for (QQuickItem *item : items) probes.push_back(std::make_unique<NodeProbe>(item));
    // The first sync gives each probe its node; the second finds it in the tree.
    for (int pass = 0; pass < 2; ++pass) {
        top->update();
        for (const auto &probe : probes) probe->update();
        const int wanted = pass + 1;
        if (!QTest::qWaitFor([&] { return top->syncs >= wanted; }, 3000)) return {};
        QTest::qWait(50);
    }
    SceneNodes nodes;
    nodes.window = top->inWindow;
    for (const auto &probe : probes) nodes.under << probe->underParent;
    return nodes;
}

}  // namespace moravine::test
