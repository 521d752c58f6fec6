#pragma once
// Reading how well a control stands out in a shot of a shown window, and the
// four looks (light, dark, each with and without glass) such tests run in.
//
//   void readable_data() { addLooks(); }
//   ...
//   QVERIFY(contrastAgainst(window->grabWindow(), field, QPointF(5, 5)) > 40);

#include <QImage>
#include <QPointF>
#include <QQuickItem>

namespace moravine::test {

// The largest grey-level step between the pixel at `outside` (scene units)
// and any pixel inside `item`, in a shot of the window: how well the item
// stands out from what it sits on.
int contrastAgainst(const QImage &shot, QQuickItem *item, QPointF outside);

// The columns `dark` and `glass` and a row for each of the four looks.
void addLooks();

}  // namespace moravine::test
