#pragma once
// The application's route table, the sign-in guard and the small rules the
// navigation shell reads (primary destinations, detail player bar, access to
// management).

#include "core/routing/app_router.h"

#include <QObject>
#include <QString>
#include <optional>
#include <vector>

namespace moravine {

// The five primary destinations, in this order.
class PlayerNavigation {
    Q_GADGET
public:
    enum class Destination { tracks, discover, report, folders, plugins };
    Q_ENUM(Destination)
};
using PlayerNavigationDestination = PlayerNavigation::Destination;

QString routePathOf(PlayerNavigationDestination destination);
QString destinationName(PlayerNavigationDestination destination);

// What the guard reads when it runs.
struct RouteGuardInputs {
    bool authLoading = false;   // the stored session is still being resolved
    bool hasSession = false;    // a sign-in state value with a session
    bool foldersBrowseEnabled = false;
    bool musicDownloadSearchEnabled = false;
    bool audiobookModeEnabled = false;
    bool audiobookModeAvailable = false;
};

// The guard: where `path` (no query) must go instead, or nullopt to stay.
std::optional<QString> authGuardRedirect(const QString &path, const RouteGuardInputs &inputs);

// The 2 top-level and 40 shell routes.
std::vector<RouteDefinition> buildAppRoutes();

bool shouldShowDetailPlayerBar(const QString &path);
// The mini player a pushed page shows at its foot: "PlayerBar", the
// audiobook player's bar on a book's page, or nothing.
QString detailPlayerBarViewFor(const QString &path);
// True only for a session whose role is exactly "admin".
bool canAccessManagement(const std::optional<QString> &sessionRole);
// The primary destination of a path (exact paths only), honouring the switches.
std::optional<PlayerNavigationDestination> primaryDestinationFor(const QString &path, bool foldersBrowseEnabled,
                                                                 bool musicDownloadSearchEnabled);
bool isPlayerRoute(const QString &path);

}  // namespace moravine
