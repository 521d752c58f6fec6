#pragma once
// Qt's own file dialog as the file chooser of a desktop without the XDG
// portal (see setFileChooserFallback): installed by main() at start-up.

#include "core/desktop/portal_file_chooser.h"

namespace moravine {

// Answers one chooser request with a QFileDialog (Qt's own widgets, never
// the platform's, which would ask the missing portal again): "OpenFile" picks
// one existing file, several with "multiple", a folder with "directory";
// "SaveFile" asks for a new name, starting from "current_name". A
// "current_folder" option is where it opens.
QCoro::Task<PortalChooserReply> askQtFileDialog(QString method, QString title, QVariantMap options);

void installFileDialogFallback();

}  // namespace moravine
