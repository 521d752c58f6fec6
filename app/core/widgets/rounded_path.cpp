#include "core/widgets/rounded_path.h"

#include <QPainter>
#include <QtMath>

#include <vector>

namespace moravine {

QPainterPath roundedRectPath(const QRectF &rect, const CornerRadii &radii) {
    QPainterPath path;
    if (rect.isEmpty()) return path;
    const qreal limit = qMin(rect.width(), rect.height()) / 2;
    const auto bound = [limit](qreal r) { return qBound<qreal>(0, r, limit); };
    const qreal tl = bound(radii.topLeft), tr = bound(radii.topRight);
    const qreal br = bound(radii.bottomRight), bl = bound(radii.bottomLeft);
    path.moveTo(rect.left() + tl, rect.top());
    path.lineTo(rect.right() - tr, rect.top());
    if (tr > 0) path.arcTo(QRectF(rect.right() - 2 * tr, rect.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(rect.right(), rect.bottom() - br);
    if (br > 0) path.arcTo(QRectF(rect.right() - 2 * br, rect.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(rect.left() + bl, rect.bottom());
    if (bl > 0) path.arcTo(QRectF(rect.left(), rect.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(rect.left(), rect.top() + tl);
    if (tl > 0) path.arcTo(QRectF(rect.left(), rect.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

namespace {

// One box-blur pass over the alpha channel, horizontally or vertically.
void boxBlurAlpha(std::vector<float> &alpha, int width, int height, int radius, bool horizontal) {
    if (radius <= 0) return;
    std::vector<float> out(alpha.size());
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    const float scale = 1.0f / float(2 * radius + 1);
    for (int line = 0; line < lines; ++line) {
        const auto at = [&](int i) -> float {
            if (i < 0 || i >= length) return 0.0f;
            return horizontal ? alpha[size_t(line) * width + i] : alpha[size_t(i) * width + line];
        };
        float sum = 0;
        for (int i = -radius; i <= radius; ++i) sum += at(i);
        for (int i = 0; i < length; ++i) {
            const size_t index = horizontal ? size_t(line) * width + i : size_t(i) * width + line;
            out[index] = sum * scale;
            sum += at(i + radius + 1) - at(i - radius);
        }
    }
    alpha.swap(out);
}

}  // namespace

QImage softShadowImage(const QSizeF &size, const CornerRadii &radii, qreal blurRadius, const QColor &color,
                       int margin, qreal devicePixelRatio) {
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1;
    const int width = qCeil((size.width() + 2 * margin) * dpr);
    const int height = qCeil((size.height() + 2 * margin) * dpr);
    if (width <= 0 || height <= 0) return {};

    QImage shape(width, height, QImage::Format_Alpha8);
    shape.fill(0);
    {
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.fillPath(roundedRectPath(QRectF(QPointF(margin, margin), size), radii), Qt::black);
    }

    std::vector<float> alpha(size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        const uchar *line = shape.constScanLine(y);
        for (int x = 0; x < width; ++x) alpha[size_t(y) * width + x] = line[x] / 255.0f;
    }
    // Three box passes approximate a Gaussian of the wanted sigma.
    const qreal sigma = (blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0) * dpr;
    const int box = sigma > 0 ? qMax(1, qRound((qSqrt(4 * sigma * sigma + 1) - 1) / 2)) : 0;
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurAlpha(alpha, width, height, box, true);
        boxBlurAlpha(alpha, width, height, box, false);
    }

    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    const float r = color.redF(), g = color.greenF(), b = color.blueF(), a = color.alphaF();
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const float coverage = qBound(0.0f, alpha[size_t(y) * width + x], 1.0f) * a;
            line[x] = qRgba(qRound(r * coverage * 255), qRound(g * coverage * 255), qRound(b * coverage * 255),
                            qRound(coverage * 255));
        }
    }
    result.setDevicePixelRatio(dpr);
    return result;
}

}  // namespace moravine
