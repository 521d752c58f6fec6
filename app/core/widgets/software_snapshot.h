#pragma once
// For Qt Quick's software renderer: what an opaque item draws (a page's
// backdrop of gradient, stretched cover and glows), kept as one picture at
// the size it is drawn, with no alpha. Laid over its source, a frame that
// repaints part of the window copies those pixels instead of drawing every
// layer beneath again (the cover scaled and blended, the glows blended),
// and the items under it are not painted at all (they are covered by an
// opaque node).
//
// The picture is taken again whenever the source's size or `key` changes
// (set it to whatever changes the source's look); until it is there,
// `ready` is false and the item draws nothing, so the source shows as
// ever. With any other renderer it never takes a picture (the source may
// be a layer there already).
//
//   SoftwareSnapshot { source: art; anchors.fill: art; key: [cover, Theme.dark]; visible: ready }

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QSharedPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace moravine {

class SoftwareSnapshot : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QVariant key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    // How many pictures it has taken (for tests and the bench).
    Q_PROPERTY(int taken READ taken NOTIFY readyChanged)

public:
    explicit SoftwareSnapshot(QQuickItem *parent = nullptr);

    QQuickItem *source() const { return _source; }
    void setSource(QQuickItem *source);
    QVariant key() const { return _key; }
    void setKey(const QVariant &key);
    bool ready() const { return _ready; }
    int taken() const { return _taken; }

    // Takes the picture again (what the source draws changed in a way the
    // key does not tell).
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void sourceChanged();
    void keyChanged();
    void readyChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    bool softwareRenderer() const;
    void setReady(bool ready);
    void take();

    QPointer<QQuickItem> _source;
    QVariant _key;
    bool _ready = false;
    int _taken = 0;
    // Each request counts; an answer to one before the last is dropped.
    int _generation = 0;
    bool _takeQueued = false;
    QSharedPointer<QQuickItemGrabResult> _pending;
    QImage _picture;          // the last picture, until the node holds it
    bool _pictureNew = false;
    QList<QMetaObject::Connection> _sourceConnections;
};

}  // namespace moravine
