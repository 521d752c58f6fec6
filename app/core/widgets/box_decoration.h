#pragma once
// What a decorated box paints: background colour, an optional diagonal
// gradient over it, a border, per-corner radii and one optional outer shadow.
// Painted by BoxDecorationItem.

#include <QColor>
#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace moravine {

struct BoxDecoration {
    Q_GADGET
    QML_VALUE_TYPE(boxDecoration)
    Q_PROPERTY(QColor color MEMBER color)
    Q_PROPERTY(QList<QColor> gradientColors MEMBER gradientColors)
    Q_PROPERTY(QList<qreal> gradientStops MEMBER gradientStops)
    Q_PROPERTY(QColor borderColor MEMBER borderColor)
    Q_PROPERTY(qreal borderWidth MEMBER borderWidth)
    Q_PROPERTY(qreal topLeftRadius MEMBER topLeftRadius)
    Q_PROPERTY(qreal topRightRadius MEMBER topRightRadius)
    Q_PROPERTY(qreal bottomRightRadius MEMBER bottomRightRadius)
    Q_PROPERTY(qreal bottomLeftRadius MEMBER bottomLeftRadius)
    Q_PROPERTY(bool hasShadow MEMBER hasShadow)
    Q_PROPERTY(QColor shadowColor MEMBER shadowColor)
    Q_PROPERTY(qreal shadowOffsetX MEMBER shadowOffsetX)
    Q_PROPERTY(qreal shadowOffsetY MEMBER shadowOffsetY)
    Q_PROPERTY(qreal shadowBlur MEMBER shadowBlur)

public:
    QColor color = Qt::transparent;
    // Top left to bottom right; empty for none.
    QList<QColor> gradientColors;
    QList<qreal> gradientStops;
    QColor borderColor = Qt::transparent;
    qreal borderWidth = 0;
    qreal topLeftRadius = 0;
    qreal topRightRadius = 0;
    qreal bottomRightRadius = 0;
    qreal bottomLeftRadius = 0;
    bool hasShadow = false;
    QColor shadowColor = Qt::transparent;
    qreal shadowOffsetX = 0;
    qreal shadowOffsetY = 0;
    qreal shadowBlur = 0;

    void setRadius(qreal radius) { topLeftRadius = topRightRadius = bottomRightRadius = bottomLeftRadius = radius; }
    // How far the shadow reaches beyond the box on each side.
    qreal shadowExtent() const;

    bool operator==(const BoxDecoration &other) const;
    bool operator!=(const BoxDecoration &other) const { return !(*this == other); }
};

}  // namespace moravine

Q_DECLARE_METATYPE(moravine::BoxDecoration)
