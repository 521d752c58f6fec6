#pragma once
// The plain card look used where a glass card would stand when the glass
// effect is off, and its glass variant for cards drawn without a backdrop.

#include "core/widgets/box_decoration.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace moravine {

struct PlayerCardStyle {
    Q_GADGET
    QML_VALUE_TYPE(playerCardStyle)
    Q_PROPERTY(QColor backgroundColor MEMBER backgroundColor)
    Q_PROPERTY(QColor borderColor MEMBER borderColor)
    Q_PROPERTY(qreal cornerRadius MEMBER cornerRadius)
    Q_PROPERTY(QList<QColor> gradientColors MEMBER gradientColors)

public:
    QColor backgroundColor;
    QColor borderColor;
    qreal cornerRadius = 28;
    // Top left to bottom right at the stops 0, 0.55 and 1; empty for none.
    QList<QColor> gradientColors;

    static PlayerCardStyle resolve(bool isDark, bool dense, bool liquidGlass = false);

    // Background, gradient, a 0.8 border, the corner radius and, with
    // withShadow, one outer shadow (stronger on a dark theme).
    Q_INVOKABLE moravine::BoxDecoration decoration(bool isDark = false, bool withShadow = true) const;
    // The corner radius on the two left corners only.
    Q_INVOKABLE moravine::BoxDecoration leadingCorners() const;

    bool operator==(const PlayerCardStyle &other) const;
};

// A box of the given uniform radius with the card shadow and nothing else.
BoxDecoration liquidGlassShadowDecoration(bool isDark, qreal radius);
// Nothing (an empty decoration) when glass is off, else the glass card
// style's decoration with shadow and the theme's darkness, radius 16.
BoxDecoration liquidGlassCardDecoration(bool glassEnabled, bool isDark);

}  // namespace moravine

Q_DECLARE_METATYPE(moravine::PlayerCardStyle)
