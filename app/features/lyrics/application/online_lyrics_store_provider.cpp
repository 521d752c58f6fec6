#include "features/lyrics/application/online_lyrics_store_provider.h"

#include "core/config/server_config_controller.h"
#include "core/providers/provider_container.h"
#include "features/auth/application/auth_controller.h"

namespace moravine {

namespace {

QCoro::Task<std::shared_ptr<OnlineLyricsStore>> openStore(std::shared_ptr<AuthController> auth,
                                                          std::shared_ptr<ServerConfigController> config) {
    std::optional<AuthState> state = auth->state();
    if (!state) {
        auto loadedState = auth->loadedState();
        state = co_await std::move(loadedState);
    }
    if (!state->session) co_return std::shared_ptr<OnlineLyricsStore>();
    std::optional<ServerConfig> server = config->current();
    if (!server) {
        auto ready = config->future();
        server = co_await std::move(ready);
    }

    co_return std::make_shared<OnlineLyricsStore>(OnlineLyricsStore::directoryFor(
        OnlineLyricsStore::defaultBaseDirectory(), server->cacheScopeId(), state->session->stableUserId()));
}

}  // namespace

const Provider<OnlineLyricsStoreValue> onlineLyricsStoreProvider(
    QStringLiteral("onlineLyricsStoreProvider"),
    [](ProviderRef &ref) {
        auto auth = ref.watch(authControllerProvider);
        auto config = ref.watch(serverConfigControllerProvider);
        // Settling is not a change: readers wait for the value, and a change
        // of the sign-in state or the server builds a new one.
        auto value = std::make_shared<OnlineLyricsStoreValue>();
        // Named arguments: g++ 12 destroys a temporary passed to a coroutine twice.
        std::weak_ptr<OnlineLyricsStoreValue> target = value;
        QCoro::Task<std::shared_ptr<OnlineLyricsStore>> open = openStore(std::move(auth), std::move(config));
        OnlineLyricsStoreValue::settleFrom(target, std::move(open));
        return value;
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
