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
// handle token is added here) and waits for the answer. Throws
// std::runtime_error("<what> unavailable: <reason>") when there is no
// session bus or the portal refuses the call.
QCoro::Task<PortalChooserReply> askPortalFileChooser(QString method, QString title, QVariantMap options,
                                                     QString what);

// The options entry for a starting folder (the portal wants a
// NUL-terminated byte string); nothing for an empty folder.
void setPortalCurrentFolder(QVariantMap &options, const QString &folder);

// The options entries of one file-type filter (offered and chosen): files
// whose names end with "." and one of `extensions`, under `label`.
void setPortalFileFilter(QVariantMap &options, const QString &label, const QStringList &extensions);

}  // namespace moravine
