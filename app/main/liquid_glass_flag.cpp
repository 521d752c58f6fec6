/*
 * Feeds the container's glass preference through one subscription into set(), where a null value
 * counts as off.
 */
#include "main/liquid_glass_flag.h"

#include "features/preferences/application/player_preferences_providers.h"

namespace moravine {

LiquidGlassFlag::LiquidGlassFlag(QObject *parent) : QObject(parent) {
    std::function<void(const std::shared_ptr<bool> &)> onChange = [this](const std::shared_ptr<bool> &value) {
        set(value && *value);
    };
    _subscription = ProviderContainer::instance().listen(liquidGlassEnabledProvider, onChange, true);
}

void LiquidGlassFlag::set(bool enabled) {
    if (enabled == _enabled) return;
    // Stored before the signal, so a binding that reads enabled() in response gets the new value.
    _enabled = enabled;
    emit enabledChanged();
}

}  // namespace moravine
