#pragma once
// Navigation: what the navigation shell, its bars and its rail read, for QML.
//
//   import Moravine
//   Navigation.visibleDestinations     // ["tracks", "discover", "report", ...]
//   Navigation.label("tracks")         // by the effective player mode
//   Navigation.primaryDestinationFor(Router.path)   // "" for none
//
// Destinations are named by their value names: tracks, discover, report,
// folders, plugins. Each property follows its provider; QML hears of a
// change only when the value differs.

#include "core/providers/provider_container.h"

#include <QObject>
#include <QQuickItem>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace moravine {

class NavigationState : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Navigation)
    QML_SINGLETON
    Q_PROPERTY(bool foldersBrowseEnabled READ foldersBrowseEnabled NOTIFY changed)
    Q_PROPERTY(bool musicDownloadSearchEnabled READ musicDownloadSearchEnabled NOTIFY changed)
    Q_PROPERTY(bool audiobookModeAvailable READ audiobookModeAvailable NOTIFY changed)
    // "music" or "audiobook": the effective player mode.
    Q_PROPERTY(QString playerMode READ playerMode NOTIFY changed)
    Q_PROPERTY(bool compactMode READ compactMode NOTIFY changed)
    Q_PROPERTY(bool compactUi READ compactUi NOTIFY changed)
    Q_PROPERTY(bool glassNavigation READ glassNavigation NOTIFY changed)
    // The signed-in session's role is exactly "admin".
    Q_PROPERTY(bool isAdmin READ isAdmin NOTIFY changed)
    Q_PROPERTY(QStringList visibleDestinations READ visibleDestinations NOTIFY changed)
    // The five destinations in their order.
    Q_PROPERTY(QStringList allDestinations READ allDestinations CONSTANT)

public:
    explicit NavigationState(QObject *parent = nullptr);

    bool foldersBrowseEnabled() const { return _folders; }
    bool musicDownloadSearchEnabled() const { return _downloads; }
    bool audiobookModeAvailable() const { return _audiobookAvailable; }
    QString playerMode() const { return _audiobookMode ? QStringLiteral("audiobook") : QStringLiteral("music"); }
    bool compactMode() const { return _compactMode; }
    bool compactUi() const { return _compactUi; }
    bool glassNavigation() const { return _glassNavigation; }
    bool isAdmin() const { return _admin; }
    QStringList visibleDestinations() const;
    QStringList allDestinations() const;

    // The label of a destination for a mode ("music" or "audiobook"; the
    // effective mode when empty).
    Q_INVOKABLE QString label(const QString &destination, const QString &mode = {}) const;
    // The icon of a destination in the mode (the current one when empty):
    // its own name, but the bookshelf for the first one in audiobook mode.
    Q_INVOKABLE QString iconName(const QString &destination, const QString &mode = {}) const;
    Q_INVOKABLE QString routeOf(const QString &destination) const;
    // The primary destination of a path under the current switches, or "".
    Q_INVOKABLE QString primaryDestinationFor(const QString &path) const;
    // The page component of a destination in a mode.
    Q_INVOKABLE QString primaryPageFor(const QString &destination, const QString &mode) const;
    Q_INVOKABLE bool shouldShowDetailPlayerBar(const QString &path) const;
    Q_INVOKABLE QString detailPlayerBarView(const QString &path) const;
    Q_INVOKABLE bool isPlayerRoute(const QString &path) const;
    // Switches music and audiobook mode when audiobooks are available.
    Q_INVOKABLE void togglePlayerMode();
    // The same, then (once done) goes to `location` unless `owner` is gone.
    Q_INVOKABLE void togglePlayerModeThenGo(const QString &location, QObject *owner);
    // Turns the plug-in centre on, then (once saved) pushes `location`
    // unless `owner` is gone.
    Q_INVOKABLE void enablePluginCentreThenPush(const QString &location, QObject *owner);
    // Takes the keyboard focus from whatever holds it inside `item`.
    Q_INVOKABLE void releasePrimaryPageFocus(QQuickItem *item) const;
    // The nearest PlayerDesktopNavigationScope at or above `item` whose
    // desktop frame is in use, or null.
    Q_INVOKABLE QQuickItem *desktopScopeOf(QQuickItem *item) const;

Q_SIGNALS:
    void changed();

private:
    void reload();

    bool _folders = false;
    bool _downloads = false;
    bool _audiobookAvailable = false;
    bool _audiobookMode = false;
    bool _compactMode = false;
    bool _compactUi = false;
    bool _glassNavigation = false;
    bool _admin = false;
    std::vector<ProviderSubscription> _subscriptions;
};

}  // namespace moravine
