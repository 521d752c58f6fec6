/*
 * Decodes a local picture on the global thread pool and paints it stretched to the item with
 * rounded corners. setSource numbers each request and starts a worker, which posts its image to
 * the application's thread, where decoded accepts it only if the number is still current. The
 * image, status and number are thus touched on that thread alone, and paint uses whichever image
 * was accepted last.
 */
#include "core/widgets/rounded_picture.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

namespace moravine {

RoundedPicture::RoundedPicture(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void RoundedPicture::setSource(const QUrl &source) {
    if (source == _source) return;
    _source = source;
    Q_EMIT sourceChanged();
    // Counted before the empty case, so clearing the source also makes a running decode stale.
    const quint64 generation = ++_generation;
    if (source.isEmpty()) {
        _image = QImage();
        setStatus(Null);
        update();
        return;
    }
    setStatus(Loading);
    // A source that is not a local file leaves the path empty; the worker then delivers a null
    // image, which ends in Error.
    const QString path = source.isLocalFile() ? source.toLocalFile() : QString();
    // The worker only carries this pointer along; it is tested on the item's own thread.
    QPointer<RoundedPicture> self(this);
    QThreadPool::globalInstance()->start([self, generation, path]() {
        QImage image;
        if (!path.isEmpty()) {
            QImageReader reader(path);
            reader.setAutoTransform(true);
            image = reader.read();
            if (!image.isNull()) image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
        // Back on the GUI thread; an item gone or given another file since
        // takes nothing.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self, generation, image]() {
                if (self) self->decoded(generation, image);
            },
            Qt::QueuedConnection);
    });
}

void RoundedPicture::decoded(quint64 generation, const QImage &image) {
    // If file 1 finishes after file 2 was requested, its 1 does not match the current 2 and it is
    // dropped.
    if (generation != _generation) return;
    if (image.isNull()) {
        _image = QImage();
        setStatus(Error);
    } else {
        // Stored before the status, because statusChanged also announces pictureSize.
        _image = image;
        setStatus(Ready);
    }
    update();
}

void RoundedPicture::setRadius(qreal radius) {
    if (qFuzzyCompare(radius, _radius)) return;
    _radius = radius;
    Q_EMIT radiusChanged();
    update();
}

void RoundedPicture::setStatus(Status status) {
    if (status == _status) return;
    _status = status;
    Q_EMIT statusChanged();
}

void RoundedPicture::paint(QPainter *painter) {
    if (_image.isNull() || width() <= 0 || height() <= 0) return;
    const QRectF box(0, 0, width(), height());
    const qreal r = std::clamp<qreal>(_radius, 0, std::min(box.width(), box.height()) / 2);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setPen(Qt::NoPen);
    if (r <= 0) {
        painter->drawImage(box, _image);
        return;
    }
    // The picture scaled to the box as the brush of a rounded rectangle:
    // antialiased corners, no clip.
    QBrush brush(_image);
    // An untransformed brush would tile the picture at its own size. A 400 by 200 picture in a 100
    // by 100 box gets the factors 0.25 and 0.5.
    brush.setTransform(QTransform::fromScale(box.width() / _image.width(), box.height() / _image.height()));
    painter->setBrush(brush);
    painter->drawRoundedRect(box, r, r);
}

}  // namespace moravine
