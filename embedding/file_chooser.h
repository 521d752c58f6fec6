#pragma once
// The file chooser the host program lends the app where the desktop has no
// XDG file-chooser portal. The app library has no widgets: the host installs
// a chooser (Qt's own file dialog) at start-up, and the app's portal request
// hands it the question when the portal is missing.

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

namespace moravine {

// One file type the user may pick, as a dialog offers it: its name and its
// glob patterns ("*.log").
struct FileTypeFilter {
    QString label;
    QStringList patterns;
};

// Colours of one palette role by the name Qt's QML palette gives it
// ("window", "windowText", "base", ...), as ARGB.
using PaletteRoles = QList<std::pair<QString, quint32>>;

struct FileChooserRequest {
    bool save = false;         // choose where to write a new file
    QString title;
    QString folder;            // where the dialog opens; empty: the home folder
    QString currentName;       // the suggested name of a file to write
    bool directory = false;    // choose a folder
    bool multiple = false;     // choose several files
    QList<FileTypeFilter> filters;  // the types offered, the first chosen; none: every file
    // The app's palette now, so the dialog wears the app's theme; empty: the
    // toolkit's own. `disabledPalette` holds the roles that differ when
    // a control is disabled.
    PaletteRoles palette;
    PaletteRoles disabledPalette;
};

struct FileChooserAnswer {
    bool chosen = false;   // false: the user cancelled
    QStringList uris;      // file:// addresses of what was chosen
};

using FileChooser = std::function<QCoro::Task<FileChooserAnswer>(FileChooserRequest request)>;

// The chooser to use without a portal, or none.
void setFileChooserFallback(FileChooser chooser);
const FileChooser &fileChooserFallback();

}  // namespace moravine
