#pragma once
// Finds the QML component of a routed page by its name.
//
// Every page is a QML file named after its component ("LoginPage.qml")
// somewhere under the Moravine module's resources (":/qt/qml/Moravine/", any
// folder). The first lookup scans those resources once; a feature that adds
// its page file is found without any table to edit.

#include <QHash>
#include <QString>
#include <QUrl>

namespace moravine {

class RoutePageRegistry {
public:
    // The registry of the module's resources (scanned on first use).
    static const RoutePageRegistry &instance();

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
