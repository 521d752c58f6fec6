#pragma once
// A picture from a local file drawn stretched over the item with rounded
// corners, by every renderer (the corners are cut while painting, not by a
// shader mask). The file is decoded off the GUI thread; the previous picture
// stays until the next one is decoded. `status` takes the values of
// Image.status (Null, Ready, Loading, Error).
//
//   RoundedPicture { anchors.fill: parent; radius: 12; source: model.fileUrl }

#include <QImage>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace moravine {

class RoundedPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(int status READ status NOTIFY statusChanged)
    Q_PROPERTY(QSize pictureSize READ pictureSize NOTIFY statusChanged)

public:
    enum Status { Null = 0, Ready = 1, Loading = 2, Error = 3 };

    explicit RoundedPicture(QQuickItem *parent = nullptr);

    QUrl source() const { return _source; }
    void setSource(const QUrl &source);
    qreal radius() const { return _radius; }
    void setRadius(qreal radius);
    int status() const { return _status; }
    QSize pictureSize() const { return _image.size(); }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void sourceChanged();
    void radiusChanged();
    void statusChanged();

private:
    void decoded(quint64 generation, const QImage &image);
    void setStatus(Status status);

    QUrl _source;
    qreal _radius = 0;
    Status _status = Null;
    QImage _image;
    quint64 _generation = 0;
};

}  // namespace moravine
