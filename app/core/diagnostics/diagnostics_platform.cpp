/*
 * Writes the recent log to a text file, at a place picked in a save dialog or, when that dialog
 * fails, in a default folder. An export composes and redacts its text first, then waits for the
 * dialog, then makes the folder and writes. Cancelling ends in a normal result, while a folder or
 * file that cannot be made ends in an exception. The dialog sits in one process-wide slot, and a
 * replacement counts from the next export on.
 */
#include "core/diagnostics/diagnostics_platform.h"

#include "core/diagnostics/redaction.h"

#include "core/diagnostics/diag_log.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSysInfo>

#include <stdexcept>

namespace moravine {

namespace {

// Built on first use, and returned by reference so that setSaveFileDialog can assign to it.
std::shared_ptr<SaveFileDialog> &dialogSlot() {
    static std::shared_ptr<SaveFileDialog> dialog = std::make_shared<PortalSaveFileDialog>();
    return dialog;
}

[[noreturn]] void fail(const QString &what) { throw std::runtime_error(what.toStdString()); }

// mkpath also creates missing parents. A plain file that already has this name is no folder, so it
// ends in the exception.
void makeFolder(const QString &folder) {
    if (QFileInfo(folder).isDir()) return;
    if (!QDir().mkpath(folder)) fail(QStringLiteral("Could not create the folder %1").arg(folder));
}

QString fileText(const QString &logText) {
    QString text;
    text += QStringLiteral("Moravine diagnostics\n");
    text += QStringLiteral("generated: ") + DiagLog::formatTimestamp(std::chrono::system_clock::now()) + QLatin1Char('\n');
    text += QStringLiteral("platform: ") + QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::prettyProductName()
            + QLatin1Char('\n');
    text += QStringLiteral("target: Linux\n");
    text += QStringLiteral("Qt: ") + QString::fromLatin1(qVersion()) + QLatin1Char('\n');
    text += QStringLiteral("--- application diagnostics ---\n");
    text += (logText.isEmpty() ? QStringLiteral("(empty)") : logText) + QLatin1Char('\n');
    return text;
}

// QSaveFile writes to a temporary file and puts it at the path only on commit, so a failed export
// leaves an older file there as it was.
DiagnosticExportResult writeTo(const QString &path, const QString &logText) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) fail(QStringLiteral("Could not write %1: %2").arg(path, file.errorString()));
    file.write(fileText(logText).toUtf8());
    // commit also fails after an earlier write error, which is why the result of write is not
    // checked above.
    if (!file.commit()) fail(QStringLiteral("Could not write %1: %2").arg(path, file.errorString()));
    // Measured after commit, because the new content is not at the path before. The event below is
    // logged too late to be in this file.
    const qint64 bytes = QFileInfo(path).size();
    DiagLog::diagnostic(QStringLiteral("diagnostics"), QStringLiteral("local_export_written"),
                        {{QStringLiteral("path"), path}, {QStringLiteral("bytes"), bytes}});
    // hasContent follows the log text, not the file, which has its header lines and "(empty)" even
    // without any log.
    return DiagnosticExportResult{path, !logText.isEmpty(), false, false};
}

}  // namespace

QString DiagnosticsPlatform::composeDiagnostics() {
    const QString current = DiagLog::exportText();
    const QString previous = DiagLog::previousSessionText();
    if (previous.isEmpty()) return current;
    QString text = QStringLiteral("--- previous session (ended unexpectedly or not) ---\n");
    if (DiagLog::previousSessionTruncated())
        text += QStringLiteral("previous session log was truncated; oldest entries dropped\n");
    return text + previous + QStringLiteral("\n--- current session ---\n") + current;
}

QString DiagnosticsPlatform::defaultDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Moravine");
}

QString DiagnosticsPlatform::suggestedFileName() {
    QString time = DiagLog::formatTimestamp(std::chrono::system_clock::now());
    // 2025-03-01T08:15:30.123Z becomes 2025-03-01T08-15-30-123Z.
    time.replace(QLatin1Char(':'), QLatin1Char('-')).replace(QLatin1Char('.'), QLatin1Char('-'));
    return QStringLiteral("moravine-diagnostic-") + time + QStringLiteral(".log");
}

void DiagnosticsPlatform::setSaveFileDialog(std::shared_ptr<SaveFileDialog> dialog) {
    dialogSlot() = std::move(dialog);
}

QCoro::Task<DiagnosticExportResult> DiagnosticsPlatform::exportRecentLog() {
    // Lines are redacted when they are logged; header dumps with a cookie or
    // an fnOS token and percent-encoded access tokens, which that leaves, are
    // taken out here, so that they never leave the device in a file.
    const QString logText = redactCredentialHeaders(composeDiagnostics());
    // Text and name are fixed before the wait: what is logged while the dialog is open is not
    // exported, and the "generated" time in the file can be later than the one in its name.
    const QString folder = defaultDirectory();
    const QString name = suggestedFileName();

    // Kept alive for the whole wait, even if the slot is replaced meanwhile.
    const std::shared_ptr<SaveFileDialog> dialog = dialogSlot();
    SaveFileRequest request;
    request.filterLabel = QStringLiteral("Log file");
    request.extensions = {QStringLiteral("log"), QStringLiteral("txt")};
    request.suggestedName = name;
    request.initialDirectory = folder;

    std::optional<QString> location;
    std::optional<QString> dialogFailure;
    try {
        auto chooseSaveLocation = dialog->chooseSaveLocation(request);
        location = co_await std::move(chooseSaveLocation);
    } catch (const std::exception &e) {
        dialogFailure = QString::fromUtf8(e.what());
    }

    // Tested before the location, which is empty in this case too: the other way round, a dialog
    // that failed would pass for one the user cancelled.
    if (dialogFailure) {
        DiagLog::warn(QStringLiteral("diagnostics"), QStringLiteral("save_dialog_unavailable"),
                      {{QStringLiteral("fallback"), QStringLiteral("default_directory")}}, *dialogFailure);
        makeFolder(folder);
        DiagnosticExportResult result = writeTo(folder + QLatin1Char('/') + name, logText);
        result.usedFallback = true;
        co_return result;
    }
    if (!location) {
        DiagLog::diagnostic(QStringLiteral("diagnostics"), QStringLiteral("export_cancelled_by_user"));
        co_return DiagnosticExportResult{QString(), false, true, false};
    }
    // QSaveFile does not create folders, so the parent of the chosen path has to exist first.
    makeFolder(QFileInfo(*location).absolutePath());
    co_return writeTo(*location, logText);
}

QCoro::Task<void> installDiagnosticLogSink() { co_return; }

}  // namespace moravine
