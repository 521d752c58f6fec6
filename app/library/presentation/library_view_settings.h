#pragma once
// The layout a library list keeps between runs: its style ("detailed",
// "list" or "grid") and its grid cell size, each under the page's own
// preference key.

#include "core/storage/preference_value.h"

#include <QString>

namespace moravine {

bool isLibraryViewStyle(const QString &style);

// Reads the stored style and grid size (clamped to [minGridSize, maxGridSize])
// into `style` and `gridSize`; a missing or unusable value leaves them as they are.
void loadLibraryViewSettings(const QString &styleKey, const QString &gridSizeKey, double minGridSize,
                             double maxGridSize, QString &style, double &gridSize);

// Writes one layout value. The value stays for this run either way; a failed
// write is not reported.
void storeLibraryViewSetting(const QString &key, const PreferenceValue &value);

// A style the user picked: false (and nothing changes) when it is the one
// shown or no style at all; else it becomes `style` and is stored.
bool changeLibraryViewStyle(const QString &key, const QString &next, QString &style);

// A grid size the user picked: `gridSize` takes it clamped to [minGridSize,
// maxGridSize]; the value asked for is stored.
void changeLibraryGridSize(const QString &key, double next, double minGridSize, double maxGridSize, double &gridSize);

}  // namespace moravine
