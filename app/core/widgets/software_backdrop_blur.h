#pragma once
// The soft backdrop blur for Qt Quick's software renderer, which has no
// shaders: at paint time it takes the pixels already painted beneath its
// rectangle, blurs them (Gaussian, edges clamped) and paints them back
// clipped to its rounded outline. With any other renderer it draws nothing.

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace moravine {

class SoftwareBackdropBlur : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal blurSigma READ blurSigma WRITE setBlurSigma NOTIFY blurSigmaChanged)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)

public:
    explicit SoftwareBackdropBlur(QQuickItem *parent = nullptr);

    qreal blurSigma() const { return _blurSigma; }
    void setBlurSigma(qreal sigma);
    qreal cornerRadius() const { return _cornerRadius; }
    void setCornerRadius(qreal radius);

Q_SIGNALS:
    void blurSigmaChanged();
    void cornerRadiusChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) override;

private:
    qreal _blurSigma = 11;
    qreal _cornerRadius = 0;
};

// Blurs a premultiplied ARGB image in place: three box passes per axis
// approximating a Gaussian of `sigma` pixels, edge pixels repeated.
void gaussianBlurImage(QImage &image, qreal sigma);

}  // namespace moravine
