/*
 * Holds the routing rules as plain functions of their arguments. buildAppRoutes() supplies the
 * table an AppRouter matches against, and authGuardRedirect() decides from a path and a set of
 * flags whether a navigation may stay. The remaining functions derive navigation details from a
 * path, a role or a destination. Paths are repeated as literals across the table, the guard and
 * these helpers, so renaming a route means changing each place that names it.
 */
#include "core/routing/app_routes.h"

namespace moravine {

QString routePathOf(PlayerNavigationDestination destination) {
    switch (destination) {
    case PlayerNavigationDestination::tracks: return QStringLiteral("/tracks");
    case PlayerNavigationDestination::discover: return QStringLiteral("/discover");
    case PlayerNavigationDestination::report: return QStringLiteral("/report");
    case PlayerNavigationDestination::folders: return QStringLiteral("/folders");
    case PlayerNavigationDestination::plugins: return QStringLiteral("/plugins");
    }
    // Reached only for a value outside the enumerators. With no default label, a compiler can
    // still warn when a new destination lacks a case.
    return QStringLiteral("/discover");
}

QString destinationName(PlayerNavigationDestination destination) { return routePathOf(destination).mid(1); }

std::optional<QString> authGuardRedirect(const QString &path, const RouteGuardInputs &in) {
    const auto stayOr = [&](const QString &target) -> std::optional<QString> {
        // Staying put when already at the target is what lets the login and loading pages open at
        // all.
        if (path == target) return std::nullopt;
        return target;
    };
    // The order of the checks matters: while the session is loading nothing else is known, so even
    // the legal pages wait. Once loading ends without a session, "/auth/loading" falls through to
    // the login redirect.
    if (in.authLoading) return stayOr(QStringLiteral("/auth/loading"));
    if (!in.hasSession) {
        // The login page links the legal documents: they are readable
        // before anyone signs in.
        if (path.startsWith(QLatin1String("/legal/"))) return std::nullopt;
        return stayOr(QStringLiteral("/auth/login"));
    }
    // From here on there is a session. The fixed targets below need no stayOr(), because neither
    // "/discover" nor "/tracks" matches a prefix tested here, so the next guard run lets them
    // through.
    if (path.startsWith(QLatin1String("/auth"))) return QStringLiteral("/discover");
    const QString tracks = QStringLiteral("/tracks");
    if (path.startsWith(QLatin1String("/folders")) && !in.foldersBrowseEnabled) return tracks;
    // Every plug-in route, the playlist import under it included, opens only
    // while the plug-in preference is on.
    if ((path.startsWith(QLatin1String("/music-download")) || path.startsWith(QLatin1String("/plugins"))) &&
        !in.musicDownloadSearchEnabled)
        return tracks;
    // Both flags are needed: enabled but not available still leads to "/tracks".
    if (path.startsWith(QLatin1String("/audiobooks")) && !(in.audiobookModeEnabled && in.audiobookModeAvailable))
        return tracks;
    return std::nullopt;
}

// No two patterns in this table match the same path, so their order is free; an overlapping
// addition would lose to the earlier entry.
std::vector<RouteDefinition> buildAppRoutes() {
    const auto to = [](const char *target) {
        return [t = QString::fromLatin1(target)](const QVariantMap &) { return t; };
    };
    std::vector<RouteDefinition> r;
    // Outside the shell, so pushing one of these clears the pages below it.
    const auto top = [&](const char *path, const char *page) {
        r.push_back({QString::fromLatin1(path), QString::fromLatin1(page), false, {}, {}, {}});
    };
    // An empty parent means go() shows the page alone. A named parent has to be a path in this
    // table, or it is left off the stack.
    const auto shell = [&](const char *path, const char *page, const char *parent = "", QVariantMap fixed = {}) {
        r.push_back({QString::fromLatin1(path), QString::fromLatin1(page), true, QString::fromLatin1(parent), {},
                     std::move(fixed)});
    };
    // The page name is empty because the router moves on to the target before anything is shown.
    const auto redirect = [&](const char *path, std::function<QString(const QVariantMap &)> fn, const char *parent = "") {
        r.push_back({QString::fromLatin1(path), QString(), true, QString::fromLatin1(parent), std::move(fn), {}});
    };

    top("/auth/loading", "AuthLoadingPage");
    top("/auth/login", "LoginPage");

    // The router starts at "/", so this entry decides the first page once the guard lets it pass.
    redirect("/", to("/discover"));
    shell("/discover", "DiscoverPage");
    shell("/tracks", "TracksPage");
    shell("/folders", "FoldersPage");
    shell("/plugins", "PluginCenterPage");
    shell("/plugins/downloads", "MusicDownloadSearchPage", "/plugins");
    shell("/plugins/playlists/import", "PlaylistImportPage", "/plugins");
    shell("/plugins/local-output", "LocalOutputPage", "/plugins");
    shell("/plugins/airplay", "AirPlayPage", "/plugins");
    shell("/plugins/xiaoai", "XiaoAiBridgePage", "/plugins");
    shell("/plugins/deduplicate", "DeduplicationPage", "/plugins");
    shell("/plugins/encrypted-cleaner", "EncryptedCleanerPage", "/plugins");
    redirect("/plugins/market", to("/plugins"), "/plugins");
    // The stack is built from the final match: this ends at "/plugins/downloads" and so gets
    // "/plugins" below it.
    redirect("/music-download", to("/plugins/downloads"));
    shell("/report", "ListeningReportPage");
    shell("/settings", "ServerSettingsPage");
    shell("/settings/account", "AccountSettingsPage");
    shell("/settings/hidden-tracks", "HiddenTracksPage");
    shell("/about", "AboutPage");
    shell("/support", "SupportAuthorPage");
    // The legal page is told which document to show.
    shell("/legal/notice", "LegalDocumentPage", "", {{QStringLiteral("kind"), QStringLiteral("userNotice")}});
    shell("/legal/privacy", "LegalDocumentPage", "", {{QStringLiteral("kind"), QStringLiteral("privacyPolicy")}});
    shell("/management", "ManagementPage");
    shell("/downloads", "OfflineDownloadsPage");
    shell("/collections", "CollectionsPage");
    shell("/collections/:playlistId", "PlaylistDetailPage", "/collections");
    shell("/albums", "AlbumsPage");
    shell("/albums/:albumName", "AlbumDetailPage", "/albums");
    shell("/artists", "ArtistsPage");
    shell("/artists/:artistName", "ArtistDetailPage", "/artists");
    shell("/player", "PlayerPage");
    shell("/player/lyrics/:trackId", "LyricsPage", "/player");
    shell("/audiobooks/player", "AudiobookPlayerPageV2");
    shell("/audiobooks/downloads", "AudiobookDownloadSearchPage");
    shell("/audiobooks/plugins/scrape", "AudiobookScrapePage");
    shell("/audiobooks/books/:bookId", "AudiobookBookPage");
    shell("/library-lyrics/:trackId", "LyricsPage");
    shell("/tracks/:trackId/scrape", "ScrapePage");
    shell("/tracks/:trackId/details", "TrackDetailsPage");
    redirect("/tracks/:trackId/lyrics", [](const QVariantMap &params) {
        // The parameter arrives decoded and must be encoded again. An id "a/b" becomes
        // "/player/lyrics/a%2Fb"; left plain, it would make four segments and match no route.
        return QStringLiteral("/player/lyrics/") + AppRouter::encodeComponent(params.value(QStringLiteral("trackId")).toString());
    });
    return r;
}

bool shouldShowDetailPlayerBar(const QString &path) {
    for (const char *prefix : {"/player", "/audiobooks", "/settings", "/about", "/support"}) {
        // Prefixes cover the subpages too: "/player/lyrics/7" gives false, "/albums/Blue" gives
        // true.
        if (path.startsWith(QLatin1String(prefix))) return false;
    }
    return true;
}

QString detailPlayerBarViewFor(const QString &path) {
    // Tested first, since the "/audiobooks" prefix in shouldShowDetailPlayerBar() would otherwise
    // leave book pages without a bar.
    if (path.startsWith(QLatin1String("/audiobooks/books/"))) return QStringLiteral("AudiobookPlayerBar");
    return shouldShowDetailPlayerBar(path) ? QStringLiteral("PlayerBar") : QString();
}

bool canAccessManagement(const std::optional<QString> &sessionRole) {
    return sessionRole && *sessionRole == QLatin1String("admin");
}

std::optional<PlayerNavigationDestination> primaryDestinationFor(const QString &path, bool foldersBrowseEnabled,
                                                                 bool musicDownloadSearchEnabled) {
    // Subpages such as "/plugins/downloads" yield nullopt, as does a destination whose switch is
    // off.
    if (path == QLatin1String("/tracks")) return PlayerNavigationDestination::tracks;
    if (path == QLatin1String("/discover")) return PlayerNavigationDestination::discover;
    if (path == QLatin1String("/report")) return PlayerNavigationDestination::report;
    if (path == QLatin1String("/folders") && foldersBrowseEnabled) return PlayerNavigationDestination::folders;
    if (path == QLatin1String("/plugins") && musicDownloadSearchEnabled) return PlayerNavigationDestination::plugins;
    return std::nullopt;
}

bool isPlayerRoute(const QString &path) {
    return path == QLatin1String("/player") || path == QLatin1String("/audiobooks/player");
}

}  // namespace moravine
