#pragma once
// Reads the app's HTTP API clients (every source under app/ that builds an
// HttpRequest: *_api.cpp, *_client.cpp, repositories, transports, the odd
// controller; the HTTP layer itself in app/core/network aside) and
// works out which method and path each request they build goes to, so that a
// test can check the demo server answers every one of them without keeping a
// second list of routes.
//
// The clients build paths from string literals, file constants, members with
// default values in their headers, small one-line helpers ("return A + B;"),
// local variables and parameters passed on by callers in the same file. The
// scan follows all of those; a part it cannot follow (an id, an encoded
// segment, a number) stands for one path segment and becomes
// ClientRouteScan::placeholder. A request whose path cannot be traced back to
// a literal starting with '/' is reported in `unresolved`, so a new way of
// building paths makes the test fail rather than go unchecked.

#include <QList>
#include <QString>
#include <QStringList>

namespace moravine::test {

struct ClientRoute {
    QString method;  // "GET", "POST", ...
    QString path;    // with placeholder for each segment the scan could not follow
    QString site;    // "app/.../x_api.cpp:123"
};

struct UnresolvedRequest {
    QString site;        // "app/.../x.cpp:123"
    QString file;        // "app/.../x.cpp"
    QString expression;  // the path expression as written, on one line
};

struct ClientRouteScan {
    static constexpr QChar placeholder = u'\x1';

    QList<ClientRoute> routes;
    QList<UnresolvedRequest> unresolved;
    QStringList files;       // the client sources read, relative to the source root

    // Scans the clients under sourceRoot/app. Files named in `skipped` (paths
    // relative to the source root) are not read.
    static ClientRouteScan run(const QString &sourceRoot, const QStringList &skipped = {});
};

}  // namespace moravine::test
