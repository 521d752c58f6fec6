#pragma once
// How the library pages draw their cards under the chosen player layout:
// flat under every layout but the glass and vinyl-card ones.

#include "core/providers/provider_container.h"
#include "features/preferences/application/player_preferences_providers.h"

#include <functional>
#include <utility>

namespace moravine {

// Calls `apply` with whether cards are flat, now and at every layout change.
inline ProviderSubscription followFlatLibraryCards(std::function<void(bool flat)> apply) {
    return ProviderContainer::instance().listen<PlayerLayoutStyle>(
        playerLayoutStyleProvider,
        [apply = std::move(apply)](const std::shared_ptr<PlayerLayoutStyle> &style) {
            apply(style && *style != PlayerLayoutStyle::glass && *style != PlayerLayoutStyle::vinylCard);
        },
        true);
}

}  // namespace moravine
