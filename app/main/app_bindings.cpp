#include "main/app_bindings.h"

#include "core/async/timeout.h"
#include "core/config/server_profile_archive.h"
#include "core/network/http_client_provider.h"
#include "core/providers/provider_container.h"
#include "core/storage/preference_store_provider.h"
#include "core/storage/secure_store_provider.h"
#include "features/auth/application/auth_runtime_detach.h"
#include "features/auth/data/server_profiles_store.h"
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
    container.overrideProvider(serverProfileArchiveProvider, [](ProviderRef &ref) -> std::shared_ptr<ServerProfileArchive> {
        return std::make_shared<ServerProfilesStore>(ref.read(preferenceStoreProvider), ref.read(secureStoreProvider));
    });
    container.overrideProvider(lyricsApiProvider, [](ProviderRef &ref) -> std::shared_ptr<LyricsApi> {
        return std::make_shared<LyricsNotFoundFallbackApi>(ref.watch(httpClientProvider));
    });
}

}  // namespace moravine
