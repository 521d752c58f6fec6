#pragma once
// Moving a whole download folder to another place (the default folder of
// earlier builds lay one level too deep, "<data>/Moravine/Moravine"), with
// the paths recorded inside it rewritten to the new place.
//
// The folder is renamed in one step where it can be (same volume); else it
// is copied into "<target>.moving", checked file by file, renamed to the
// target and only then removed from the old place. Nothing is lost at any
// point: a failure leaves the old folder as it was (and no half copy).
// Afterwards every JSON state file in the moved folder (indexes, partial
// download records) has the strings that named the old folder (plain paths
// and file URIs) replaced, each file through writeFileAtomically.
//
// Before anything moves, a journal (".folder-move": the old and the new
// place) is written into the folder and moves with it; it is removed once
// every record is rewritten. A folder that still holds one was moved by a
// process that ended before its records were rewritten:
// finishOfflineFolderMove completes that at the next start.
//
// Blocking (renames, copies, syncs): run it on a worker thread.
//
//   const OfflineFolderMove move = moveOfflineDownloadFolder(old, wanted);
//   if (!move.moved) keepUsing(old);

#include <QString>
#include <QStringList>

namespace moravine {

struct OfflineFolderMove {
    bool moved = false;
    // Why the folder was not moved (empty when it was).
    QString error;
    // State files whose recorded paths were rewritten.
    int rewrittenFiles = 0;
    // State files that could not be rewritten (the folder was moved; what
    // they name by path, such as a cover, may not be found until written
    // again).
    QStringList rewriteFailures;
};

// `target` must not exist or be an empty folder; its parents are created.
OfflineFolderMove moveOfflineDownloadFolder(const QString &source, const QString &target);

// "<folder>/.folder-move"
QString offlineFolderMoveJournalPath(const QString &folder);
bool hasUnfinishedOfflineFolderMove(const QString &folder);
// Rewrites the records of a folder whose move was cut short (see above);
// `moved` false with the reason when the journal cannot be read (it is
// removed then, the records left as they are). Blocking: a worker thread.
OfflineFolderMove finishOfflineFolderMove(const QString &folder);

// The string with a leading `from` folder (a path or its file URI) replaced
// by `to`; unchanged when it does not name something in that folder.
QString rebaseOfflinePath(const QString &value, const QString &from, const QString &to);

}  // namespace moravine
