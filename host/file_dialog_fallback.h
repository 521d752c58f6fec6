#pragma once
// Qt's own file dialog as the file chooser of a desktop without the XDG
// portal (embedding/file_chooser.h): installed by main() at start-up.

#include "embedding/file_chooser.h"

#include <QPalette>

namespace moravine {

// Answers one chooser request with a QFileDialog (Qt's own widgets, never
// the platform's, which would ask the missing portal again): a file to
// open, several with `multiple`, a folder with `directory`, or a new name
// to save under, starting from `currentName`. It opens in `folder`, offers
// the request's file types (the first chosen) and wears its palette.
QCoro::Task<FileChooserAnswer> askQtFileDialog(FileChooserRequest request);

// The dialog's palette: the toolkit's own with the request's roles on it.
QPalette dialogPalette(const FileChooserRequest &request);

// The name filters of the request's file types ("Log file (*.log *.txt)").
QStringList dialogNameFilters(const FileChooserRequest &request);

void installFileDialogFallback();

}  // namespace moravine
