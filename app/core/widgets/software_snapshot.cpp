#include "core/widgets/software_snapshot.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRendererInterface>
#include <QSGTexture>
#include <QtMath>

namespace moravine {

SoftwareSnapshot::SoftwareSnapshot(QQuickItem *parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
}

void SoftwareSnapshot::setSource(QQuickItem *source) {
    if (source == _source) return;
    for (const QMetaObject::Connection &connection : std::as_const(_sourceConnections)) disconnect(connection);
    _sourceConnections.clear();
    _source = source;
    if (source) {
        _sourceConnections << connect(source, &QQuickItem::widthChanged, this, &SoftwareSnapshot::refresh)
                           << connect(source, &QQuickItem::heightChanged, this, &SoftwareSnapshot::refresh)
                           << connect(source, &QQuickItem::visibleChanged, this, &SoftwareSnapshot::refresh);
    }
    emit sourceChanged();
    refresh();
}

void SoftwareSnapshot::setKey(const QVariant &key) {
    if (key == _key) return;
    _key = key;
    emit keyChanged();
    refresh();
}

bool SoftwareSnapshot::softwareRenderer() const {
    QQuickWindow *win = window();
    return win && win->rendererInterface() &&
           win->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
}

void SoftwareSnapshot::setReady(bool ready) {
    if (ready == _ready) return;
    _ready = ready;
    emit readyChanged();
}

void SoftwareSnapshot::refresh() {
    // What is shown now is out of date: the source shows itself until the
    // new picture is there.
    ++_generation;
    _pending.reset();
    _picture = QImage();
    _pictureNew = false;
    setReady(false);
    update();
    if (_takeQueued) return;
    _takeQueued = true;
    // After the changes of this turn of the event loop (a resize sets the
    // width and then the height), once.
    QMetaObject::invokeMethod(this, &SoftwareSnapshot::take, Qt::QueuedConnection);
}

void SoftwareSnapshot::take() {
    _takeQueued = false;
    if (!_source || !softwareRenderer() || !_source->isVisible() || _source->width() <= 0 || _source->height() <= 0)
        return;
    const qreal ratio = window()->effectiveDevicePixelRatio();
    const QSize size(qCeil(_source->width() * ratio), qCeil(_source->height() * ratio));
    _pending = _source->grabToImage(size);
    if (!_pending) return;
    const int generation = _generation;
    QQuickItemGrabResult *result = _pending.data();
    connect(result, &QQuickItemGrabResult::ready, this, [this, generation, result] {
        if (generation != _generation || _pending.data() != result) return;
        const QImage image = result->image();
        _pending.reset();
        if (image.isNull()) return;
        // The source is opaque: without the alpha channel the renderer
        // copies the picture and skips what lies beneath it.
        _picture = image.convertToFormat(QImage::Format_RGB32);
        _pictureNew = true;
        ++_taken;
        setReady(true);
        update();
    });
}

QSGNode *SoftwareSnapshot::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) {
    auto *node = static_cast<QSGImageNode *>(oldNode);
    if (!_ready || !softwareRenderer() || width() <= 0 || height() <= 0) {
        delete node;
        return nullptr;
    }
    if (!node && !_pictureNew) {
        // The node went with its picture (the scene graph was let go):
        // take it again.
        QMetaObject::invokeMethod(this, &SoftwareSnapshot::refresh, Qt::QueuedConnection);
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Nearest);
    }
    if (_pictureNew) {
        // The texture keeps its own copy of the pixels.
        node->setTexture(window()->createTextureFromImage(_picture));
        _picture = QImage();
        _pictureNew = false;
    }
    node->setRect(boundingRect());
    node->setSourceRect(QRectF(QPointF(0, 0), node->texture()->textureSize()));
    return node;
}

void SoftwareSnapshot::itemChange(ItemChange change, const ItemChangeData &value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange) refresh();
}

void SoftwareSnapshot::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) update();
}

}  // namespace moravine
