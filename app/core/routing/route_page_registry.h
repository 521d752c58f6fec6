#pragma once
// Finds the QML component of a routed page by its name.
//
// Every page is a QML file named after its component ("LoginPage.qml")
// somewhere under the Moravine module's resources (":/qt/qml/Moravine/", any
// folder). The resources are scanned once, on a thread of their own, from
// the first lookup or from startScan() on; a feature that adds its page file
// is found without any table to edit.

#include <QHash>
#include <QString>
#include <QUrl>

namespace moravine {

class RoutePageRegistry {
public:
    // The registry of the module's resources; waits for their scan, started
    // here if startScan() did not start it yet (some 300 files: a few
    // milliseconds).
    static const RoutePageRegistry &instance();
    // Starts the scan of the module's resources without waiting for it: the
    // start-up calls it as soon as the application exists, so that the first
    // page's lookup finds the registry made.
    static void startScan();

    // Scans `root` (a resource or file folder) and all its folders.
    explicit RoutePageRegistry(const QString &root);

    // The URL of "<page>.qml", or an empty URL when no such file exists.
    QUrl urlOf(const QString &page) const;
    bool contains(const QString &page) const { return _pages.contains(page); }

    // Logs once per page name that the page is not built yet.
    static void reportUnbound(const QString &page);

private:
    QHash<QString, QUrl> _pages;
};

}  // namespace moravine
