#pragma once
// The one router of the process.
//
// routerProvider builds the AppRouter with the application's route table and
// the sign-in guard. The guard reads (never watches) its inputs from
// routeGuardStateProvider when it runs: the sign-in state, the
// folder-browsing, download-search and audiobook-mode switches and audiobook
// availability. The router runs the guard again for the current location
// whenever that state changes, so signing out moves to the login screen and
// switching a feature off leaves its pages.

#include "core/providers/provider.h"
#include "core/routing/app_router.h"
#include "core/routing/app_routes.h"

#include <optional>

namespace moravine {

class ProviderContainer;

// The guard's inputs as the container holds them now.
RouteGuardInputs readRouteGuardInputs(ProviderContainer &container);

// The signed-in session's role, if any, as the container holds it now.
std::optional<QString> currentSessionRole(ProviderContainer &container);

// Created on first use and kept for the whole run.
extern const Provider<AppRouter> routerProvider;

}  // namespace moravine
