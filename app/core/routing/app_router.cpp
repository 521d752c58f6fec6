/*
 * Turns location strings into a stack of matched pages. Navigation goes through resolveMatch(),
 * which repeats guard, table match and route redirect until the location settles, and then hands a
 * complete new stack to setStack(). After construction, setStack() is the one place that replaces
 * the stack, gives out keys and emits currentChanged(). The constructor places the first entry and
 * setStack() ignores an empty stack, so current() can always read the last element.
 */
#include "core/routing/app_router.h"

#include "core/diagnostics/diag_log.h"

#include <QUrl>

namespace moravine {

namespace {

QStringList segmentsOf(const QString &path) {
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// Splits "path?query" and normalises the path: leading slash, no trailing one.
std::pair<QString, QString> splitLocation(const QString &location) {
    // Fragments are dropped from both halves: "albums/?q=1#top" gives "/albums" and "q=1". An
    // empty location becomes "/".
    const qsizetype q = location.indexOf(QLatin1Char('?'));
    QString path = q < 0 ? location : location.left(q);
    QString query = q < 0 ? QString() : location.mid(q + 1);
    if (const qsizetype h = query.indexOf(QLatin1Char('#')); h >= 0) query.truncate(h);
    if (const qsizetype h = path.indexOf(QLatin1Char('#')); h >= 0) path.truncate(h);
    if (!path.startsWith(QLatin1Char('/'))) path.prepend(QLatin1Char('/'));
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    return {path, query};
}

}  // namespace

AppRouter::AppRouter(std::vector<RouteDefinition> routes, Guard guard, QObject *parent)
    : QObject(parent), _routes(std::move(routes)), _guard(std::move(guard)) {
    // The default location "/" is guarded like any other.
    _stack.push_back(resolveMatch(QStringLiteral("/"), {}));
    _stack.back().key = _nextKey++;
}

const RouteMatch &AppRouter::current() const { return _stack.back(); }

QString AppRouter::encodeComponent(const QString &value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

RouteMatch AppRouter::match(const QString &location, const QVariant &extra) const {
    const auto [rawPath, rawQuery] = splitLocation(location);
    RouteMatch m;
    m.location = rawQuery.isEmpty() ? rawPath : rawPath + QLatin1Char('?') + rawQuery;
    m.path = rawPath;
    m.extra = extra;
    const QUrlQuery query(rawQuery);
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) m.query.insert(key, value);

    // The path is split before its segments are decoded, so an encoded slash stays inside one
    // parameter: "/albums/AC%2FDC" has two segments and yields "AC/DC". The first route in table
    // order that fits wins.
    const QStringList segments = segmentsOf(rawPath);
    for (const RouteDefinition &route : _routes) {
        const QStringList pattern = segmentsOf(route.path);
        if (pattern.size() != segments.size()) continue;
        QVariantMap params;
        bool ok = true;
        for (qsizetype i = 0; i < pattern.size() && ok; ++i) {
            if (pattern[i].startsWith(QLatin1Char(':'))) {
                const QString value = QUrl::fromPercentEncoding(segments[i].toUtf8());
                if (value.isEmpty()) ok = false;
                params.insert(pattern[i].mid(1), value);
            } else {
                ok = QUrl::fromPercentEncoding(segments[i].toUtf8()) == pattern[i];
            }
        }
        if (!ok) continue;
        m.page = route.page;
        m.pattern = route.path;
        // Inserted after the path's parameters, so a fixed value replaces a path parameter of the
        // same name.
        for (auto it = route.fixedParams.begin(); it != route.fixedParams.end(); ++it)
            params.insert(it.key(), it.value());
        m.params = params;
        m.inShell = route.inShell;
        m.found = true;
        return m;
    }
    return m;
}

RouteMatch AppRouter::resolveMatch(const QString &location, const QVariant &extra) const {
    QString next = location;
    for (int hop = 0; hop < kMaxRedirects; ++hop) {
        const auto [path, query] = splitLocation(next);
        if (_guard) {
            // The guard sees the path without its query. An answer equal to that path counts as
            // staying, which keeps the query and ends the loop.
            if (auto redirect = _guard(path); redirect && *redirect != path) {
                next = *redirect;
                continue;
            }
        }
        RouteMatch m = match(next, extra);
        // A route's target goes back to the top of the loop, so the guard also checks where a
        // redirect leads.
        if (const QString target = routeRedirect(m); !target.isEmpty()) {
            next = target;
            continue;
        }
        return m;
    }
    DiagLog::warn(QStringLiteral("router"), QStringLiteral("redirect_loop"), {{QStringLiteral("location"), next}});
    Q_EMIT const_cast<AppRouter *>(this)->redirectLoop(next);
    RouteMatch m = match(next, extra);
    return m;
}

QString AppRouter::routeRedirect(const RouteMatch &m) const {
    if (!m.found) return {};
    for (const RouteDefinition &route : _routes) {
        if (route.path != m.pattern) continue;
        if (!route.redirect) return {};
        const QString target = route.redirect(m.params);
        // A redirect to the location already matched is treated as no redirect; otherwise it would
        // use up every hop.
        return target == m.location ? QString() : target;
    }
    return {};
}

std::vector<RouteMatch> AppRouter::stackFor(RouteMatch top) const {
    std::vector<RouteMatch> stack;
    for (const RouteDefinition &route : _routes) {
        if (route.path != top.pattern || route.parent.isEmpty()) continue;
        // The parent is resolved like any navigation and is left out when it lands on nothing or
        // on the other side of the shell. With "/albums" as parent, go("/albums/Blue") gives two
        // entries, so pop() has somewhere to go.
        RouteMatch parent = resolveMatch(route.parent, {});
        if (parent.found && parent.inShell == top.inShell) stack.push_back(std::move(parent));
        break;
    }
    stack.push_back(std::move(top));
    return stack;
}

QString AppRouter::resolve(const QString &location) const { return resolveMatch(location, {}).location; }

void AppRouter::setStack(std::vector<RouteMatch> stack) {
    if (stack.empty()) return;
    // Entries that stay where they were (same location and page, everything
    // below them unchanged) keep their key; the others get new ones.
    bool samePrefix = true;
    for (size_t i = 0; i < stack.size(); ++i) {
        // Once one position differs, everything above it gets a new key. With keys A=1, B=2 and
        // the next key 3, a new stack A, C, B gets 1, 3, 4.
        samePrefix = samePrefix && i < _stack.size() && stack[i] == _stack[i];
        stack[i].key = samePrefix ? _stack[i].key : _nextKey++;
    }
    // Compared before the move below, while _stack still holds the old entries.
    const bool changed = stack.size() != _stack.size() || !(stack.back() == _stack.back());
    _stack = std::move(stack);
    if (changed) Q_EMIT currentChanged();
}

void AppRouter::go(const QString &location, const QVariant &extra) {
    setStack(stackFor(resolveMatch(location, extra)));
}

void AppRouter::push(const QString &location, const QVariant &extra) {
    auto stack = _stack;
    RouteMatch m = resolveMatch(location, extra);
    // A guard redirect out of the shell (signed out) replaces the stack; an
    // unknown location is pushed, so that leaving it can go back.
    if (m.found && !m.inShell) stack.clear();
    stack.push_back(std::move(m));
    setStack(std::move(stack));
}

bool AppRouter::pop() {
    if (_stack.size() <= 1) return false;
    auto stack = _stack;
    stack.pop_back();
    // The page uncovered is guarded again.
    const RouteMatch &top = stack.back();
    RouteMatch again = resolveMatch(top.location, top.extra);
    // An unchanged location keeps the remaining entries and their keys. If the guard now sends it
    // elsewhere, the rest of the stack is dropped and rebuilt as go() would.
    if (again.location != top.location) {
        setStack(stackFor(std::move(again)));
    } else {
        setStack(std::move(stack));
    }
    return true;
}

void AppRouter::refresh() {
    const RouteMatch &top = current();
    RouteMatch again = resolveMatch(top.location, top.extra);
    // Only the top entry is checked here; the ones below are checked when pop() uncovers them.
    if (again.location == top.location) return;
    setStack(stackFor(std::move(again)));
}

}  // namespace moravine

namespace moravine {

void AppRouter::leaveUnknownLocation(const QString &fallback) {
    // Does nothing on a matched page. A pushed unknown location has the earlier page below it,
    // while one reached by go() stands alone and needs the fallback.
    if (current().found) return;
    if (canPop()) {
        pop();
    } else {
        go(fallback);
    }
}

}  // namespace moravine
