#include "core/widgets/software_backdrop_blur.h"

#include "core/widgets/rounded_path.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QQuickWindow>
#include <QSGRenderNode>
#include <QSGRendererInterface>
#include <QtMath>

#include <cstring>
#include <vector>

namespace moravine {

namespace {

// One box pass along rows (horizontal) or columns, edges repeated. Each
// line is read once into a buffer padded with its edge pixels, channels
// apart, so that the running sums need no bounds checks.
void boxPass(QImage &image, int radius, bool horizontal) {
    if (radius <= 0) return;
    const int width = image.width(), height = image.height();
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    auto *pixels = reinterpret_cast<QRgb *>(image.bits());
    const qsizetype stride = image.bytesPerLine() / qsizetype(sizeof(QRgb));
    const qsizetype along = horizontal ? 1 : stride;
    const qsizetype across = horizontal ? stride : 1;
    const int window = 2 * radius + 1;
    std::vector<quint32> padded(size_t(length + 2 * radius) * 4);
    for (int l = 0; l < lines; ++l) {
        QRgb *line = pixels + l * across;
        quint32 *out = padded.data();
        for (int i = -radius; i < length + radius; ++i) {
            const QRgb p = line[qBound(0, i, length - 1) * along];
            out[0] = qAlpha(p);
            out[1] = qRed(p);
            out[2] = qGreen(p);
            out[3] = qBlue(p);
            out += 4;
        }
        // padded[k] holds pixel k - radius: the window of pixel i is
        // padded[i .. i + 2 radius].
        quint32 sum[4] = {0, 0, 0, 0};
        for (int k = 0; k < window; ++k)
            for (int c = 0; c < 4; ++c) sum[c] += padded[size_t(k) * 4 + c];
        const quint32 *leaving = padded.data();
        const quint32 *entering = padded.data() + size_t(window) * 4;
        for (int i = 0; i < length; ++i) {
            line[i * along] = qRgba(int(sum[1] / window), int(sum[2] / window), int(sum[3] / window),
                                    int(sum[0] / window));
            if (i + 1 == length) break;
            for (int c = 0; c < 4; ++c) sum[c] += entering[c] - leaving[c];
            entering += 4;
            leaving += 4;
        }
    }
}

// Copies `rect` of `device` (an image or a pixmap) into `into`, reusing its
// buffer when the size matches. False when the device cannot be read.
bool capturePixels(QPaintDevice *device, const QRect &rect, QImage &into) {
    if (device->devType() == QInternal::Pixmap) {
        into = static_cast<QPixmap *>(device)->copy(rect).toImage().convertToFormat(
            QImage::Format_ARGB32_Premultiplied);
        return true;
    }
    if (device->devType() != QInternal::Image) return false;
    const auto *image = static_cast<QImage *>(device);
    if (image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_RGB32) {
        into = image->copy(rect).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        return true;
    }
    if (into.size() != rect.size() || into.format() != QImage::Format_ARGB32_Premultiplied)
        into = QImage(rect.size(), QImage::Format_ARGB32_Premultiplied);
    const qsizetype rowBytes = qsizetype(rect.width()) * 4;
    for (int y = 0; y < rect.height(); ++y)
        std::memcpy(into.scanLine(y), image->constScanLine(rect.y() + y) + qsizetype(rect.x()) * 4, size_t(rowBytes));
    if (image->format() == QImage::Format_RGB32)
        for (int y = 0; y < rect.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(into.scanLine(y));
            for (int x = 0; x < rect.width(); ++x) line[x] |= 0xff000000u;
        }
    return true;
}

// Whether `a` and `b` (same size and format) hold the same pixels inside
// `within`, given in the images' own coordinates.
bool samePixels(const QImage &a, const QImage &b, const QRegion &within) {
    for (const QRect &r : within) {
        const QRect rect = r & a.rect();
        if (rect.isEmpty()) continue;
        const size_t bytes = size_t(rect.width()) * 4;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            if (std::memcmp(a.constScanLine(y) + qsizetype(rect.x()) * 4, b.constScanLine(y) + qsizetype(rect.x()) * 4,
                            bytes) != 0)
                return false;
    }
    return true;
}

// A wide blur is worked out on a copy shrunk by a power of two, so that it
// keeps at least 4 pixels of sigma there: at that width the lost detail
// does not show, and a sheet-sized backdrop costs a small part of the
// full-size blur (which runs again whenever what lies beneath repaints).
int blurReduction(qreal sigma) {
    int factor = 1;
    while (factor < 8 && sigma / (2 * factor) >= 4) factor *= 2;
    return factor;
}

// The blur of `image` (premultiplied ARGB): at the image's own size for a
// narrow blur, else at the reduced size, to be drawn stretched back.
QImage blurredCopy(const QImage &image, qreal sigma) {
    const int factor = blurReduction(sigma);
    if (factor == 1) {
        QImage copy = image;
        gaussianBlurImage(copy, sigma);
        return copy;
    }
    QImage small = image.scaled((image.width() + factor - 1) / factor, (image.height() + factor - 1) / factor,
                                Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    gaussianBlurImage(small, sigma / factor);
    return small;
}

class BlurNode : public QSGRenderNode {
public:
    QPointer<QQuickItem> item;
    QQuickWindow *window = nullptr;
    QRectF area;
    qreal sigma = 0;
    qreal radius = 0;

    StateFlags changedStates() const override { return {}; }
    RenderingFlags flags() const override { return BoundedRectRendering; }
    QRectF rect() const override { return area; }

    void render(const RenderState *state) override {
        if (!window || area.isEmpty()) return;
        auto *painter = static_cast<QPainter *>(
            window->rendererInterface()->getResource(window, QSGRendererInterface::PainterResource));
        if (!painter || !painter->device()) return;
        painter->setTransform(matrix()->toTransform());
        const QTransform toDevice = painter->deviceTransform();
        const QRect deviceArea = toDevice.mapRect(area).toAlignedRect();
        const qreal scale = toDevice.m11();
        const qreal deviceSigma = sigma * (scale > 0 ? scale : 1);
        // Read a margin round the area so that the blur near its edges sees
        // what lies next to it.
        const int margin = qCeil(deviceSigma * 2);
        QPaintDevice *device = painter->device();
        // Images and pixmaps measure themselves in device pixels.
        const QRect deviceBounds(0, 0, device->width(), device->height());
        const QRect source = deviceArea.adjusted(-margin, -margin, margin, margin) & deviceBounds;
        if (source.isEmpty()) return;
        if (!capturePixels(device, source, _captured)) return;

        // The renderer repaints only what changed. Outside its dirty region
        // the device still holds last frame's finished picture (this blur
        // and whatever lies on top of it), not what lies beneath.
        const QRegion *dirty = state ? state->clipRegion() : nullptr;
        const QRect logical = matrix()->toTransform().mapRect(area).toAlignedRect();
        // (QRegion::contains(QRect) says whether they overlap, not whether
        // the region holds the whole rectangle.)
        const bool coversArea =
            !dirty || dirty->isEmpty() || (QRegion(logical.adjusted(1, 1, -1, -1)) - *dirty).isEmpty();
        // The frame asked for below after a partial change counts as whole
        // even where opaque items on top keep the renderer from repainting
        // what lies beneath them (it never will: asking again would repaint
        // for ever).
        const bool whole = coversArea || _wholeRequested;
        _wholeRequested = false;
        const bool cacheFits = !_blurred.isNull() && _source == source && _sigma == deviceSigma &&
                               _captured.size() == _beneath.size();
        // The part of the capture that was painted afresh this frame, in the
        // capture's own pixels.
        QRegion fresh(QRect(QPoint(0, 0), source.size()));
        if (!whole) {
            const qreal ratio = window->effectiveDevicePixelRatio();
            fresh = QTransform::fromScale(ratio, ratio).map(*dirty).translated(-source.topLeft()) &
                    QRect(QPoint(0, 0), source.size());
        }
        // What lies beneath has not changed where it was repainted, and
        // anything that changed beneath elsewhere would have been repainted:
        // the blur kept from the last whole paint still holds.
        const bool unchanged = cacheFits && samePixels(_captured, _beneath, fresh);
        if (!unchanged) {
            if (whole) {
                std::swap(_beneath, _captured);
                _blurred = blurredCopy(_beneath, deviceSigma);
                _source = source;
                _sigma = deviceSigma;
            } else {
                _blurred = QImage();
            }
        }
        const QImage blurredNow = [&] {
            if (unchanged || whole) return _blurred;
            return blurredCopy(_captured, deviceSigma);
        }();

        // Paint back in device pixels, clipped to the rounded outline and to
        // what the renderer repaints this frame: the renderer does not clip
        // the painter for us, and outside its dirty region the items on top
        // of this blur (a list's rows) are not painted again, so painting
        // there would cover them until the next whole repaint.
        painter->resetTransform();
        painter->setOpacity(inheritedOpacity());
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath outline = toDevice.map(roundedRectPath(area, CornerRadii{radius, radius, radius, radius}));
        // The painter may carry the device pixel ratio itself.
        const qreal ratio = device->devicePixelRatio();
        if (ratio != 1) painter->scale(1 / ratio, 1 / ratio);
        if (dirty && !dirty->isEmpty()) {
            const qreal windowRatio = window->effectiveDevicePixelRatio();
            painter->setClipRegion(QTransform::fromScale(windowRatio, windowRatio).map(*dirty), Qt::IntersectClip);
        }
        painter->setClipPath(outline, Qt::IntersectClip);
        if (blurredNow.size() == source.size()) {
            painter->drawImage(source.topLeft(), blurredNow);
        } else {
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            painter->drawImage(QRectF(source), blurredNow);
        }

        // Only part was repainted and what lies beneath changed: the pixels
        // not repainted still hold the old picture, so ask for a whole
        // repaint to blur afresh.
        if (!unchanged && !whole && item) {
            _wholeRequested = true;
            QPointer<QQuickItem> target = item;
            QMetaObject::invokeMethod(
                item, [target] { if (target) target->update(); }, Qt::QueuedConnection);
        }
    }

private:
    QImage _captured;  // this frame's pixels beneath (reused buffer)
    QImage _beneath;   // the pixels beneath at the last whole paint
    QImage _blurred;   // their blur
    QRect _source;
    qreal _sigma = 0;
    bool _wholeRequested = false;  // a repaint was asked for to blur afresh
};

}  // namespace

void gaussianBlurImage(QImage &image, qreal sigma) {
    if (sigma <= 0 || image.isNull()) return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Box width for three passes with the variance of the Gaussian.
    const int radius = qMax(1, qRound((qSqrt(4 * sigma * sigma + 1) - 1) / 2));
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(image, radius, true);
        boxPass(image, radius, false);
    }
}

SoftwareBackdropBlur::SoftwareBackdropBlur(QQuickItem *parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
}

void SoftwareBackdropBlur::setBlurSigma(qreal sigma) {
    if (sigma == _blurSigma) return;
    _blurSigma = sigma;
    emit blurSigmaChanged();
    update();
}

void SoftwareBackdropBlur::setCornerRadius(qreal radius) {
    if (radius == _cornerRadius) return;
    _cornerRadius = radius;
    emit cornerRadiusChanged();
    update();
}

QSGNode *SoftwareBackdropBlur::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) {
    QQuickWindow *win = window();
    const bool software = win && win->rendererInterface() &&
                          win->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    if (!software || width() <= 0 || height() <= 0) {
        delete oldNode;
        return nullptr;
    }
    auto *node = static_cast<BlurNode *>(oldNode);
    if (!node) node = new BlurNode;
    node->item = this;
    node->window = win;
    node->area = QRectF(0, 0, width(), height());
    node->sigma = _blurSigma;
    node->radius = qBound<qreal>(0, _cornerRadius, qMin(width(), height()) / 2);
    node->markDirty(QSGNode::DirtyMaterial);
    return node;
}

}  // namespace moravine
