#pragma once
// What the QML engine may fetch by itself. Views show server and file text
// as plain text, and images through the artwork cache's image provider; the
// engine's own network access (an http(s) image or source a view names
// directly) is a last line: it reaches only the active server's addresses.
// Anything else (a host a title smuggled in as markup, a redirect elsewhere)
// fails at once without a byte sent.
//
//   installQmlNetworkAccess(engine, ProviderContainer::instance());
//
// The allowed origins follow the server configuration; they are kept
// behind a lock because the engine fetches images on its own threads.

#include <QStringList>
#include <QUrl>

class QQmlEngine;

namespace moravine {

class ProviderContainer;

class QmlNetworkAccess {
public:
    // The origins of these addresses become the only ones allowed (any
    // thread may ask; call from the UI thread).
    static void setAllowedServerUrls(const QStringList &serverUrls);
    // file:, qrc:, data: and the allowed origins' http(s) addresses.
    static bool isAllowed(const QUrl &url);
    // Requests refused since the process started (for tests and diagnostics).
    static int refusedCount();
};

// Sets the engine's network access manager factory and keeps the allowed
// origins following `container`'s server configuration while the engine
// lives.
void installQmlNetworkAccess(QQmlEngine &engine, ProviderContainer &container);

}  // namespace moravine
