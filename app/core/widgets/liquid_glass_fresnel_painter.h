#pragma once
// The light rim of a glass surface: a thin white line round the outline
// whose strength follows the light from the upper left, plus a faint dark
// line on a light theme. Where no shader refracts the edge, an inner band
// as wide as the bevel fades from the rim inwards, so the glass still shows
// its thickness.

#include "core/widgets/liquid_glass_optics.h"

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace moravine {

class LiquidGlassFresnelPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)
    Q_PROPERTY(moravine::LiquidGlassOptics optics READ optics WRITE setOptics NOTIFY opticsChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(qreal lineWidth READ lineWidth CONSTANT)
    Q_PROPERTY(bool bevelBand READ bevelBand WRITE setBevelBand NOTIFY bevelBandChanged)

public:
    explicit LiquidGlassFresnelPainter(QQuickItem *parent = nullptr);

    qreal cornerRadius() const { return _cornerRadius; }
    void setCornerRadius(qreal radius);
    LiquidGlassOptics optics() const { return _optics; }
    void setOptics(const LiquidGlassOptics &optics);
    bool dark() const { return _dark; }
    void setDark(bool dark);
    qreal lineWidth() const { return 1.15; }
    bool bevelBand() const { return _bevelBand; }
    void setBevelBand(bool on);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void cornerRadiusChanged();
    void opticsChanged();
    void darkChanged();
    void bevelBandChanged();

private:
    qreal _cornerRadius = 0;
    LiquidGlassOptics _optics;
    bool _dark = false;
    bool _bevelBand = false;
};

}  // namespace moravine
