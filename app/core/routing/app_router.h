#pragma once
// URL-based router: a route table with path parameters and route-level
// redirects, a top-level guard run before every navigation and on refresh,
// and a page stack (go replaces it, push adds to it, pop goes back).
// QML renders `current`; the table itself is data, so tests and the shell
// read the same thing.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrlQuery>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

namespace moravine {

struct RouteDefinition {
    QString path;                // "/albums/:albumName"
    QString page;                // QML component name shown for it
    bool inShell = true;         // inside the primary navigation shell
    QString parent;              // a child route's parent path (no parameters)
    // A route's own redirect, given the matched parameters; empty stays.
    std::function<QString(const QVariantMap &params)> redirect;
    // Parameters the route always gives its page (besides the path's).
    QVariantMap fixedParams = {};
};

// One matched location on the stack.
struct RouteMatch {
    Q_GADGET
    Q_PROPERTY(QString location MEMBER location)
    Q_PROPERTY(QString path MEMBER path)
    Q_PROPERTY(QString page MEMBER page)
    Q_PROPERTY(QString pattern MEMBER pattern)
    Q_PROPERTY(QVariantMap params MEMBER params)
    Q_PROPERTY(QVariantMap query MEMBER query)
    Q_PROPERTY(QVariant extra MEMBER extra)
    Q_PROPERTY(bool inShell MEMBER inShell)
    Q_PROPERTY(bool found MEMBER found)
    Q_PROPERTY(quint64 key MEMBER key)
public:
    QString location;   // path and query as navigated to
    QString path;       // decoded path without query
    QString page;       // empty when no route matched
    QString pattern;
    QVariantMap params;  // percent-decoded path parameters
    QVariantMap query;   // query parameters (last value wins)
    QVariant extra;      // the navigation's extra value
    bool inShell = false;
    bool found = false;
    // Identifies this entry while it stays on the stack (0 before it is
    // placed): views keep one page per key.
    quint64 key = 0;

    bool operator==(const RouteMatch &o) const {
        return location == o.location && page == o.page && extra == o.extra;
    }
};

class AppRouter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The router comes from routerProvider")
    Q_PROPERTY(RouteMatch current READ current NOTIFY currentChanged)
    Q_PROPERTY(QString location READ location NOTIFY currentChanged)
    Q_PROPERTY(bool canPop READ canPop NOTIFY currentChanged)
    Q_PROPERTY(int depth READ depth NOTIFY currentChanged)
public:
    // Given the matched location's path (no query): the location to go to
    // instead, or nullopt to stay.
    using Guard = std::function<std::optional<QString>(const QString &path)>;

    // Redirect chains longer than this are reported and stopped.
    static constexpr int kMaxRedirects = 16;

    explicit AppRouter(std::vector<RouteDefinition> routes, Guard guard = {},
                       QObject *parent = nullptr);

    const RouteMatch &current() const;
    QString location() const { return current().location; }
    bool canPop() const { return _stack.size() > 1; }
    int depth() const { return static_cast<int>(_stack.size()); }
    const std::vector<RouteMatch> &stack() const { return _stack; }
    const std::vector<RouteDefinition> &routes() const { return _routes; }

    // Matches a location against the table without navigating.
    RouteMatch match(const QString &location, const QVariant &extra = {}) const;

    // The location after the guard and route redirects have run.
    QString resolve(const QString &location) const;

    Q_INVOKABLE void go(const QString &location, const QVariant &extra = {});
    Q_INVOKABLE void push(const QString &location, const QVariant &extra = {});
    Q_INVOKABLE bool pop();
    // Runs the guard again for the current location (sign-in changes).
    Q_INVOKABLE void refresh();
    // For a location that matched no route: back one page when possible,
    // else to `fallback`.
    Q_INVOKABLE void leaveUnknownLocation(const QString &fallback = QStringLiteral("/discover"));

    // Percent-encodes one path segment (a URI component).
    static QString encodeComponent(const QString &value);

Q_SIGNALS:
    void currentChanged();
    // A redirect chain did not settle.
    void redirectLoop(const QString &location);

private:
    RouteMatch resolveMatch(const QString &location, const QVariant &extra) const;
    QString routeRedirect(const RouteMatch &m) const;
    // `go` shows a child route above its parent.
    std::vector<RouteMatch> stackFor(RouteMatch top) const;
    void setStack(std::vector<RouteMatch> stack);

    std::vector<RouteDefinition> _routes;
    Guard _guard;
    std::vector<RouteMatch> _stack;
    quint64 _nextKey = 1;
};

}  // namespace moravine

Q_DECLARE_METATYPE(moravine::RouteMatch)
