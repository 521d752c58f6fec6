#include "main/app_bindings.h"

#include "core/async/timeout.h"
#include "core/network/http_client_provider.h"
#include "core/providers/provider_container.h"
#include "features/auth/application/auth_runtime_detach.h"
#include "features/lyrics/data/lyrics_api.h"
#include "features/player/application/player_controller.h"

namespace moravine {

QCoro::Task<void> detachPlayerSessionRuntime(QPointer<ProviderContainer> container, std::chrono::milliseconds limit) {
    if (!container) co_return;
    try {
        auto player = container->read(playerControllerProvider);
        auto limited = withTimeout(player->detachSessionRuntime(), limit);
        co_await std::move(limited);
    } catch (...) {
        // A detach that fails or takes too long is abandoned.
    }
}

void bindAppProviders(ProviderContainer &container) {
    container.overrideProvider(authRuntimeDetachProvider, [](ProviderRef &ref) {
        QPointer<ProviderContainer> owner(&ref.container());
        return std::make_shared<AuthRuntimeDetachHook>(
            [owner]() { return detachPlayerSessionRuntime(owner, kRuntimeDetachLimit); });
    });
    container.overrideProvider(lyricsApiProvider, [](ProviderRef &ref) -> std::shared_ptr<LyricsApi> {
        return std::make_shared<LyricsNotFoundFallbackApi>(ref.watch(httpClientProvider));
    });
}

}  // namespace moravine
