/*
 * Carries out the switch between music and audiobook playback as a chain of awaited steps.
 * togglePlayerMode reads the shared toggle from the container and awaits it; the toggle pauses one
 * player, stores the other mode and may start a detached restore. The container can disappear
 * during a wait, so it is checked again before each later use.
 */
#include "features/audiobooks/application/player_mode_toggle.h"

#include "core/diagnostics/diag_log.h"
#include "core/providers/provider_container.h"
#include "features/audiobooks/application/audiobook_mode.h"
#include "features/audiobooks/application/audiobook_player_controller.h"
#include "features/player/application/player_controller.h"
#include "features/preferences/application/player_preferences_providers.h"

#include <QPointer>

namespace moravine {

namespace {

// Nobody awaits this task, so it catches and logs its own errors; the shared_ptr parameter keeps
// the player alive until the restore ends.
QCoro::Task<void> restoreInBackground(std::shared_ptr<AudiobookPlayerController> player) {
    try {
        auto restoring = player->restoreLastProgress(true);
        co_await std::move(restoring);
    } catch (...) {
        DiagLog::warn(QStringLiteral("audiobooks"), QStringLiteral("restore_failed"), {},
                      DiagError(std::current_exception()));
    }
}

}  // namespace

QCoro::Task<void> PlayerModeToggle::toggle(ProviderContainer &container) {
    if (!*container.read(audiobookModeAvailableProvider)) co_return;
    const QPointer<ProviderContainer> c(&container);
    // Read once before the pause, so the mode stored later is the opposite of the one whose player
    // was paused, even if the setting changes during the wait.
    const PlayerMode effective = *container.read(effectivePlayerModeProvider);
    // The player of the mode being left pauses; neither is stopped.
    if (effective == PlayerMode::audiobook) {
        auto book = container.read(audiobookPlayerProvider);
        auto pausing = book->pause();
        co_await std::move(pausing);
    } else {
        auto music = container.read(playerControllerProvider);
        auto pausing = music->pause();
        co_await std::move(pausing);
    }
    if (!c) co_return;
    const PlayerMode next = effective == PlayerMode::audiobook ? PlayerMode::music : PlayerMode::audiobook;
    auto preferences = c->read(playerPreferencesProvider);
    auto storing = preferences->setPlayerMode(next);
    co_await std::move(storing);
    if (!c || next != PlayerMode::audiobook) co_return;
    // The last book comes back paused at its position; not awaited.
    restoreInBackground(c->read(audiobookPlayerProvider));
}

const Provider<PlayerModeToggle> playerModeToggleProvider(
    QStringLiteral("playerModeToggleProvider"), [](ProviderRef &) { return std::make_shared<PlayerModeToggle>(); },
    ProviderLifetime::keepAlive);

QCoro::Task<void> togglePlayerMode(ProviderContainer &container) {
    // The local pointer keeps the toggle object alive while its task runs.
    auto toggle = container.read(playerModeToggleProvider);
    auto task = toggle->toggle(container);
    co_await std::move(task);
}

}  // namespace moravine
