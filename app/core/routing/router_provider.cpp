#include "core/routing/router_provider.h"

#include "core/providers/provider_container.h"
#include "features/audiobooks/application/audiobook_mode.h"
#include "features/auth/application/auth_controller.h"
#include "features/preferences/application/player_preferences_providers.h"

#include <QPointer>

namespace moravine {

RouteGuardInputs readRouteGuardInputs(ProviderContainer &container) {
    RouteGuardInputs in;
    const auto auth = container.read(authControllerProvider);
    in.authLoading = auth->isLoading();
    // A failed build without an earlier value counts as signed out.
    in.hasSession = !in.authLoading && auth->hasSession();
    in.foldersBrowseEnabled = *container.read(foldersBrowseEnabledProvider);
    in.musicDownloadSearchEnabled = *container.read(musicDownloadSearchEnabledProvider);
    in.audiobookModeEnabled = *container.read(audiobookModeEnabledProvider);
    in.audiobookModeAvailable = *container.read(audiobookModeAvailableProvider);
    return in;
}

std::optional<QString> currentSessionRole(ProviderContainer &container) {
    const auto auth = container.read(authControllerProvider);
    if (auth->isLoading() || !auth->state() || !auth->state()->session) return std::nullopt;
    return auth->state()->session->role;
}

const Provider<AppRouter> routerProvider(
    QStringLiteral("routerProvider"),
    [](ProviderRef &ref) {
        QPointer<ProviderContainer> container = &ref.container();
        auto router = std::make_shared<AppRouter>(buildAppRoutes(), [container](const QString &path) -> std::optional<QString> {
            if (!container) return std::nullopt;
            return authGuardRedirect(path, readRouteGuardInputs(*container));
        });
        // Every change of an input runs the guard again; a location the
        // guard still lets through stays where it is.
        std::weak_ptr<AppRouter> weak = router;
        const auto refresh = [weak](const auto &) {
            if (auto r = weak.lock()) r->refresh();
        };
        ref.listen<AuthController>(authControllerProvider, refresh);
        ref.listen<bool>(foldersBrowseEnabledProvider, refresh);
        ref.listen<bool>(musicDownloadSearchEnabledProvider, refresh);
        ref.listen<bool>(audiobookModeEnabledProvider, refresh);
        ref.listen<bool>(audiobookModeAvailableProvider, refresh);
        // The guard ran once in the constructor, before the listeners: run
        // it again in case an input settled meanwhile.
        router->refresh();
        return router;
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
