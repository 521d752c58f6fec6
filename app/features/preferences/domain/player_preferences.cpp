/*
 * Holds the range checks for numeric preferences; each only answers yes or no and never adjusts
 * the value.
 */
#include "features/preferences/domain/player_preferences.h"

#include <cmath>

namespace moravine {

namespace {

bool isValidLyricsFontSize(double size) {
    if (!std::isfinite(size) || size < 14 || size > 36) return false;
    // Size 22 gives 4 steps and passes; 23 gives 4.5, which is half a step from the grid, and is
    // refused. The tolerance is counted in steps, so it allows 2e-6 in size.
    const double steps = (size - 14) / 2;
    return std::abs(steps - std::round(steps)) <= 1e-6;
}

}  // namespace

bool PlayerPreferences::isValidInAppLyricsFontSize(double size) { return isValidLyricsFontSize(size); }

bool PlayerPreferences::isValidDesktopLyricsFontSize(double size) { return isValidLyricsFontSize(size); }

bool PlayerPreferences::isValidTaskbarLyricsFontSize(double size) {
    return std::isfinite(size) && size >= 10 && size <= 24;
}

bool PlayerPreferences::isValidOpacity(double value) { return std::isfinite(value) && value >= 0 && value <= 1; }

// The signed 64-bit parameter holds all 32-bit colours and still shows a negative input as
// negative instead of wrapping it.
bool PlayerPreferences::isValidArgb(qint64 value) { return value >= 0 && value <= 0xFFFFFFFFLL; }

bool PlayerPreferences::isValidInAppLyricsLineCount(qint64 value) { return value >= 1 && value <= 3; }

// qHash walks the field table (preference_fields.cpp).

}  // namespace moravine
