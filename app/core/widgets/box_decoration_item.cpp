/*
 * Paints a decoration from the bottom up: shadow, fill colour, gradient, border. A decoration that
 * differs from the current one drops the cached shadow image and schedules a repaint. paint() then
 * rebuilds the image when it is missing or when the box size or the pixel ratio has changed.
 */
#include "core/widgets/box_decoration_item.h"

#include "core/widgets/rounded_path.h"

#include <QLinearGradient>
#include <QPainter>
#include <QQuickWindow>

namespace moravine {

BoxDecorationItem::BoxDecorationItem(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void BoxDecorationItem::setDecoration(const BoxDecoration &decoration) {
    if (decoration == _decoration) return;
    _decoration = decoration;
    _shadow = QImage();
    emit decorationChanged();
    update();
}

void BoxDecorationItem::paint(QPainter *painter) {
    const qreal extent = _decoration.shadowExtent();
    // The item includes the shadow's margin: at an extent of 10, a 100 × 60 item holds an 80 × 40
    // box. An item no larger than its margins paints nothing.
    const QRectF box = boundingRect().adjusted(extent, extent, -extent, -extent);
    if (box.width() <= 0 || box.height() <= 0) return;
    const CornerRadii radii{_decoration.topLeftRadius, _decoration.topRightRadius, _decoration.bottomRightRadius,
                            _decoration.bottomLeftRadius};
    painter->setRenderHint(QPainter::Antialiasing);

    if (_decoration.hasShadow && _decoration.shadowColor.alpha() > 0) {
        const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
        // Radii, blur and colour are not compared here because they change only through
        // setDecoration(), which clears the image.
        if (_shadow.isNull() || _shadowSize != box.size() || _shadowRatio != ratio) {
            _shadow = softShadowImage(box.size(), radii, _decoration.shadowBlur, _decoration.shadowColor,
                                      int(extent), ratio);
            _shadowSize = box.size();
            _shadowRatio = ratio;
        }
        painter->drawImage(QPointF(_decoration.shadowOffsetX, _decoration.shadowOffsetY), _shadow);
    }

    const QPainterPath path = roundedRectPath(box, radii);
    if (_decoration.color.alpha() > 0) painter->fillPath(path, _decoration.color);
    if (!_decoration.gradientColors.isEmpty()) {
        QLinearGradient gradient(box.topLeft(), box.bottomRight());
        const auto &colors = _decoration.gradientColors;
        for (qsizetype i = 0; i < colors.size(); ++i) {
            // Colours without a stop of their own are placed by index: three colours and no stops
            // give 0, 0.5 and 1. A single colour sits at 0, which avoids dividing by zero.
            const qreal stop = i < _decoration.gradientStops.size()
                                   ? _decoration.gradientStops[i]
                                   : (colors.size() > 1 ? qreal(i) / qreal(colors.size() - 1) : 0);
            gradient.setColorAt(stop, colors[i]);
        }
        painter->fillPath(path, gradient);
    }
    if (_decoration.borderWidth > 0 && _decoration.borderColor.alpha() > 0) {
        // The border lies inside the box, as a box border does.
        const qreal half = _decoration.borderWidth / 2;
        // A pen straddles its path, so the path moves in by half the width and the radii shrink
        // with it: width 2 turns radius 12 into 11. Square corners stay at 0.
        const CornerRadii inner{qMax<qreal>(0, radii.topLeft - half), qMax<qreal>(0, radii.topRight - half),
                                qMax<qreal>(0, radii.bottomRight - half), qMax<qreal>(0, radii.bottomLeft - half)};
        QPen pen(_decoration.borderColor, _decoration.borderWidth);
        pen.setJoinStyle(Qt::RoundJoin);
        painter->strokePath(roundedRectPath(box.adjusted(half, half, -half, -half), inner), pen);
    }
}

}  // namespace moravine
