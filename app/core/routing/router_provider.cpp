#include "core/routing/router_provider.h"

#include "core/providers/provider_container.h"
#include "core/routing/route_guard_state.h"

#include <QPointer>

namespace moravine {

RouteGuardInputs readRouteGuardInputs(ProviderContainer &container) {
    return container.read(routeGuardStateProvider)->inputs;
}

std::optional<QString> currentSessionRole(ProviderContainer &container) {
    return container.read(routeGuardStateProvider)->sessionRole;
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
        ref.listen<RouteGuardState>(routeGuardStateProvider, refresh);
        // The guard ran once in the constructor, before the listeners: run
        // it again in case an input settled meanwhile.
        router->refresh();
        return router;
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
