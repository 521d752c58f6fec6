#include "features/audiobooks/application/audiobook_mode.h"

#include "core/providers/provider_container.h"
#include "core/providers/provider_unbound.h"
#include "features/preferences/application/player_preferences_providers.h"

namespace moravine {

const Provider<bool> audiobookModeAvailableProvider(
    QStringLiteral("audiobookModeAvailableProvider"),
    [](ProviderRef &) {
        warnProviderUnbound(QStringLiteral("audiobooks"), QStringLiteral("audiobookModeAvailableProvider"));
        return std::make_shared<bool>(false);
    },
    ProviderLifetime::keepAlive);

const Provider<PlayerMode> effectivePlayerModeProvider(
    QStringLiteral("effectivePlayerModeProvider"),
    [](ProviderRef &ref) {
        const PlayerMode chosen = *ref.watch(playerModeProvider);
        const bool available = *ref.watch(audiobookModeAvailableProvider);
        return std::make_shared<PlayerMode>(chosen == PlayerMode::audiobook && !available ? PlayerMode::music
                                                                                           : chosen);
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
