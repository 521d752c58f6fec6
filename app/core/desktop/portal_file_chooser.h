#pragma once
// One request to the XDG desktop portal's file chooser
// (org.freedesktop.portal.FileChooser) on the session bus: the call, then
// the Response signal of the request object it names.

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace moravine {

struct PortalChooserReply {
    uint code = 2;        // 0 chosen, 1 cancelled, 2 ended another way
    QVariantMap results;  // "uris" and the rest, as the portal sent them
};

// Calls `method` ("OpenFile", "SaveFile") with `title` and `options` (the
// handle token is added here) and waits for the answer. Without a portal
// (no session bus, no portal service) it asks the installed fallback chooser
// instead, with the same method, title and options. Throws
// std::runtime_error("<what> unavailable: <reason>") when neither can answer.
QCoro::Task<PortalChooserReply> askPortalFileChooser(QString method, QString title, QVariantMap options,
                                                     QString what);

// The chooser used where the desktop has no portal: Qt's own file dialog,
// installed by the program at start-up (the app library has no widgets).
// It answers as the portal would: code 0 with "uris" (file:// addresses),
// or 1 when the user cancelled.
using FileChooserFallback =
    std::function<QCoro::Task<PortalChooserReply>(QString method, QString title, QVariantMap options)>;
void setFileChooserFallback(FileChooserFallback fallback);

// The options entry for a starting folder (the portal wants a
// NUL-terminated byte string); nothing for an empty folder.
void setPortalCurrentFolder(QVariantMap &options, const QString &folder);

// The options entries for one file-type filter, chosen from the start:
// `label` and the extensions without dots ("log", "txt").
void setPortalFileFilter(QVariantMap &options, const QString &label, const QStringList &extensions);

}  // namespace moravine
