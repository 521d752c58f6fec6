#pragma once
// The items of a window the scene graph's renderer walks in every frame: the
// shown ones (visible, not fully transparent, under shown parents). Hidden
// and transparent subtrees cost a frame nothing; every shown item costs the
// software renderer a visit, drawn or not. The tally says where they come
// from: each item counts under its nearest named ancestor (itself included).
//
//   const ShownItems items = countShownItems(scene.window().contentItem());
//   QVERIFY2(items.total <= 300, qPrintable(items.describe()));

#include <QQuickItem>
#include <QString>

#include <map>

namespace moravine::test {

struct ShownItems {
    int total = 0;
    // Per nearest named ancestor ("" for items with none above them), the
    // digits of its name folded into "#", so the rows of a list add up.
    std::map<QString, int> perPart;
    // The items of `part` and of every part named below it, by the part's
    // name as it first appears under `root`.
    int under(const QString &part) const;
    // "N shown items" and the parts holding at least `atLeast` of them, the
    // largest first, one a line.
    QString describe(int atLeast = 4) const;

    // For under(): each part's own count folded into the named parts above it.
    std::map<QString, int> inclusive;
};

ShownItems countShownItems(const QQuickItem *root);
// The hidden items still under `root` (a hidden item and everything under
// it): they draw nothing, but while they stay in the window the renderer
// walks their nodes in every frame.
int countHiddenItems(const QQuickItem *root);
// The hidden subtrees under `root` holding at least `atLeast` items, one a
// line: their size, type, name and the nearest named item above them.
QString describeHiddenItems(const QQuickItem *root, int atLeast = 3);
// The shown items under `root` as an indented tree, one a line: type, name
// and size. To see what a part is made of.
QString shownTree(const QQuickItem *root);

}  // namespace moravine::test
