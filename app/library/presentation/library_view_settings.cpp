/*
 * Moves a list's style and grid size between the preference store and variables that the caller
 * owns and passes by reference. A change updates the caller's variable before it is stored, so the
 * new layout holds even when there is no store or the write throws.
 */
#include "library/presentation/library_view_settings.h"

#include "core/providers/provider_container.h"
#include "core/storage/preference_store.h"
#include "core/storage/preference_store_provider.h"

#include <algorithm>
#include <optional>

namespace moravine {

bool isLibraryViewStyle(const QString &style) {
    return style == QLatin1String("detailed") || style == QLatin1String("list") || style == QLatin1String("grid");
}

void loadLibraryViewSettings(const QString &styleKey, const QString &gridSizeKey, double minGridSize,
                             double maxGridSize, QString &style, double &gridSize) {
    auto store = ProviderContainer::instance().read(preferenceStoreProvider);
    if (!store) return;
    if (const auto stored = store->value(styleKey)) {
        const std::optional<QString> name = stored->toString();
        if (name && isLibraryViewStyle(*name)) style = *name;
    }
    if (const auto stored = store->value(gridSizeKey)) {
        // std::clamp requires minGridSize not to exceed maxGridSize.
        if (const std::optional<double> size = stored->toNumber()) gridSize = std::clamp(*size, minGridSize, maxGridSize);
    }
}

void storeLibraryViewSetting(const QString &key, const PreferenceValue &value) {
    // Exceptions end here, so a failed write cannot interrupt the layout change that caused it.
    try {
        if (auto store = ProviderContainer::instance().read(preferenceStoreProvider)) store->set(key, value);
    } catch (...) {
    }
}

bool changeLibraryViewStyle(const QString &key, const QString &next, QString &style) {
    if (next == style || !isLibraryViewStyle(next)) return false;
    style = next;
    storeLibraryViewSetting(key, next);
    return true;
}

void changeLibraryGridSize(const QString &key, double next, double minGridSize, double maxGridSize, double &gridSize) {
    gridSize = std::clamp(next, minGridSize, maxGridSize);
    // With limits 100 and 200, asking for 250 shows 200 but stores 250; loading clamps again to
    // the limits it is given.
    storeLibraryViewSetting(key, next);
}

}  // namespace moravine
