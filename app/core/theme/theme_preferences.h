#pragma once
// themePreferencesProvider: the preferences the Theme follows (theme mode,
// accent seed, compact UI, the glass effect).
//
// The theme lives in core and knows nothing of the preference record: the
// application's entry binds this provider to the preferences, and the bound
// value is built again whenever one of those fields changes. Unbound it says
// so once in the log and holds the defaults (no record: dark, the default
// accent, standard density, no glass).

#include "core/providers/provider.h"

#include <QColor>
#include <QString>

#include <optional>

namespace moravine {

// The seed of the default accent scheme.
inline QColor defaultAccentSeed() { return QColor::fromRgba(0xFF9A7DFF); }

struct ThemePreferences {
    // "system", "light" or "dark" of the loaded record; none while the
    // record is loading or failed to load.
    std::optional<QString> themeMode;
    // The mode found in the stored preferences at start, used while the
    // record is still loading (so a light theme's first frame is light).
    std::optional<QString> storedThemeMode;
    bool compactUi = false;
    QColor accentSeed = defaultAccentSeed();
    bool glass = false;
};

extern const Provider<ThemePreferences> themePreferencesProvider;

}  // namespace moravine
