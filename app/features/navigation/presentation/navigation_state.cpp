/*
 * Mirrors eight provider values into plain members and answers the navigation questions of QML
 * from them. A provider change runs reload(), which emits changed only if a member differs.
 * Destinations cross to QML as enumerator names, which destinationNamed() turns back into values
 * for labels, routes and pages. The mode toggle and the plug-in switch run as detached coroutines
 * that can navigate once their work is done.
 */
#include "features/navigation/presentation/navigation_state.h"

#include "core/routing/app_routes.h"
#include "core/routing/router_provider.h"
#include "features/audiobooks/application/audiobook_mode.h"
#include "features/audiobooks/application/player_mode_toggle.h"
#include "features/auth/application/auth_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "l10n/app_localizations.h"

#include <QMetaEnum>
#include <QPointer>
#include <QQuickWindow>

namespace moravine {

namespace {

// Matches the enumerator names exactly, including case: "tracks" is found, "Tracks" gives nullopt.
// Renaming an enumerator therefore changes the strings QML has to pass.
std::optional<PlayerNavigationDestination> destinationNamed(const QString &name) {
    const QMetaEnum e = QMetaEnum::fromType<PlayerNavigationDestination>();
    bool ok = false;
    const int value = e.keyToValue(name.toLatin1().constData(), &ok);
    if (!ok) return std::nullopt;
    return static_cast<PlayerNavigationDestination>(value);
}

// Runs the toggle to its end without anyone awaiting it, then goes to
// `location` (when given) while `owner` still exists.
QCoro::Task<void> runToggle(ProviderContainer *container, QString location, QPointer<QObject> owner) {
    // Taken before the wait, because a null pointer later on could mean two things: no owner was
    // given, which still navigates, or the owner was destroyed meanwhile, which must not.
    const bool hadOwner = !owner.isNull();
    try {
        auto task = togglePlayerMode(*container);
        co_await std::move(task);
    } catch (...) {
    }
    // Also reached when the toggle threw, since the exception is swallowed above: the navigation
    // does not depend on the toggle's success.
    if (location.isEmpty() || (hadOwner && !owner)) co_return;
    container->read(routerProvider)->go(location);
}

// Saves the plug-in centre switch without anyone awaiting it, then pushes
// `location` while `owner` still exists. A failed save leaves the centre
// off and the page unopened (the switch reads what was stored).
QCoro::Task<void> runEnablePluginCentre(ProviderContainer *container, QString location, QPointer<QObject> owner) {
    const bool hadOwner = !owner.isNull();
    try {
        // The controller lives while the save runs.
        const auto preferences = container->read(playerPreferencesProvider);
        auto task = preferences->setMusicDownloadSearchEnabled(true);
        co_await std::move(task);
    } catch (...) {
        co_return;
    }
    if (location.isEmpty() || (hadOwner && !owner)) co_return;
    // Reads the stored switch again after the save, so the page opens only if the centre is really
    // on.
    if (!*container->read(musicDownloadSearchEnabledProvider)) co_return;
    container->read(routerProvider)->push(location);
}

}  // namespace

NavigationState::NavigationState(QObject *parent) : QObject(parent) {
    ProviderContainer &c = ProviderContainer::instance();
    // Generic because the providers differ in value type (bool, PlayerMode, AuthController); the
    // value is ignored and reload() reads everything afresh. It captures this, so the
    // subscriptions are kept in a member.
    const auto onChange = [this](const auto &) { reload(); };
    _subscriptions.push_back(c.listen<bool>(foldersBrowseEnabledProvider, onChange));
    _subscriptions.push_back(c.listen<bool>(musicDownloadSearchEnabledProvider, onChange));
    _subscriptions.push_back(c.listen<bool>(audiobookModeAvailableProvider, onChange));
    _subscriptions.push_back(c.listen<PlayerMode>(effectivePlayerModeProvider, onChange));
    _subscriptions.push_back(c.listen<bool>(compactModeEnabledProvider, onChange));
    _subscriptions.push_back(c.listen<bool>(compactUiEnabledProvider, onChange));
    _subscriptions.push_back(c.listen<bool>(glassNavigationEnabledProvider, onChange));
    _subscriptions.push_back(c.listen<AuthController>(authControllerProvider, onChange));
    // Fills the members once, so that the first QML read does not see the false defaults.
    reload();
    // A new language alters no member, so reload() would stay silent; changed is emitted directly
    // to have labels fetched again.
    connect(AppLocalizations::notifier(), &ActiveLocaleNotifier::activeChanged, this, &NavigationState::changed);
}

// Compares all values first, then assigns them all, and emits last, so a slot sees a consistent
// set and one call gives at most one signal. A new switch needs a listen, a read, a comparison and
// an assignment; without the comparison, a change of it alone is dropped.
void NavigationState::reload() {
    ProviderContainer &c = ProviderContainer::instance();
    const bool folders = *c.read(foldersBrowseEnabledProvider);
    const bool downloads = *c.read(musicDownloadSearchEnabledProvider);
    const bool available = *c.read(audiobookModeAvailableProvider);
    const bool audiobook = *c.read(effectivePlayerModeProvider) == PlayerMode::audiobook;
    const bool compactMode = *c.read(compactModeEnabledProvider);
    const bool compactUi = *c.read(compactUiEnabledProvider);
    const bool glass = *c.read(glassNavigationEnabledProvider);
    const bool admin = canAccessManagement(currentSessionRole(c));
    if (folders == _folders && downloads == _downloads && available == _audiobookAvailable &&
        audiobook == _audiobookMode && compactMode == _compactMode && compactUi == _compactUi &&
        glass == _glassNavigation && admin == _admin)
        return;
    _folders = folders;
    _downloads = downloads;
    _audiobookAvailable = available;
    _audiobookMode = audiobook;
    _compactMode = compactMode;
    _compactUi = compactUi;
    _glassNavigation = glass;
    _admin = admin;
    Q_EMIT changed();
}

// Declared CONSTANT in the property, so it must not depend on the switches. The names have to
// match the enumerators.
QStringList NavigationState::allDestinations() const {
    return {QStringLiteral("tracks"), QStringLiteral("discover"), QStringLiteral("report"), QStringLiteral("folders"),
            QStringLiteral("plugins")};
}

// Positions shift with the switches: with folders off and downloads on, plugins is at index 3 here
// but at 4 in allDestinations().
QStringList NavigationState::visibleDestinations() const {
    QStringList list{QStringLiteral("tracks"), QStringLiteral("discover"), QStringLiteral("report")};
    if (_folders) list << QStringLiteral("folders");
    if (_downloads) list << QStringLiteral("plugins");
    return list;
}

// An unknown destination gives an empty string instead of a lookup with a made-up key. A mode that
// is neither empty nor "audiobook" counts as music. For example, "tracks" with "audiobook" looks
// up navigation.audiobookDestination.tracks.
QString NavigationState::label(const QString &destination, const QString &mode) const {
    if (!destinationNamed(destination)) return {};
    const bool audiobook = mode.isEmpty() ? _audiobookMode : mode == QLatin1String("audiobook");
    const QString key = (audiobook ? QStringLiteral("navigation.audiobookDestination.")
                                   : QStringLiteral("navigation.destination.")) +
                        destination;
    return AppLocalizations::of().text(key);
}

// Does not check the name: an unknown destination comes back unchanged.
QString NavigationState::iconName(const QString &destination, const QString &mode) const {
    const bool audiobook = mode.isEmpty() ? _audiobookMode : mode == QLatin1String("audiobook");
    if (audiobook && destination == QLatin1String("tracks")) return QStringLiteral("bookshelf");
    return destination;
}

QString NavigationState::routeOf(const QString &destination) const {
    const auto d = destinationNamed(destination);
    return d ? routePathOf(*d) : QString();
}

QString NavigationState::primaryDestinationFor(const QString &path) const {
    // The namespace is needed: inside the class the plain name finds this method, which hides the
    // free function.
    const auto d = moravine::primaryDestinationFor(path, _folders, _downloads);
    return d ? destinationName(*d) : QString();
}

// Unlike label() and iconName(), an empty mode means music here, not the effective mode.
QString NavigationState::primaryPageFor(const QString &destination, const QString &mode) const {
    const bool audiobook = mode == QLatin1String("audiobook");
    const auto d = destinationNamed(destination);
    if (!d) return {};
    switch (*d) {
    case PlayerNavigationDestination::tracks:
        return audiobook ? QStringLiteral("AudiobookShelfPageV2") : QStringLiteral("TracksPage");
    case PlayerNavigationDestination::discover:
        return audiobook ? QStringLiteral("AudiobookContinuePageV2") : QStringLiteral("DiscoverPage");
    case PlayerNavigationDestination::report:
        return audiobook ? QStringLiteral("AudiobookReportPageV2") : QStringLiteral("ListeningReportPage");
    case PlayerNavigationDestination::folders:
        return audiobook ? QStringLiteral("AudiobookFoldersPageV2") : QStringLiteral("FoldersPage");
    case PlayerNavigationDestination::plugins:
        return audiobook ? QStringLiteral("AudiobookPluginsPageV2") : QStringLiteral("PluginCenterPage");
    }
    // Reached only for a value outside the listed cases. The switch has no default, so compilers
    // can warn when a new enumerator is not handled.
    return {};
}

// Without the namespace this and the next two methods would call themselves without end.
bool NavigationState::shouldShowDetailPlayerBar(const QString &path) const { return moravine::shouldShowDetailPlayerBar(path); }

QString NavigationState::detailPlayerBarView(const QString &path) const { return moravine::detailPlayerBarViewFor(path); }

bool NavigationState::isPlayerRoute(const QString &path) const { return moravine::isPlayerRoute(path); }

// An empty location makes runToggle stop after the toggle. The returned task is dropped: QCoro
// tasks start at once and run on without it.
void NavigationState::togglePlayerMode() { runToggle(&ProviderContainer::instance(), QString(), nullptr); }

// A null owner means no lifetime check, so the location is then opened in any case.
void NavigationState::togglePlayerModeThenGo(const QString &location, QObject *owner) {
    runToggle(&ProviderContainer::instance(), location, owner);
}

void NavigationState::enablePluginCentreThenPush(const QString &location, QObject *owner) {
    runEnablePluginCentre(&ProviderContainer::instance(), location, owner);
}

void NavigationState::releasePrimaryPageFocus(QQuickItem *item) const {
    if (!item || !item->window()) return;
    // Only focus inside the shell: the views around it (the router view,
    // which goes back on Escape) keep theirs.
    QQuickItem *focused = item->window()->activeFocusItem();
    // isAncestorOf() is false for the item itself, so focus held by `item` directly stays.
    if (focused && item->isAncestorOf(focused)) focused->setFocus(false);
}

// The search ends at the first scope found: if that one is inactive the result is null, even when
// an active scope lies further up. A null item also gives null.
QQuickItem *NavigationState::desktopScopeOf(QQuickItem *item) const {
    for (QQuickItem *i = item; i; i = i->parentItem()) {
        if (i->objectName() == QLatin1String("player-desktop-navigation-scope"))
            return i->property("active").toBool() ? i : nullptr;
    }
    return nullptr;
}

}  // namespace moravine
