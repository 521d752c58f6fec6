/*
 * Derives a light or dark colour scheme from one seed colour. The seed is converted to Oklab to
 * find its hue and chroma; fromSeed builds tone ramps from them, and toneColor turns each hue,
 * chroma and tone into an sRGB colour, giving up chroma where sRGB cannot show it. contrastRatio
 * measures two finished colours and takes no part in building the scheme.
 */
#include "core/theme/color_scheme.h"

#include <algorithm>
#include <cmath>

namespace moravine {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The sRGB transfer curve, a straight line near black and a power above it. The matrices and the
// luminance weights below need linear values: 0.5 becomes about 0.214.
double srgbToLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double linearToSrgb(double c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055; }

struct Lab {
    double L, a, b;
};

// Lightness ends up in L, about 1 for white; greys have a and b near 0.
Lab toOklab(const QColor &color) {
    const double r = srgbToLinear(color.redF()), g = srgbToLinear(color.greenF()), b = srgbToLinear(color.blueF());
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

// Linear sRGB of an Oklab colour; may fall outside 0..1.
void fromOklab(const Lab &lab, double &r, double &g, double &b) {
    // Undoes toOklab step by step in reverse: second matrix, cubes for the cube roots, first
    // matrix.
    const double l_ = lab.L + 0.3963377774 * lab.a + 0.2158037573 * lab.b;
    const double m_ = lab.L - 0.1055613458 * lab.a - 0.0638541728 * lab.b;
    const double s_ = lab.L - 0.0894841775 * lab.a - 1.2914855480 * lab.b;
    const double l = l_ * l_ * l_, m = m_ * m_ * m_, s = s_ * s_ * s_;
    r = 4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s;
    g = -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s;
    b = -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s;
}

// The tolerance keeps rounding from rejecting colours on the edge, such as a white whose channel
// comes out as 1.0000001.
bool inGamut(double r, double g, double b) {
    constexpr double e = 1e-6;
    return r >= -e && r <= 1 + e && g >= -e && g <= 1 + e && b >= -e && b <= 1 + e;
}

double relativeLuminance(const QColor &c) {
    return 0.2126 * srgbToLinear(c.redF()) + 0.7152 * srgbToLinear(c.greenF()) + 0.0722 * srgbToLinear(c.blueF());
}

}  // namespace

// Tone is Oklab lightness times 100, so 45 becomes L = 0.45. Lightness and hue stay fixed and only
// chroma gives way, which keeps equal tones of different ramps equally light.
QColor toneColor(double hue, double chroma, double tone) {
    const double L = std::clamp(tone, 0.0, 100.0) / 100.0;
    const double h = hue * kPi / 180.0;
    double lo = 0.0, hi = std::max(0.0, chroma);
    double r, g, b;
    // Largest chroma up to the requested one that stays inside sRGB.
    fromOklab({L, hi * std::cos(h), hi * std::sin(h)}, r, g, b);
    if (!inGamut(r, g, b)) {
        // Bisection: lo is the largest chroma known to fit (0 is a grey), hi the smallest known
        // not to. Each pass halves the gap, so 24 passes narrow 0.16 to about 1e-8.
        for (int i = 0; i < 24; ++i) {
            const double mid = (lo + hi) / 2;
            fromOklab({L, mid * std::cos(h), mid * std::sin(h)}, r, g, b);
            if (inGamut(r, g, b))
                lo = mid;
            else
                hi = mid;
        }
        // The last probe may have been out of gamut, so the channels are computed again from lo.
        fromOklab({L, lo * std::cos(h), lo * std::sin(h)}, r, g, b);
    }
    // Clamped before the curve because the gamut tolerance admits values just outside 0..1, and
    // after it against rounding.
    const auto channel = [](double v) { return std::clamp(linearToSrgb(std::clamp(v, 0.0, 1.0)), 0.0, 1.0); };
    return QColor::fromRgbF(float(channel(r)), float(channel(g)), float(channel(b)));
}

// atan2 answers -180 to 180 degrees, and negative angles are wrapped: -90 becomes 270. For a grey
// the angle says nothing, as a and b are close to 0.
double hueOf(const QColor &color) {
    const Lab lab = toOklab(color);
    double h = std::atan2(lab.b, lab.a) * 180.0 / kPi;
    return h < 0 ? h + 360.0 : h;
}

// The lighter colour goes on top, so the argument order does not matter, and the 0.05 keeps the
// divisor above zero. Black and white give 1.05 / 0.05 = 21.
double contrastRatio(const QColor &a, const QColor &b) {
    const double la = relativeLuminance(a) + 0.05, lb = relativeLuminance(b) + 0.05;
    return la > lb ? la / lb : lb / la;
}

ColorScheme ColorScheme::fromSeed(const QColor &seed, bool dark) {
    const Lab lab = toOklab(seed);
    const double hue = hueOf(seed);
    const double seedChroma = std::hypot(lab.a, lab.b);
    // Keeps the chroma within 0.09 to 0.16: a grey seed near 0 is raised to 0.09, a vivid one of
    // 0.25 is held at 0.16.
    const double primaryChroma = std::max(0.09, std::min(seedChroma, 0.16));
    const double secondaryChroma = primaryChroma / 3.0;
    // Wraps past the full circle: hue 330 gives 30.
    const double tertiaryHue = std::fmod(hue + 60.0, 360.0);
    const double neutralChroma = 0.012;
    const double neutralVariantChroma = 0.024;
    // Fixed rather than taken from the seed, so errors keep the same hue in every scheme.
    const double errorHue = 27.0, errorChroma = 0.17;

    const auto P = [&](double t) { return toneColor(hue, primaryChroma, t); };
    const auto S = [&](double t) { return toneColor(hue, secondaryChroma, t); };
    const auto T = [&](double t) { return toneColor(tertiaryHue, primaryChroma * 0.75, t); };
    const auto E = [&](double t) { return toneColor(errorHue, errorChroma, t); };
    const auto N = [&](double t) { return toneColor(hue, neutralChroma, t); };
    const auto NV = [&](double t) { return toneColor(hue, neutralVariantChroma, t); };

    ColorScheme s;
    s.dark = dark;
    // Each "on" tone lies far from the tone it is drawn on, to stay legible: primary 45 under 100
    // in light, 80 under 28 in dark. inversePrimary takes the primary tone of the other mode.
    // Change a tone together with its partner.
    if (!dark) {
        s.primary = P(45); s.onPrimary = P(100); s.primaryContainer = P(90); s.onPrimaryContainer = P(18);
        s.secondary = S(45); s.onSecondary = S(100); s.secondaryContainer = S(90); s.onSecondaryContainer = S(18);
        s.tertiary = T(45); s.onTertiary = T(100); s.tertiaryContainer = T(90); s.onTertiaryContainer = T(18);
        s.error = E(48); s.onError = E(100); s.errorContainer = E(90); s.onErrorContainer = E(20);
        // The container tones step away from the surface: down from 98 to 94, 92 and 90 here, up
        // from 14 to 19, 23 and 27 in the dark branch.
        s.surface = N(98); s.onSurface = N(18); s.surfaceVariant = NV(90); s.onSurfaceVariant = NV(35);
        s.surfaceContainer = N(94); s.surfaceContainerHigh = N(92); s.surfaceContainerHighest = N(90);
        s.outline = NV(55); s.outlineVariant = NV(82);
        s.inverseSurface = N(25); s.onInverseSurface = N(95); s.inversePrimary = P(80);
    } else {
        s.primary = P(80); s.onPrimary = P(28); s.primaryContainer = P(36); s.onPrimaryContainer = P(92);
        s.secondary = S(80); s.onSecondary = S(28); s.secondaryContainer = S(36); s.onSecondaryContainer = S(92);
        s.tertiary = T(80); s.onTertiary = T(28); s.tertiaryContainer = T(36); s.onTertiaryContainer = T(92);
        s.error = E(78); s.onError = E(28); s.errorContainer = E(38); s.onErrorContainer = E(92);
        s.surface = N(14); s.onSurface = N(92); s.surfaceVariant = NV(32); s.onSurfaceVariant = NV(82);
        s.surfaceContainer = N(19); s.surfaceContainerHigh = N(23); s.surfaceContainerHighest = N(27);
        s.outline = NV(62); s.outlineVariant = NV(32);
        s.inverseSurface = N(92); s.onInverseSurface = N(22); s.inversePrimary = P(45);
    }
    s.shadow = QColor(0, 0, 0);
    s.scrim = QColor(0, 0, 0);
    return s;
}

}  // namespace moravine
