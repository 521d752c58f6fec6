/*
 * Maps QML component names to URLs by walking a folder tree once and answering lookups from the
 * resulting hash. The shared registry is built on a thread of its own behind a shared future:
 * startScan() triggers it without waiting, while instance() blocks until the result is there. The
 * hash is filled in the constructor and only read afterwards, so lookups take no lock.
 */
#include "core/routing/route_page_registry.h"

#include "core/diagnostics/diag_log.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

#include <future>
#include <memory>

namespace moravine {

namespace {
// The scan of the module's resources, started once (the resource tree is
// read-only and safe to walk from any thread).
const std::shared_future<std::shared_ptr<const RoutePageRegistry>> &routePageModuleScan() {
    static const auto scan = std::async(std::launch::async, [] {
                                 return std::make_shared<const RoutePageRegistry>(QStringLiteral(":/qt/qml/Moravine"));
                             }).share();
    return scan;
}
}  // namespace

const RoutePageRegistry &RoutePageRegistry::instance() { return *routePageModuleScan().get(); }

void RoutePageRegistry::startScan() { (void)routePageModuleScan(); }

RoutePageRegistry::RoutePageRegistry(const QString &root) {
    QDirIterator it(root, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString name = QFileInfo(file).completeBaseName();
        // The first file found under a name wins; a same-named file in another folder is skipped.
        if (_pages.contains(name)) continue;
        // Resource paths come as ":/qt/..."; putting "qrc" in front gives "qrc:/qt/...", the URL
        // form that the QML engine loads.
        _pages.insert(name, file.startsWith(QLatin1Char(':')) ? QUrl(QStringLiteral("qrc") + file)
                                                               : QUrl::fromLocalFile(file));
    }
}

QUrl RoutePageRegistry::urlOf(const QString &page) const { return _pages.value(page); }

void RoutePageRegistry::reportUnbound(const QString &page) {
    static QSet<QString> reported;
    if (page.isEmpty() || reported.contains(page)) return;
    reported.insert(page);
    DiagLog::warn(QStringLiteral("router"), QStringLiteral("page_unbound"), {{QStringLiteral("page"), page}});
}

}  // namespace moravine
