/*
 * Turns three flags into a card's colours, corner radius and gradient, and turns such a style into
 * a BoxDecoration. resolve picks the values, decoration copies them into a box and adds the shadow
 * on request, and liquidGlassCardDecoration chains the two. No state is kept, so a result depends
 * on the arguments and the style's own fields alone.
 */
#include "core/widgets/player_card_style.h"

namespace moravine {

namespace {

QColor white(qreal alpha) { return QColor::fromRgbF(1, 1, 1, float(alpha)); }
QColor black(qreal alpha) { return QColor::fromRgbF(0, 0, 0, float(alpha)); }

void addShadow(BoxDecoration &box, bool isDark) {
    box.hasShadow = true;
    box.shadowColor = black(isDark ? 0.32 : 0.12);
    box.shadowOffsetX = 0;
    box.shadowOffsetY = 4;
    box.shadowBlur = 8;
}

}  // namespace

PlayerCardStyle PlayerCardStyle::resolve(bool isDark, bool dense, bool liquidGlass) {
    PlayerCardStyle s;
    s.cornerRadius = dense ? 24 : 28;
    // The plain look leaves gradientColors empty, which decoration reads as a flat fill.
    if (!liquidGlass) {
        s.backgroundColor = isDark ? white(0.07) : white(0.62);
        s.borderColor = isDark ? white(0.1) : black(0.05);
    } else if (isDark) {
        s.backgroundColor = white(0.07);
        s.borderColor = white(0.22);
        s.gradientColors = {white(0.075), white(0.015), black(0.1)};
    } else {
        s.backgroundColor = white(0.1);
        s.borderColor = black(0.06);
        s.gradientColors = {white(0.16), white(0.04), black(0.022)};
    }
    return s;
}

BoxDecoration PlayerCardStyle::decoration(bool isDark, bool withShadow) const {
    BoxDecoration box;
    box.color = backgroundColor;
    // The stops are set only together with colours; the three of them pair with the three colours
    // that resolve gives a glass style.
    if (!gradientColors.isEmpty()) {
        box.gradientColors = gradientColors;
        box.gradientStops = {0, 0.55, 1};
    }
    box.borderColor = borderColor;
    box.borderWidth = 0.8;
    box.setRadius(cornerRadius);
    // Here isDark affects the shadow alone. The colours were settled in resolve, so pass both
    // calls the same darkness.
    if (withShadow) addShadow(box, isDark);
    return box;
}

BoxDecoration PlayerCardStyle::leadingCorners() const {
    BoxDecoration box;
    box.topLeftRadius = cornerRadius;
    box.bottomLeftRadius = cornerRadius;
    return box;
}

bool PlayerCardStyle::operator==(const PlayerCardStyle &o) const {
    return backgroundColor == o.backgroundColor && borderColor == o.borderColor &&
           cornerRadius == o.cornerRadius && gradientColors == o.gradientColors;
}

BoxDecoration liquidGlassShadowDecoration(bool isDark, qreal radius) {
    BoxDecoration box;
    box.setRadius(radius);
    addShadow(box, isDark);
    return box;
}

BoxDecoration liquidGlassCardDecoration(bool glassEnabled, bool isDark) {
    if (!glassEnabled) return BoxDecoration{};
    BoxDecoration box = PlayerCardStyle::resolve(isDark, false, true).decoration(isDark, true);
    // Must follow decoration, which has already set the radius of 28 that resolve gives when dense
    // is false.
    box.setRadius(16);
    return box;
}

}  // namespace moravine
