#pragma once
// The platform's save-file dialog, asked for one location. The desktop form
// goes through the XDG desktop portal's file chooser on the session bus.

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace moravine {

struct SaveFileRequest {
    QString title;
    // One file-type filter: its label and extensions without dots ("log").
    QString filterLabel;
    QStringList extensions;
    QString suggestedName;
    QString initialDirectory;
};

class SaveFileDialog {
public:
    virtual ~SaveFileDialog() = default;
    // The chosen file's path, or nothing when the user cancelled. Throws
    // (std::runtime_error) when no dialog can be shown.
    virtual QCoro::Task<std::optional<QString>> chooseSaveLocation(SaveFileRequest request) = 0;
};

// org.freedesktop.portal.FileChooser.SaveFile on the session bus.
class PortalSaveFileDialog final : public SaveFileDialog {
public:
    QCoro::Task<std::optional<QString>> chooseSaveLocation(SaveFileRequest request) override;
};

}  // namespace moravine
