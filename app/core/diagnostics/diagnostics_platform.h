#pragma once
// Export of the recent diagnostic log to a file the user chooses, and the
// start-up hook for the optional log sink.

#include "core/diagnostics/save_file_dialog.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace moravine {

struct DiagnosticExportResult {
    QString path;               // the written file; empty when cancelled
    bool hasContent = false;    // the log text was not empty
    bool cancelled = false;     // the user dismissed the dialog; nothing written
    bool usedFallback = false;  // no dialog could be shown; written to defaultDirectory()
};

class DiagnosticsPlatform {
public:
    // Asks for a location with the save dialog and writes the export file
    // there; cancelling is a normal result; when no dialog can be shown the
    // file goes to defaultDirectory(). A failure to create the folder or to
    // write the file is thrown (std::runtime_error).
    static QCoro::Task<DiagnosticExportResult> exportRecentLog();

    // The log text of the export: the ring, preceded by the sink's previous
    // session when there is one.
    static QString composeDiagnostics();
    // <documents>/Moravine
    static QString defaultDirectory();
    // moravine-diagnostic-<UTC time with ":" and "." as "-">.log
    static QString suggestedFileName();

    // The dialog used by exportRecentLog (the desktop portal by default).
    static void setSaveFileDialog(std::shared_ptr<SaveFileDialog> dialog);
};

// Start-up hook awaited before the root view starts. This build keeps no
// on-disk log, so it installs nothing and completes at once.
QCoro::Task<void> installDiagnosticLogSink();

}  // namespace moravine
