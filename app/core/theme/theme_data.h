#pragma once
// The values one theme (light or dark) gives every view: the colour scheme
// generated from the accent seed, and the colours and measures of the
// surfaces (page, cards, dialogs, sheets, menus, chips, switches, radio
// buttons, segmented buttons, sliders, app bars).
//
// With the glass effect on, dialogs, sheets, menus, chips, switches, radio
// buttons and segmented buttons take the translucent glass look; without it
// they keep the standard look derived from the scheme. Cards and the page
// background differ between the two as well.

#include "core/theme/color_scheme.h"

#include <QColor>

namespace moravine {

// The scheme's roles and `dark` come from the ColorScheme it is built from.
struct ThemeData : ColorScheme {
    bool glass = false;

    QColor pageBackground;

    QColor cardColor, cardShadowColor, cardBorderColor;
    double cardElevation = 0, cardBorderWidth = 0, cardRadius = 26;

    QColor iconButtonColor;

    QColor dialogColor;
    // Snack bars and other passing messages: the inverse surface in the light
    // theme, a raised dark surface in the dark one (never a light box there).
    QColor toastColor, onToastColor;
    double dialogElevation = 0, dialogRadius = 0;
    QColor sheetColor;  // bottom sheets, modal ones too; radius on the top corners
    double sheetElevation = 0, sheetRadius = 0;
    QColor menuColor;
    double menuElevation = 0, menuRadius = 0;

    QColor chipColor, chipDisabledColor, chipSelectedColor, chipBorderColor;
    double chipBorderWidth = 0, chipRadius = 0;
    bool chipFullyRounded = false;

    QColor switchThumbOnColor, switchThumbOffColor, switchTrackOnColor, switchTrackOffColor;
    QColor switchOutlineOnColor, switchOutlineOffColor;
    double switchOutlineWidth = 0;

    QColor radioSelectedFillColor, radioFillColor, radioSelectedRingColor, radioRingColor;
    double radioRingWidth = 0;

    QColor segmentedSelectedColor, segmentedColor, segmentedBorderColor;
    double segmentedBorderWidth = 0;

    QColor appBarColor;
    double appBarElevation = 0;

    double sliderTrackHeight = 3, sliderOverlayRadius = 16, sliderThumbRadius = 6;
    double sliderThumbElevation = 1, sliderThumbPressedElevation = 6;

    // The theme for `scheme` (its brightness decides light or dark), with or
    // without the glass look.
    static ThemeData build(const ColorScheme &scheme, bool glass);

    // Every colour and measure between `a` (t = 0) and `b` (t = 1); flags
    // switch to b's at once.
    static ThemeData lerp(const ThemeData &a, const ThemeData &b, double t);

    bool operator==(const ThemeData &other) const;
};

// `color` with alpha `alpha` (0..1).
QColor withAlpha(const QColor &color, double alpha);

// The text scale the routed content sees. Without compact UI the ambient
// scale is used as it is. With it, a scale above 1 (a larger system text
// size) is kept, and any other becomes scale × 0.92 within 0.8..1.0.
double compactTextScale(double ambientScale, bool compactUi);

}  // namespace moravine
