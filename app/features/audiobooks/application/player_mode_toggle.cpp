#include "features/audiobooks/application/player_mode_toggle.h"

#include "core/providers/provider_container.h"
#include "core/providers/provider_unbound.h"
#include "features/audiobooks/application/audiobook_mode.h"
#include "features/preferences/application/player_preferences_providers.h"

namespace moravine {

QCoro::Task<void> PlayerModeToggle::toggle(ProviderContainer &container) {
    if (!*container.read(audiobookModeAvailableProvider)) co_return;
    warnProviderUnbound(QStringLiteral("audiobooks"), QStringLiteral("playerModeToggleProvider"));
    const PlayerMode current = *container.read(playerModeProvider);
    const PlayerMode next = current == PlayerMode::audiobook ? PlayerMode::music : PlayerMode::audiobook;
    auto preferences = container.read(playerPreferencesProvider);
    auto task = preferences->setPlayerMode(next);
    co_await std::move(task);
}

const Provider<PlayerModeToggle> playerModeToggleProvider(
    QStringLiteral("playerModeToggleProvider"), [](ProviderRef &) { return std::make_shared<PlayerModeToggle>(); },
    ProviderLifetime::keepAlive);

QCoro::Task<void> togglePlayerMode(ProviderContainer &container) {
    auto toggle = container.read(playerModeToggleProvider);
    auto task = toggle->toggle(container);
    co_await std::move(task);
}

}  // namespace moravine
