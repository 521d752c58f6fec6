// The folder chooser of the desktop portal (FileChooser.OpenFile with
// "directory" set).

#include "features/offline/application/offline_providers.h"

#include "core/desktop/portal_file_chooser.h"

#include <QUrl>
#include <QVariantMap>

namespace moravine {

// Suspends until the portal replies; every way of ending without a local folder gives nullopt.
QCoro::Task<std::optional<QString>> DialogOfflineDownloadDirectoryPicker::selectDirectory(
    std::optional<QString> initialDirectory) {
    QVariantMap options{
        {QStringLiteral("accept_label"), QStringLiteral("Select")},
        {QStringLiteral("directory"), true},
        {QStringLiteral("multiple"), false},
    };
    if (initialDirectory) setPortalCurrentFolder(options, *initialDirectory);
    auto ask = askPortalFileChooser(QStringLiteral("OpenFile"), QStringLiteral("Select"), std::move(options),
                                    QStringLiteral("folder chooser"));
    const PortalChooserReply reply = co_await std::move(ask);
    if (reply.code != 0) co_return std::nullopt;  // cancelled or ended without an answer
    const QStringList uris = reply.results.value(QStringLiteral("uris")).toStringList();
    // A missing "uris" key also ends here, as an invalid QVariant converts to an empty list.
    if (uris.isEmpty()) co_return std::nullopt;
    const QUrl chosen(uris.first());
    // For other schemes toLocalFile() gives an empty string, which would pass for a chosen path.
    if (!chosen.isLocalFile()) co_return std::nullopt;
    co_return chosen.toLocalFile();
}

}  // namespace moravine
