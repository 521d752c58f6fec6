/*
 * Connects the core's providers to the features by replacing their builders in the given
 * container, and supplies the hook that makes the players let go of an account. A builder that
 * uses watch() is run again when the watched provider changes, while one that uses read() takes
 * the value once. bindAppProviders() does all of it, including bindFeatureWiring(), and
 * prepareApp() calls it before the root view is made, so the first page already finds these
 * builders in place.
 */
#include "main/app_bindings.h"

#include "core/artwork/artwork_providers.h"
#include "core/async/timeout.h"
#include "core/config/server_profile_archive.h"
#include "core/network/http_client_provider.h"
#include "core/providers/provider_container.h"
#include "core/storage/preference_store_provider.h"
#include "core/storage/secure_store_provider.h"
#include "core/routing/route_guard_state.h"
#include "core/theme/theme_preferences.h"
#include "features/audiobooks/application/audiobook_mode.h"
#include "features/audiobooks/application/audiobook_player_controller.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/application/auth_runtime_detach.h"
#include "features/auth/data/server_profiles_store.h"
#include "features/local_music/domain/audio_tags.h"
#include "features/lyrics/data/lyrics_api.h"
#include "features/player/application/player_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "features/preferences/data/player_preferences_repository.h"
#include "features/system_media/data/mpris_platform_binding.h"

namespace moravine {

QCoro::Task<void> detachPlayerSessionRuntime(QPointer<ProviderContainer> container, std::chrono::milliseconds limit) {
    if (!container) co_return;
    // Every player lets the account go: the music player and, when it was
    // made, the audiobook player (a book may play in music mode too).
    std::shared_ptr<AudiobookPlayerController> book;
    // Read before the first wait, and only when it already exists, so that signing out does not
    // create an audiobook player. The shared pointer then serves after the wait, when the
    // container may be gone.
    if (container->exists(audiobookPlayerProvider)) book = container->read(audiobookPlayerProvider);
    // Each player has its own try, so a music player that fails or hangs does not keep the
    // audiobook player from detaching. The read is inside as well, so its exception is swallowed
    // too.
    try {
        auto player = container->read(playerControllerProvider);
        auto limited = withTimeout(player->detachSessionRuntime(), limit);
        co_await std::move(limited);
    } catch (...) {
        // A detach that fails or takes too long is abandoned.
    }
    if (!book) co_return;
    try {
        // The limit applies to each player afresh: with 8 s, two players that both time out take
        // about 16 s together.
        auto limited = withTimeout(book->detachSessionRuntime(), limit);
        co_await std::move(limited);
    } catch (...) {
    }
}

void bindFeatureWiring(ProviderContainer &container) {
    container.overrideProvider(routeGuardStateProvider, [](ProviderRef &ref) {
        auto state = std::make_shared<RouteGuardState>();
        const auto auth = ref.watch(authControllerProvider);
        RouteGuardInputs &in = state->inputs;
        in.authLoading = auth->isLoading();
        // A failed build without an earlier value counts as signed out.
        in.hasSession = !in.authLoading && auth->hasSession();
        in.foldersBrowseEnabled = *ref.watch(foldersBrowseEnabledProvider);
        in.musicDownloadSearchEnabled = *ref.watch(musicDownloadSearchEnabledProvider);
        in.audiobookModeEnabled = *ref.watch(audiobookModeEnabledProvider);
        in.audiobookModeAvailable = *ref.watch(audiobookModeAvailableProvider);
        // The role is reached through the state and its session, so it is touched only after
        // hasSession has been established. While signing in is still loading, it keeps its
        // default.
        if (in.hasSession) state->sessionRole = auth->state()->session->role;
        return state;
    });
    container.overrideProvider(themePreferencesProvider, [](ProviderRef &ref) {
        auto theme = std::make_shared<ThemePreferences>();
        const auto preferences = ref.watch(playerPreferencesProvider);
        if (const auto &record = preferences->record()) {
            theme->themeMode = enumName(record->themeMode);
            theme->compactUi = record->compactUiEnabled;
        } else {
            // Until the record is loaded, only the stored mode's name is looked up. The store is
            // read, not watched: the watched preferences provider brings the rebuild that replaces
            // this interim value.
            try {
                theme->storedThemeMode =
                    StoredPlayerPreferencesRepository::storedThemeModeName(*ref.read(preferenceStoreProvider));
            } catch (...) {
                // No store: the default (dark) until the record is there.
            }
        }
        theme->accentSeed = seedColor(*ref.watch(accentSchemeProvider));
        theme->glass = *ref.watch(liquidGlassEnabledProvider);
        return theme;
    });
}

void bindAppProviders(ProviderContainer &container) {
    bindFeatureWiring(container);
    container.overrideProvider(authRuntimeDetachProvider, [](ProviderRef &ref) {
        // A QPointer does not own the container. When the container is destroyed before the hook
        // is called, the detach returns at once.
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
    bindMprisSystemMediaPlatform(container);
    // Local tracks show the cover their own tags carry.
    setEmbeddedCoverReader(&readEmbeddedCover);
}

}  // namespace moravine
