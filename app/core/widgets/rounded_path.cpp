/*
 * Builds the outline of a box with four separate corner radii and renders blurred shadow images of
 * that outline. softShadowImage looks in a shared cache first; on a miss makeSoftShadowImage fills
 * the outline into an alpha mask, blurs it with repeated box passes and tints it. The cache and
 * its lock are the only shared state, and the drawing runs outside the lock so that a slow shadow
 * does not hold up other threads.
 */
#include "core/widgets/rounded_path.h"

#include <QCache>
#include <QHashFunctions>
#include <QMutex>
#include <QPainter>
#include <QtMath>

#include <vector>

namespace moravine {

QPainterPath roundedRectPath(const QRectF &rect, const CornerRadii &radii) {
    QPainterPath path;
    if (rect.isEmpty()) return path;
    // Half the shorter side keeps two neighbouring arcs from overlapping: in a 100 by 40 box the
    // limit is 20, so a radius of 28 becomes 20.
    const qreal limit = qMin(rect.width(), rect.height()) / 2;
    const auto bound = [limit](qreal r) { return qBound<qreal>(0, r, limit); };
    const qreal tl = bound(radii.topLeft), tr = bound(radii.topRight);
    const qreal br = bound(radii.bottomRight), bl = bound(radii.bottomLeft);
    path.moveTo(rect.left() + tl, rect.top());
    path.lineTo(rect.right() - tr, rect.top());
    // arcTo takes the rectangle of the whole circle, hence twice the radius, and a negative sweep
    // runs clockwise like the rest of the path. A zero radius skips the arc, and the two lines
    // meet in a square corner.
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

// One box-blur pass over the alpha channel, horizontally or vertically: a
// running sum over 2 * radius + 1 samples, with samples outside the image
// counting as 0. The vertical pass keeps one sum per column and walks the
// rows in order, so that it reads memory the way it is laid out.
void boxBlurAlpha(std::vector<float> &alpha, int width, int height, int radius, bool horizontal) {
    if (radius <= 0) return;
    // The result goes to a second buffer because the running sum still has to subtract unblurred
    // samples that lie behind the current one.
    std::vector<float> out(alpha.size());
    const float scale = 1.0f / float(2 * radius + 1);
    const float *in = alpha.data();
    float *to = out.data();
    if (horizontal) {
        for (int y = 0; y < height; ++y) {
            const float *row = in + ptrdiff_t(y) * width;
            float *outRow = to + ptrdiff_t(y) * width;
            float sum = 0;
            // The window of sample 0 reaches from -radius to radius, and only its part inside the
            // image adds anything. With radius 1 the row 0, 3, 0 starts with the sum 3 and comes
            // out as 1, 1, 1.
            for (int i = 0; i <= radius && i < width; ++i) sum += row[i];
            for (int i = 0; i < width; ++i) {
                outRow[i] = sum * scale;
                const int next = i + radius + 1;
                const int last = i - radius;
                const float entering = next < width ? row[next] : 0.0f;
                const float leaving = last >= 0 ? row[last] : 0.0f;
                sum += entering - leaving;
            }
        }
    } else {
        std::vector<float> sums(size_t(width), 0.0f);
        float *sum = sums.data();
        for (int i = 0; i <= radius && i < height; ++i) {
            const float *row = in + ptrdiff_t(i) * width;
            for (int x = 0; x < width; ++x) sum[x] += row[x];
        }
        for (int i = 0; i < height; ++i) {
            float *outRow = to + ptrdiff_t(i) * width;
            const int next = i + radius + 1;
            const int last = i - radius;
            // A null row stands for one above or below the image and counts as zeros in the loop.
            const float *entering = next < height ? in + ptrdiff_t(next) * width : nullptr;
            const float *leaving = last >= 0 ? in + ptrdiff_t(last) * width : nullptr;
            for (int x = 0; x < width; ++x) {
                outRow[x] = sum[x] * scale;
                sum[x] += (entering ? entering[x] : 0.0f) - (leaving ? leaving[x] : 0.0f);
            }
        }
    }
    alpha.swap(out);
}

// Declared ahead because softShadowImage calls it before its definition in the second unnamed
// namespace, which is the same namespace within this source file.
QImage makeSoftShadowImage(const QSizeF &size, const CornerRadii &radii, qreal blurRadius, const QColor &color,
                           int margin, qreal dpr);

// Shadows already made, shared by every box of the same size and look: a
// page of cards shows one shadow many times, and a list recreates its
// delegates as it scrolls. Boxes paint on the render threads of more than
// one window, so the cache is locked.
struct ShadowKey {
    QSizeF size;
    CornerRadii radii;
    qreal blurRadius;
    // Holds 8 bits per channel, so colours that differ by less than that share one image.
    QRgb color;
    int margin;
    qreal dpr;
    bool operator==(const ShadowKey &o) const {
        return size == o.size && radii == o.radii && blurRadius == o.blurRadius && color == o.color &&
               margin == o.margin && dpr == o.dpr;
    }
};

// QCache finds this by argument-dependent lookup, so it has to stay in the namespace of ShadowKey.
// A new field that changes the picture belongs in the key, in the comparison and here.
size_t qHash(const ShadowKey &key, size_t seed = 0) {
    return qHashMulti(seed, key.size.width(), key.size.height(), key.radii.topLeft, key.radii.topRight,
                      key.radii.bottomRight, key.radii.bottomLeft, key.blurRadius, key.color, key.margin, key.dpr);
}

QMutex &shadowCacheLock() {
    static QMutex lock;
    return lock;
}

// Bounded by the images' bytes (in KiB): 16 MiB holds a few hundred card shadows.
QCache<ShadowKey, QImage> &shadowCache() {
    static QCache<ShadowKey, QImage> cache(16 * 1024);
    return cache;
}

}  // namespace

QImage softShadowImage(const QSizeF &size, const CornerRadii &radii, qreal blurRadius, const QColor &color,
                       int margin, qreal devicePixelRatio) {
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1;
    const ShadowKey key{size, radii, blurRadius, color.rgba(), margin, dpr};
    {
        QMutexLocker locker(&shadowCacheLock());
        // The copy is taken while the lock is held, since another thread's insert could evict and
        // delete the cached image right after. QImage shares its pixels, so the copy is cheap.
        if (const QImage *kept = shadowCache().object(key)) return *kept;
    }
    // Two threads that miss the same key may both draw it; the later insert replaces an equal
    // image.
    QImage made = makeSoftShadowImage(size, radii, blurRadius, color, margin, dpr);
    if (made.isNull()) return made;
    // The minimum of 1 makes images under 1 KiB count towards the limit too. A 240 by 140 image
    // takes 134400 bytes and costs 131.
    const qsizetype cost = qMax<qsizetype>(1, made.sizeInBytes() / 1024);
    QMutexLocker locker(&shadowCacheLock());
    // The cache owns the new image and may delete it at once if it exceeds the whole limit, so the
    // caller gets made and not the cached pointer.
    shadowCache().insert(key, new QImage(made), cost);
    return made;
}

namespace {

QImage makeSoftShadowImage(const QSizeF &size, const CornerRadii &radii, qreal blurRadius, const QColor &color,
                           int margin, qreal dpr) {
    // Size and margin are in logical units and the image in device pixels: a width of 100 with
    // margin 16 at ratio 1.5 gives 198. Rounding up keeps a partly covered last pixel.
    const int width = qCeil((size.width() + 2 * margin) * dpr);
    const int height = qCeil((size.height() + 2 * margin) * dpr);
    if (width <= 0 || height <= 0) return {};

    QImage shape(width, height, QImage::Format_Alpha8);
    shape.fill(0);
    {
        // The inner scope ends the painter before the mask's pixels are read.
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.fillPath(roundedRectPath(QRectF(QPointF(margin, margin), size), radii), Qt::black);
    }

    // Floats keep the six passes from adding up rounding errors, which 8-bit values would show as
    // bands in a faint shadow.
    std::vector<float> alpha(size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        const uchar *line = shape.constScanLine(y);
        for (int x = 0; x < width; ++x) alpha[size_t(y) * width + x] = line[x] / 255.0f;
    }
    // Three box passes approximate a Gaussian of the wanted sigma.
    const qreal sigma = (blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0) * dpr;
    // Three boxes of width w have a variance of (w * w - 1) / 4; setting that to sigma squared and
    // solving for the radius (w - 1) / 2 gives this formula. A blur radius of 8 at ratio 1 has a
    // sigma of about 5.12 and a box radius of 5. Without blur the radius is 0 and the passes
    // return at once.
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
            // The running sums can drift slightly outside 0 to 1, which would overflow a channel
            // below.
            const float coverage = qBound(0.0f, alpha[size_t(y) * width + x], 1.0f) * a;
            // The format is premultiplied, so each channel is scaled by the coverage: full red at
            // half alpha is stored as 128, 0, 0 with alpha 128.
            line[x] = qRgba(qRound(r * coverage * 255), qRound(g * coverage * 255), qRound(b * coverage * 255),
                            qRound(coverage * 255));
        }
    }
    // Lets a painter draw the image at its logical size.
    result.setDevicePixelRatio(dpr);
    return result;
}

}  // namespace

}  // namespace moravine
