/*
 * Measures contrast in grey levels, so two hues of equal grey count as no contrast at all, and
 * supplies the data rows that run a test in each look.
 */
#include "support/pixel_contrast.h"

#include <QTest>

#include <algorithm>
#include <cstdlib>

namespace moravine::test {

int contrastAgainst(const QImage &shot, QQuickItem *item, QPointF outside) {
    // Turns scene units into pixels of the shot: at a ratio of 2, the point (5, 5) reads pixel
    // (10, 10).
    const qreal dpr = shot.devicePixelRatio();
    const int background = qGray(shot.pixel((outside * dpr).toPoint()));
    const QRect box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toRect();
    int most = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            most = std::max(most, std::abs(qGray(shot.pixel((QPointF(x, y) * dpr).toPoint())) - background));
    return most;
}

void addLooks() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("glass");
    QTest::newRow("light") << false << false;
    QTest::newRow("dark") << true << false;
    QTest::newRow("light glass") << false << true;
    QTest::newRow("dark glass") << true << true;
}

}  // namespace moravine::test
