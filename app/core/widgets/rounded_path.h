#pragma once
// Painting helpers for rounded boxes: a path with four corner radii and a
// blurred shadow image of such a box.

#include <QImage>
#include <QPainterPath>
#include <QRectF>

namespace moravine {

struct CornerRadii {
    qreal topLeft = 0;
    qreal topRight = 0;
    qreal bottomRight = 0;
    qreal bottomLeft = 0;

    bool uniform() const { return topLeft == topRight && topRight == bottomRight && bottomRight == bottomLeft; }
    bool operator==(const CornerRadii &o) const {
        return topLeft == o.topLeft && topRight == o.topRight && bottomRight == o.bottomRight &&
               bottomLeft == o.bottomLeft;
    }
};

// Each radius is bounded to half the shorter side of `rect`.
QPainterPath roundedRectPath(const QRectF &rect, const CornerRadii &radii);

// A shadow of the box `size` with `radii`, blurred by `blurRadius` (the
// usual CSS-like blur radius: sigma = blurRadius * 0.57735 + 0.5), filled
// with `color`. The image has `margin` transparent pixels on every side.
QImage softShadowImage(const QSizeF &size, const CornerRadii &radii, qreal blurRadius, const QColor &color,
                       int margin, qreal devicePixelRatio);

}  // namespace moravine
