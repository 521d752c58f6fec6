#pragma once
// Paints a BoxDecoration. The box is the item's rectangle shrunk by
// shadowExtent on every side, so that the shadow fits inside the item:
// place it with anchors.margins: -shadowExtent around the box it decorates.

#include "core/widgets/box_decoration.h"

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace moravine {

class BoxDecorationItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(moravine::BoxDecoration decoration READ decoration WRITE setDecoration NOTIFY decorationChanged)
    Q_PROPERTY(qreal shadowExtent READ shadowExtent NOTIFY decorationChanged)

public:
    explicit BoxDecorationItem(QQuickItem *parent = nullptr);

    BoxDecoration decoration() const { return _decoration; }
    void setDecoration(const BoxDecoration &decoration);
    qreal shadowExtent() const { return _decoration.shadowExtent(); }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void decorationChanged();

private:
    BoxDecoration _decoration;
    QImage _shadow;
    QSizeF _shadowSize;
    qreal _shadowRatio = 0;
};

}  // namespace moravine
