#include "core/widgets/liquid_glass_fresnel_painter.h"

#include "core/widgets/rounded_path.h"

#include <QConicalGradient>
#include <QPainter>

namespace moravine {

LiquidGlassFresnelPainter::LiquidGlassFresnelPainter(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void LiquidGlassFresnelPainter::setCornerRadius(qreal radius) {
    if (qFuzzyCompare(radius + 1, _cornerRadius + 1)) return;
    _cornerRadius = radius;
    emit cornerRadiusChanged();
    update();
}

void LiquidGlassFresnelPainter::setOptics(const LiquidGlassOptics &optics) {
    if (optics == _optics) return;
    _optics = optics;
    emit opticsChanged();
    update();
}

void LiquidGlassFresnelPainter::setDark(bool dark) {
    if (dark == _dark) return;
    _dark = dark;
    emit darkChanged();
    update();
}

void LiquidGlassFresnelPainter::paint(QPainter *painter) {
    const QRectF bounds = boundingRect();
    if (bounds.width() <= 0 || bounds.height() <= 0) return;
    const qreal radius = qBound<qreal>(0, _cornerRadius, qMin(bounds.width(), bounds.height()) / 2);
    const qreal inset = lineWidth() / 2;
    const qreal r = qMax<qreal>(0, radius - inset);
    const QPainterPath path =
        roundedRectPath(bounds.adjusted(inset, inset, -inset, -inset), CornerRadii{r, r, r, r});

    const qreal a = _dark ? 0.46 : 0.62;
    const qreal b = _dark ? 0.12 : 0.2;
    const qreal c = _dark ? 0.26 : 0.32;
    // A sweep round the centre that starts where the light comes from (the
    // upper left, 135 degrees) and turns once.
    QConicalGradient sweep(bounds.center(), 135);
    const auto white = [](qreal alpha) { return QColor::fromRgbF(1, 1, 1, float(alpha)); };
    sweep.setColorAt(0, white(a));
    sweep.setColorAt(0.08, white((a + b) / 2));
    sweep.setColorAt(0.2, white(b));
    sweep.setColorAt(0.38, white(b));
    sweep.setColorAt(0.5, white(c));
    sweep.setColorAt(0.62, white(b));
    sweep.setColorAt(0.8, white(b));
    sweep.setColorAt(0.92, white((a + b) / 2));
    sweep.setColorAt(1, white(a));

    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(QBrush(sweep), lineWidth());
    pen.setJoinStyle(Qt::RoundJoin);
    painter->strokePath(path, pen);
    if (!_dark) {
        QPen dark(QColor::fromRgbF(0, 0, 0, 0.1f), 0.7);
        dark.setJoinStyle(Qt::RoundJoin);
        painter->strokePath(path, dark);
    }
}

}  // namespace moravine
