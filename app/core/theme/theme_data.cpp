/*
 * Turns a colour scheme plus the glass flag into a full set of surface colours and measures, and
 * blends or compares two such sets. A build copies the scheme first, derives page and card values
 * from it, lays down the standard control look, and lets the glass look overwrite parts of it.
 * Theme builds a light and a dark set this way, uses the comparison to tell whether the theme in
 * force has changed, and calls the blend at each animation step. Blending and comparison both walk
 * the same two tables of member pointers, so those tables define which fields take part.
 */
#include "core/theme/theme_data.h"

#include <algorithm>
#include <array>

namespace moravine {

namespace {

using ColorField = QColor ThemeData::*;
using NumberField = double ThemeData::*;

// The scheme's roles first, then the surfaces'.
constexpr ColorField kColorFields[] = {
    &ThemeData::primary, &ThemeData::onPrimary, &ThemeData::primaryContainer, &ThemeData::onPrimaryContainer,
    &ThemeData::secondary, &ThemeData::onSecondary, &ThemeData::secondaryContainer,
    &ThemeData::onSecondaryContainer, &ThemeData::tertiary, &ThemeData::onTertiary, &ThemeData::tertiaryContainer,
    &ThemeData::onTertiaryContainer, &ThemeData::error, &ThemeData::onError, &ThemeData::errorContainer,
    &ThemeData::onErrorContainer, &ThemeData::surface, &ThemeData::onSurface, &ThemeData::surfaceVariant,
    &ThemeData::onSurfaceVariant, &ThemeData::surfaceContainer, &ThemeData::surfaceContainerHigh,
    &ThemeData::surfaceContainerHighest,
    &ThemeData::outline, &ThemeData::outlineVariant, &ThemeData::inverseSurface, &ThemeData::onInverseSurface,
    &ThemeData::inversePrimary, &ThemeData::shadow, &ThemeData::scrim, &ThemeData::pageBackground,
    &ThemeData::cardColor, &ThemeData::cardShadowColor, &ThemeData::cardBorderColor, &ThemeData::iconButtonColor,
    &ThemeData::dialogColor, &ThemeData::toastColor, &ThemeData::onToastColor, &ThemeData::sheetColor, &ThemeData::menuColor, &ThemeData::chipColor,
    &ThemeData::chipDisabledColor, &ThemeData::chipSelectedColor, &ThemeData::chipBorderColor,
    &ThemeData::switchThumbOnColor, &ThemeData::switchThumbOffColor, &ThemeData::switchTrackOnColor,
    &ThemeData::switchTrackOffColor, &ThemeData::switchOutlineOnColor, &ThemeData::switchOutlineOffColor,
    &ThemeData::radioSelectedFillColor, &ThemeData::radioFillColor, &ThemeData::radioSelectedRingColor,
    &ThemeData::radioRingColor, &ThemeData::segmentedSelectedColor, &ThemeData::segmentedColor,
    &ThemeData::segmentedBorderColor, &ThemeData::appBarColor};

// A field left out of these tables would jump to its new value at the first animation step and be
// ignored by operator==, so a change in that field alone would not make Theme::rebuild switch
// themes. The array's type is deduced, which requires every entry to be a member of the same type,
// here double.
constexpr std::array kNumberFields = {
    &ThemeData::cardElevation,        &ThemeData::cardBorderWidth,      &ThemeData::cardRadius,
    &ThemeData::dialogElevation,      &ThemeData::dialogRadius,         &ThemeData::sheetElevation,
    &ThemeData::sheetRadius,          &ThemeData::menuElevation,        &ThemeData::menuRadius,
    &ThemeData::chipBorderWidth,      &ThemeData::chipRadius,           &ThemeData::switchOutlineWidth,
    &ThemeData::radioRingWidth,       &ThemeData::segmentedBorderWidth, &ThemeData::appBarElevation,
    &ThemeData::sliderTrackHeight,    &ThemeData::sliderOverlayRadius,  &ThemeData::sliderThumbRadius,
    &ThemeData::sliderThumbElevation, &ThemeData::sliderThumbPressedElevation};

const QColor kWhite(Qt::white);
const QColor kBlack(Qt::black);
// Transparent black: its red, green and blue are 0 too, which matters when it is blended with
// another colour.
const QColor kTransparent(Qt::transparent);

// Mixes the four channels separately, without premultiplying by alpha. From kTransparent to opaque
// white at t = 0.5 this gives mid grey at half alpha, not white at half alpha. An unset colour
// counts as kTransparent, so it fades in or out.
QColor lerpColor(const QColor &a, const QColor &b, double t) {
    const QColor from = a.isValid() ? a : kTransparent;
    const QColor to = b.isValid() ? b : kTransparent;
    const auto mix = [t](double x, double y) { return x + (y - x) * t; };
    return QColor::fromRgbF(float(mix(from.redF(), to.redF())), float(mix(from.greenF(), to.greenF())),
                            float(mix(from.blueF(), to.blueF())), float(mix(from.alphaF(), to.alphaF())));
}


// Reads only the dark flag and scheme roles, so the standard and glass looks end up with the same
// toast colours.
void applyToastColors(ThemeData &d) {
    d.toastColor = d.dark ? d.surfaceContainerHigh : d.inverseSurface;
    d.onToastColor = d.dark ? d.onSurface : d.onInverseSurface;
}

// The standard look of the surfaces that only the glass look restyles.
void applyStandardControls(ThemeData &d) {
    d.dialogColor = d.surfaceContainerHigh;
    applyToastColors(d);
    d.dialogElevation = 6;
    d.dialogRadius = 28;
    d.sheetColor = d.surfaceContainer;
    d.sheetElevation = 1;
    d.sheetRadius = 28;
    d.menuColor = d.surfaceContainer;
    d.menuElevation = 3;
    d.menuRadius = 4;

    d.chipColor = kTransparent;
    d.chipDisabledColor = kTransparent;
    d.chipSelectedColor = d.secondaryContainer;
    d.chipBorderColor = d.outlineVariant;
    d.chipBorderWidth = 1;
    d.chipRadius = 8;
    d.chipFullyRounded = false;

    d.switchThumbOnColor = d.onPrimary;
    d.switchThumbOffColor = d.outline;
    d.switchTrackOnColor = d.primary;
    d.switchTrackOffColor = d.surfaceContainerHigh;
    d.switchOutlineOnColor = kTransparent;
    d.switchOutlineOffColor = d.outline;
    d.switchOutlineWidth = 2;

    d.radioSelectedFillColor = kTransparent;
    d.radioFillColor = kTransparent;
    d.radioSelectedRingColor = d.primary;
    d.radioRingColor = d.onSurfaceVariant;
    d.radioRingWidth = 2;

    d.segmentedSelectedColor = d.secondaryContainer;
    d.segmentedColor = kTransparent;
    d.segmentedBorderColor = d.outline;
    d.segmentedBorderWidth = 1;
}

// Runs on top of applyStandardControls and relies on it: what is not set here, such as
// radioSelectedRingColor, keeps its standard value.
void applyGlassControls(ThemeData &d) {
    const bool dark = d.dark;
    // One fixed base, independent of the seed, serves the three floating surfaces; they differ
    // only in opacity, which rises from dialog to sheet to menu (0.92, 0.94, 0.96 in the dark
    // theme).
    const QColor panel = dark ? QColor(0xFF25232E) : QColor(0xFFF7F5FA);
    d.dialogColor = withAlpha(panel, dark ? 0.92 : 0.93);
    applyToastColors(d);
    d.dialogElevation = 0;
    d.dialogRadius = 26;
    d.sheetColor = withAlpha(panel, dark ? 0.94 : 0.95);
    d.sheetElevation = 0;
    d.sheetRadius = 26;
    d.menuColor = withAlpha(panel, dark ? 0.96 : 0.97);
    d.menuElevation = 0;
    d.menuRadius = 18;

    d.chipColor = withAlpha(kWhite, dark ? 0.08 : 0.16);
    d.chipDisabledColor = withAlpha(kWhite, dark ? 0.05 : 0.08);
    d.chipSelectedColor = withAlpha(d.primary, dark ? 0.32 : 0.2);
    d.chipBorderColor = dark ? withAlpha(kWhite, 0.18) : withAlpha(kBlack, 0.07);
    d.chipBorderWidth = 0.8;
    d.chipRadius = 8;
    // Being a flag, this switches at once in a theme change, while the border width beside it
    // glides from 1 to 0.8.
    d.chipFullyRounded = true;

    // A white track and thumb on the pale glass of the light theme would
    // vanish: there an off switch has a grey track, outline and thumb.
    if (!dark) {
        d.switchThumbOnColor = kWhite;
        d.switchThumbOffColor = withAlpha(kBlack, 0.42);
    }  // the dark theme keeps the standard thumbs
    d.switchTrackOnColor = withAlpha(d.primary, dark ? 0.55 : 0.42);
    d.switchTrackOffColor = dark ? withAlpha(kWhite, 0.10) : withAlpha(kBlack, 0.08);
    d.switchOutlineOnColor = withAlpha(kWhite, dark ? 0.34 : 0.62);
    d.switchOutlineOffColor = dark ? withAlpha(kWhite, 0.20) : withAlpha(kBlack, 0.30);
    d.switchOutlineWidth = 1;

    d.radioSelectedFillColor = dark ? withAlpha(kWhite, 0.08) : kTransparent;
    d.radioFillColor = withAlpha(kWhite, dark ? 0.08 : 0.16);
    d.radioRingColor = dark ? withAlpha(kWhite, 0.24) : withAlpha(kBlack, 0.10);
    d.radioRingWidth = 1.4;

    d.segmentedSelectedColor = withAlpha(d.primary, dark ? 0.32 : 0.2);
    d.segmentedColor = withAlpha(kWhite, dark ? 0.08 : 0.14);
    d.segmentedBorderColor = dark ? withAlpha(kWhite, 0.18) : withAlpha(kBlack, 0.07);
    d.segmentedBorderWidth = 0.8;
}

}  // namespace

// Replaces the colour's own alpha rather than multiplying it. The clamp keeps the value in the 0
// to 1 range setAlphaF accepts.
QColor withAlpha(const QColor &color, double alpha) {
    QColor c = color;
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

// Compact UI shrinks text by 8 % but never below 0.8, and leaves an enlarged system scale alone.
// With compact on, 1.0 gives 0.92, 0.85 gives 0.8 (0.782 before the clamp), and 1.2 stays 1.2.
double compactTextScale(double ambientScale, bool compactUi) {
    if (!compactUi || ambientScale > 1.0) return ambientScale;
    return std::clamp(ambientScale * 0.92, 0.8, 1.0);
}

ThemeData ThemeData::build(const ColorScheme &scheme, bool glass) {
    ThemeData d;
    d.glass = glass;
    // Assigns just the scheme part, including dark, and leaves glass as set above. It has to
    // precede everything below, which reads d.dark and the roles.
    static_cast<ColorScheme &>(d) = scheme;

    // Only the light standard page follows the seed; the other cases use fixed colours.
    d.pageBackground = d.dark ? QColor(0xFF090B13) : (glass ? QColor(0xFFF2F0F7) : d.surface);

    d.cardRadius = 26;
    if (glass) {
        d.cardColor = withAlpha(kWhite, d.dark ? 0.07 : 0.10);
        d.cardShadowColor = withAlpha(kBlack, d.dark ? 0.32 : 0.12);
        d.cardElevation = 2;
        d.cardBorderColor = d.dark ? withAlpha(kWhite, 0.22) : withAlpha(kBlack, 0.06);
        d.cardBorderWidth = 0.8;
    } else {
        d.cardColor = d.dark ? QColor(0xFF171A29) : d.surfaceContainer;
        d.cardShadowColor = kTransparent;
        d.cardElevation = 0;
        d.cardBorderColor = kTransparent;
        d.cardBorderWidth = 0;
    }

    d.iconButtonColor = d.dark ? withAlpha(kWhite, 0.88) : d.onSurfaceVariant;

    // The order matters: the glass values must come second, or the standard ones would overwrite
    // them.
    applyStandardControls(d);
    if (glass) applyGlassControls(d);

    d.appBarColor = kTransparent;
    d.appBarElevation = 0;
    d.sliderTrackHeight = 3;
    d.sliderOverlayRadius = 16;
    d.sliderThumbRadius = 6;
    d.sliderThumbElevation = 1;
    d.sliderThumbPressedElevation = 6;
    return d;
}

// Starts from b, so dark, glass and chipFullyRounded already have their new values at t = 0; only
// the table fields move. A dialogRadius going from 28 to 26 is 27 at t = 0.5.
ThemeData ThemeData::lerp(const ThemeData &a, const ThemeData &b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    ThemeData r = b;
    // Returns b untouched, so the end state compares equal to the target with no rounding from the
    // mix.
    if (t >= 1.0) return r;
    for (ColorField f : kColorFields) r.*f = lerpColor(a.*f, b.*f, t);
    for (NumberField f : kNumberFields) r.*f = a.*f + (b.*f - a.*f) * t;
    return r;
}

// Exact comparison of doubles is enough here, because Theme compares sets that come straight from
// build, not blended ones.
bool ThemeData::operator==(const ThemeData &other) const {
    if (dark != other.dark || glass != other.glass || chipFullyRounded != other.chipFullyRounded) return false;
    for (ColorField f : kColorFields)
        if (this->*f != other.*f) return false;
    for (NumberField f : kNumberFields)
        if (this->*f != other.*f) return false;
    return true;
}

}  // namespace moravine
