#pragma once
// One request to the XDG desktop portal's file chooser
// (org.freedesktop.portal.FileChooser) on the session bus: the call, then
// the Response signal of the request object it names.

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QVariantMap>


namespace moravine {

struct PortalChooserReply {
    uint code = 2;        // 0 chosen, 1 cancelled, 2 ended another way
    QVariantMap results;  // "uris" and the rest, as the portal sent them
};

// Calls `method` ("OpenFile", "SaveFile") with `title` and `options` (the
// handle token is added here) and waits for the answer. Without a portal
// (no session bus, no portal service) it asks the installed fallback chooser
// instead (embedding/file_chooser.h): the same question, the file types
// and the app's palette of the moment, answered as the portal would (code 0
// with "uris", or 1 when the user cancelled). Throws
// std::runtime_error("<what> unavailable: <reason>") when neither can answer.
QCoro::Task<PortalChooserReply> askPortalFileChooser(QString method, QString title, QVariantMap options,
                                                     QString what);

// The options entry for a starting folder (the portal wants a
// NUL-terminated byte string); nothing for an empty folder.
void setPortalCurrentFolder(QVariantMap &options, const QString &folder);

// The options entries for one file-type filter, chosen from the start:
// `label` and the extensions without dots ("log", "txt").
void setPortalFileFilter(QVariantMap &options, const QString &label, const QStringList &extensions);

}  // namespace moravine
