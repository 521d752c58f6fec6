/*
 * Runs the update dialog from start to finish: it creates the model, starts it, waits for the
 * dialog's closing text and shows that text as a notice when there is one. The model belongs to
 * the coroutine and is released before the notice appears.
 */
#include "features/updates/application/update_check.h"
#include "features/updates/presentation/update_dialog_model.h"

#include "core/widgets/qml_dialog_runner.h"

#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>

#include <memory>

namespace moravine {

namespace {
const QString kDialog = QStringLiteral("qrc:/qt/qml/Moravine/features/updates/presentation/UpdateDialog.qml");
const QString kNotice = QStringLiteral("qrc:/qt/qml/Moravine/features/updates/presentation/UpdateNotice.qml");
}  // namespace

QCoro::Task<void> showUpdateDialog(QQuickItem *context, std::optional<UpdateCheckResult> prefetched) {
    QPointer<QQuickItem> host = context;
    if (!host || !host->window()) co_return;
    // Deleted when the dialog has closed; that cancels a running download.
    std::unique_ptr<UpdateDialogModel, void (*)(UpdateDialogModel *)> model(
        new UpdateDialogModel(defaultUpdateDialogDependencies()), [](UpdateDialogModel *m) { m->deleteLater(); });
    // The model has no parent and the unique_ptr owns it, so the QML engine must not
    // garbage-collect it.
    QQmlEngine::setObjectOwnership(model.get(), QQmlEngine::CppOwnership);
    model->start(std::move(prefetched));

    auto run = runQmlDialog(host, kDialog, {{QStringLiteral("model"), QVariant::fromValue<QObject *>(model.get())}});
    const QString message = co_await std::move(run);
    model.reset();
    // The host item may have been destroyed while the dialog was open, so it is tested again.
    if (message.isEmpty() || !host) co_return;
    // Shown for a few seconds after the dialog; nobody waits for it.
    runQmlDialog(host, kNotice, {{QStringLiteral("text"), message}});
}

}  // namespace moravine
