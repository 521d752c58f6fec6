/*
 * Asks the desktop portal for a save location and sorts its reply: code 0 with a local file gives
 * a path, code 1 gives nothing, and other outcomes throw, so that a caller can tell a cancelled
 * dialog from a failed one.
 */
#include "core/diagnostics/save_file_dialog.h"

#include "core/desktop/portal_file_chooser.h"

#include <QUrl>
#include <QVariantMap>

#include <stdexcept>

namespace moravine {

namespace {

[[noreturn]] void saveFileDialogFail(const QString &why) {
    throw std::runtime_error(QStringLiteral("save dialog unavailable: %1").arg(why).toStdString());
}

}  // namespace

QCoro::Task<std::optional<QString>> PortalSaveFileDialog::chooseSaveLocation(SaveFileRequest request) {
    QVariantMap options{{QStringLiteral("current_name"), request.suggestedName}};
    setPortalFileFilter(options, request.filterLabel, request.extensions);
    setPortalCurrentFolder(options, request.initialDirectory);

    auto ask = askPortalFileChooser(QStringLiteral("SaveFile"), request.title, std::move(options),
                                    QStringLiteral("save dialog"));
    const PortalChooserReply reply = co_await std::move(ask);
    if (reply.code == 1) co_return std::nullopt;  // the user cancelled
    if (reply.code != 0) saveFileDialogFail(QStringLiteral("the file chooser ended without an answer"));
    // A missing "uris" entry converts to an empty list, so it is caught here before first() needs
    // an element.
    const QStringList uris = reply.results.value(QStringLiteral("uris")).toStringList();
    if (uris.isEmpty()) saveFileDialogFail(QStringLiteral("the file chooser returned no file"));
    const QUrl chosen(uris.first());
    if (!chosen.isLocalFile()) saveFileDialogFail(QStringLiteral("the chosen location is not a local file"));
    co_return chosen.toLocalFile();
}

}  // namespace moravine

