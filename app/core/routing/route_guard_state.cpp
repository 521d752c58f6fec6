/*
 * Provides the default for routeGuardStateProvider: building it logs a warning and yields a
 * default-constructed RouteGuardState, whose session role is therefore empty.
 */
#include "core/routing/route_guard_state.h"

#include "core/providers/provider_unbound.h"

namespace moravine {

const Provider<RouteGuardState> routeGuardStateProvider(
    QStringLiteral("routeGuardStateProvider"),
    [](ProviderRef &) {
        warnProviderUnbound(QStringLiteral("router"), QStringLiteral("routeGuardStateProvider"));
        return std::make_shared<RouteGuardState>();
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
