#pragma once
// Router: the QML face of routerProvider.
//
//   import Moravine
//   Router.go("/tracks")                 // replace the location
//   Router.push("/tracks/42/details", track)   // open above, back returns
//   Router.pop()
//   Router.location, Router.path, Router.current, Router.stack, Router.canPop,
//   Router.onPlayerRoute
//
// `current` and each element of `stack` are maps with the keys location,
// path, page, pattern, params, query, extra, inShell, found and key (a
// number that stays the same while the entry stays on the stack).
//
// Routed pages are created by RouterView through createPage(); each page
// receives, when it declares them, these properties before it completes:
//   property var routeParams     // percent-decoded path parameters, plus
//                                // the route's fixed ones ({kind: ...})
//   property var routeQuery      // the location's query parameters ({q: ...})
//   property var routeExtra      // the navigation's extra value, or undefined
//   property string routeLocation
// A page whose QML file does not exist yet is shown as the unbound page (its
// title over an empty area), logged once.

#include "core/routing/app_router.h"
#include "core/routing/app_routes.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QQmlComponent;

namespace moravine {

class RouterBridge : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Router)
    QML_SINGLETON
    Q_PROPERTY(moravine::AppRouter *router READ router CONSTANT)
    Q_PROPERTY(QString location READ location NOTIFY currentChanged)
    Q_PROPERTY(QString path READ path NOTIFY currentChanged)
    Q_PROPERTY(QVariantMap current READ current NOTIFY currentChanged)
    Q_PROPERTY(QVariantList stack READ stack NOTIFY currentChanged)
    Q_PROPERTY(bool canPop READ canPop NOTIFY currentChanged)
    // Whether the current location is one of the player pages (which back
    // closes to the library when nothing lies under them).
    Q_PROPERTY(bool onPlayerRoute READ onPlayerRoute NOTIFY currentChanged)

public:
    explicit RouterBridge(QObject *parent = nullptr);
    ~RouterBridge() override;

    AppRouter *router() const { return _router.get(); }
    QString location() const { return _router->location(); }
    QString path() const { return _router->current().path; }
    QVariantMap current() const { return toMap(_router->current()); }
    QVariantList stack() const;
    bool canPop() const { return _router->canPop(); }
    bool onPlayerRoute() const { return isPlayerRoute(path()); }

    static QVariantMap toMap(const RouteMatch &match);

    Q_INVOKABLE void go(const QString &location, const QVariant &extra = {}) { _router->go(location, extra); }
    Q_INVOKABLE void push(const QString &location, const QVariant &extra = {}) { _router->push(location, extra); }
    Q_INVOKABLE bool pop() { return _router->pop(); }
    Q_INVOKABLE void leaveUnknownLocation() { _router->leaveUnknownLocation(); }

    // The page a route shows now: "ManagementPage" becomes
    // "ManagementAccessDeniedPage" unless the signed-in role is "admin".
    Q_INVOKABLE QString pageFor(const QString &page) const;
    // The QML file of a page, or an empty URL while it is not built.
    Q_INVOKABLE QUrl pageUrl(const QString &page) const;
    // The QML file of a view component (not a page), or an empty URL while
    // it is not built; a missing one is logged once.
    Q_INVOKABLE QUrl viewUrl(const QString &view) const;
    // The page's title for the active language (for the unbound page).
    Q_INVOKABLE QString pageTitle(const QString &page) const;

    // Creates the page of a stack entry (a map as in `stack`) inside
    // `parent`; the caller destroys it with destroyPage().
    Q_INVOKABLE QQuickItem *createPage(const QVariantMap &entry, QQuickItem *parent);
    // Creates a page by name with the given route properties.
    Q_INVOKABLE QQuickItem *createNamedPage(const QString &page, const QVariantMap &properties, QQuickItem *parent);
    Q_INVOKABLE void destroyPage(QQuickItem *page);

Q_SIGNALS:
    void currentChanged();

private:
    QQmlComponent *componentFor(const QUrl &url, QObject *contextObject);

    std::shared_ptr<AppRouter> _router;
    QHash<QUrl, QQmlComponent *> _components;
};

}  // namespace moravine
