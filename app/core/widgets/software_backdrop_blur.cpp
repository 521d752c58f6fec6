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

#include <vector>

namespace moravine {

namespace {

// One box pass along rows (horizontal) or columns, edges repeated.
void boxPass(QImage &image, int radius, bool horizontal) {
    if (radius <= 0) return;
    const int width = image.width(), height = image.height();
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    std::vector<quint32> line(size_t(length) * 4);
    const int window = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        const auto pixel = [&](int i) -> QRgb & {
            return horizontal ? reinterpret_cast<QRgb *>(image.scanLine(l))[i]
                              : reinterpret_cast<QRgb *>(image.scanLine(i))[l];
        };
        for (int i = 0; i < length; ++i) {
            const QRgb p = pixel(i);
            line[size_t(i) * 4 + 0] = qAlpha(p);
            line[size_t(i) * 4 + 1] = qRed(p);
            line[size_t(i) * 4 + 2] = qGreen(p);
            line[size_t(i) * 4 + 3] = qBlue(p);
        }
        const auto at = [&](int i, int c) { return line[size_t(qBound(0, i, length - 1)) * 4 + c]; };
        quint32 sum[4] = {0, 0, 0, 0};
        for (int c = 0; c < 4; ++c)
            for (int i = -radius; i <= radius; ++i) sum[c] += at(i, c);
        for (int i = 0; i < length; ++i) {
            pixel(i) = qRgba(int(sum[1] / window), int(sum[2] / window), int(sum[3] / window), int(sum[0] / window));
            for (int c = 0; c < 4; ++c) sum[c] += at(i + radius + 1, c) - at(i - radius, c);
        }
    }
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
        const QRect deviceArea = painter->deviceTransform().mapRect(area).toAlignedRect();
        const qreal scale = painter->deviceTransform().m11();
        const qreal deviceSigma = sigma * (scale > 0 ? scale : 1);
        // Read a margin round the area so that the blur near its edges sees
        // what lies next to it.
        const int margin = qCeil(deviceSigma * 2);
        QPaintDevice *device = painter->device();
        // Images and pixmaps measure themselves in device pixels.
        const QRect deviceBounds(0, 0, device->width(), device->height());
        const QRect source = deviceArea.adjusted(-margin, -margin, margin, margin) & deviceBounds;
        if (source.isEmpty()) return;
        QImage pixels;
        if (device->devType() == QInternal::Image)
            pixels = static_cast<QImage *>(device)->copy(source);
        else if (device->devType() == QInternal::Pixmap)
            pixels = static_cast<QPixmap *>(device)->copy(source).toImage();
        else
            return;
        pixels = pixels.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        gaussianBlurImage(pixels, deviceSigma);

        // Paint back in device pixels, clipped to the rounded outline.
        const QTransform local = painter->deviceTransform();
        painter->resetTransform();
        painter->setOpacity(inheritedOpacity());
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath outline = local.map(roundedRectPath(area, CornerRadii{radius, radius, radius, radius}));
        // The painter may carry the device pixel ratio itself.
        const qreal ratio = device->devicePixelRatio();
        if (ratio != 1) painter->scale(1 / ratio, 1 / ratio);
        painter->setClipPath(outline, Qt::IntersectClip);
        painter->drawImage(source.topLeft(), pixels);

        // Pixels beneath that were not repainted this frame still hold what
        // this node drew last time; ask for a whole repaint to blur afresh.
        const QRegion *dirty = state ? state->clipRegion() : nullptr;
        if (dirty && !dirty->isEmpty() && item) {
            const QRect logical = matrix()->toTransform().mapRect(area).toAlignedRect();
            if (!dirty->contains(logical.adjusted(1, 1, -1, -1))) {
                QPointer<QQuickItem> target = item;
                QMetaObject::invokeMethod(
                    item, [target] { if (target) target->update(); }, Qt::QueuedConnection);
            }
        }
    }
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
