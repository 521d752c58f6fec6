#pragma once
// routeGuardStateProvider: what the router's sign-in guard and the
// management check read: the sign-in state, the feature switches and
// audiobook availability, and the signed-in session's role.
//
// The router lives in core and knows none of the features behind these
// values: the application's entry binds this provider to them (sign-in
// state, preferences, audiobooks), and the bound value is built again
// whenever one of them changes. Unbound it says so once in the log and
// holds the signed-out state.

#include "core/providers/provider.h"
#include "core/routing/app_routes.h"

#include <QString>

#include <optional>

namespace moravine {

struct RouteGuardState {
    RouteGuardInputs inputs;
    // The signed-in session's role; none while loading or signed out.
    std::optional<QString> sessionRole;
};

extern const Provider<RouteGuardState> routeGuardStateProvider;

}  // namespace moravine
