/*
 * Strokes a white rim along a rounded rectangle, its alpha varying with the angle, and can lay
 * fading concentric lines inside it. The setters store a value, emit its signal and call update(),
 * which schedules a later paint() instead of drawing at once. paint() derives its geometry from
 * the current bounds and those fields, and keeps nothing computed between calls. Later strokes
 * cover earlier ones: the inner lines come first, the rim over them, and the dark line last.
 */
#include "core/widgets/liquid_glass_fresnel_painter.h"

#include "core/widgets/rounded_path.h"

#include <QConicalGradient>
#include <QPainter>

namespace moravine {

LiquidGlassFresnelPainter::LiquidGlassFresnelPainter(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void LiquidGlassFresnelPainter::setCornerRadius(qreal radius) {
    // qFuzzyCompare works relative to the size of its operands and is of little use near 0, hence
    // the shift by 1 on both sides.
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

void LiquidGlassFresnelPainter::setBevelBand(bool on) {
    if (on == _bevelBand) return;
    _bevelBand = on;
    emit bevelBandChanged();
    update();
}

void LiquidGlassFresnelPainter::paint(QPainter *painter) {
    const QRectF bounds = boundingRect();
    if (bounds.width() <= 0 || bounds.height() <= 0) return;
    // At most half the shorter side: a radius of 30 on a 100 by 40 item becomes 20.
    const qreal radius = qBound<qreal>(0, _cornerRadius, qMin(bounds.width(), bounds.height()) / 2);
    // A pen is centred on its path, so the path moves in by half the line width (0.575) to keep
    // the stroke inside the bounds. The radius shrinks by the same amount, which keeps the corners
    // concentric.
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
    // The stops mirror each other around 0.5, and 0 and 1 share a colour so that no seam shows
    // where the sweep closes. On a dark theme alpha falls from 0.46 through 0.29 to 0.12, then
    // rises to 0.26 opposite the light.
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
    if (_bevelBand) {
        // The band is painted once and kept until the size, radius or
        // optics change: a few concentric lines whose alpha falls off
        // towards the inside, lit like the rim.
        const qreal band = qMin<qreal>(_optics.bevel, qMin(bounds.width(), bounds.height()) / 2);
        constexpr int steps = 6;
        // Lines one step wide with centres one step apart meet without gaps: a bevel of 14 gives
        // about 2.33 each. A bevel of 0 gives a step of 0, and the loop draws nothing.
        const qreal step = band / steps;
        const qreal strength = _dark ? 0.22 : 0.5;
        for (int k = 0; k < steps && step > 0; ++k) {
            const qreal in = inset + (k + 0.5) * step;
            const QRectF box = bounds.adjusted(in, in, -in, -in);
            // On a small item the inset can push the innermost lines past the centre. Later ones
            // would lie deeper still, so the loop ends.
            if (box.width() <= 0 || box.height() <= 0) break;
            // Squared falloff: 1 for the outermost line, 0.25 at k = 3 and about 0.03 at k = 5.
            const qreal fade = (1.0 - qreal(k) / steps) * (1.0 - qreal(k) / steps);
            QConicalGradient glow(bounds.center(), 135);
            const auto lit = [&](qreal alpha) { return QColor::fromRgbF(1, 1, 1, float(alpha * strength * fade)); };
            glow.setColorAt(0, lit(a));
            glow.setColorAt(0.2, lit(b));
            glow.setColorAt(0.5, lit(c));
            glow.setColorAt(0.8, lit(b));
            glow.setColorAt(1, lit(a));
            const qreal rk = qMax<qreal>(0, radius - in);
            QPen bandPen(QBrush(glow), step);
            bandPen.setJoinStyle(Qt::RoundJoin);
            painter->strokePath(roundedRectPath(box, CornerRadii{rk, rk, rk, rk}), bandPen);
        }
    }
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
