#include "features/player/application/player_controller.h"

#include "core/providers/provider_container.h"
#include "core/providers/provider_unbound.h"

namespace moravine {

namespace {
QCoro::Task<void> nothing() {
    warnProviderUnbound(QStringLiteral("player"), QStringLiteral("playerControllerProvider"));
    co_return;
}
}  // namespace

QCoro::Task<void> PlayerController::play() { return nothing(); }
QCoro::Task<void> PlayerController::pause() { return nothing(); }
QCoro::Task<void> PlayerController::next() { return nothing(); }
QCoro::Task<void> PlayerController::previous() { return nothing(); }
QCoro::Task<void> PlayerController::seek(std::chrono::milliseconds) { return nothing(); }
QCoro::Task<void> PlayerController::stop() { return nothing(); }
QCoro::Task<void> PlayerController::restorePlaybackProgress() { return nothing(); }
QCoro::Task<void> PlayerController::detachSessionRuntime() { return nothing(); }

const Provider<PlayerController> playerControllerProvider(
    QStringLiteral("playerControllerProvider"),
    [](ProviderRef &ref) {
        auto player = std::make_shared<PlayerController>();
        ref.bindChanges(player.get(), &PlayerController::stateChanged);
        return player;
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
