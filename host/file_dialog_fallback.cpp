#include "file_dialog_fallback.h"

#include <QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QUrl>

namespace moravine {

QCoro::Task<PortalChooserReply> askQtFileDialog(QString method, QString title, QVariantMap options) {
    // Owned here and deleted on every way out; the dialog is application-modal.
    auto dialog = std::make_unique<QFileDialog>(nullptr, title);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setWindowModality(Qt::ApplicationModal);
    QString folder = QString::fromUtf8(options.value(QStringLiteral("current_folder")).toByteArray());
    folder.remove(QChar(u'\0'));
    dialog->setDirectory(folder.isEmpty() ? QDir::homePath() : folder);
    if (method == QLatin1String("SaveFile")) {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        const QString name = options.value(QStringLiteral("current_name")).toString();
        if (!name.isEmpty()) dialog->selectFile(name);
    } else if (options.value(QStringLiteral("directory")).toBool()) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        dialog->setFileMode(options.value(QStringLiteral("multiple")).toBool() ? QFileDialog::ExistingFiles
                                                                               : QFileDialog::ExistingFile);
    }
    QFileDialog *shown = dialog.get();
    auto finished = qCoro(shown, &QFileDialog::finished);
    shown->open();
    const int result = co_await std::move(finished);
    PortalChooserReply reply;
    reply.code = result == QDialog::Accepted ? 0 : 1;
    QStringList uris;
    if (reply.code == 0)
        for (const QString &file : dialog->selectedFiles()) uris << QUrl::fromLocalFile(file).toString();
    reply.results.insert(QStringLiteral("uris"), uris);
    co_return reply;
}

void installFileDialogFallback() { setFileChooserFallback(&askQtFileDialog); }

}  // namespace moravine
