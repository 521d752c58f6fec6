/*
 * Picks a set of glass parameters from two flags and compares such sets field by field.
 */
#include "core/widgets/liquid_glass_optics.h"

namespace moravine {

LiquidGlassOptics LiquidGlassOptics::resolve(bool isDark, bool dense) {
    LiquidGlassOptics o;
    // Tint alone depends on both flags; blur, bevel and lens follow dense, the rest follow isDark.
    o.tint = isDark ? (dense ? 0.1 : 0.055) : (dense ? 0.26 : 0.16);
    o.tintColor = isDark ? QColor::fromRgba(0xFF8FA8C8) : QColor(Qt::white);
    o.blurSigma = dense ? 14 : 11;
    o.bevel = dense ? 18 : 14;
    o.lens = dense ? 20 : 16;
    o.vibrancy = isDark ? 1.18 : 1.1;
    o.contrast = isDark ? 1.02 : 1.06;
    o.brightness = isDark ? 0.012 : 0.045;
    return o;
}

// A field left out here would let LiquidGlassFresnelPainter::setOptics() drop a change to it.
bool LiquidGlassOptics::operator==(const LiquidGlassOptics &other) const {
    return tint == other.tint && tintColor == other.tintColor && blurSigma == other.blurSigma &&
           bevel == other.bevel && lens == other.lens && vibrancy == other.vibrancy &&
           contrast == other.contrast && brightness == other.brightness;
}

}  // namespace moravine
