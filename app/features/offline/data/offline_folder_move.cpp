/*
 * Moves a download folder and then corrects the paths recorded in its JSON files.
 * moveOfflineDownloadFolder checks both places, writes the journal into the old folder, renames it
 * or falls back to copyTree, and then has rewriteStateFiles walk the new place. That walk passes
 * each parsed document through rebased, which applies rebaseOfflinePath to the strings in it.
 * finishOfflineFolderMove runs the same walk again, with the old place read from the journal.
 * Repeating the walk is harmless, since a corrected string no longer starts with the old folder.
 */
#include "features/offline/data/offline_folder_move.h"

#include "core/storage/atomic_file.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace moravine {

namespace {

// The "/" keeps siblings apart: for folder "/data/music", "/data/music/a.mp3" matches and
// "/data/music2/a.mp3" does not. `folder` must come without a trailing slash, which cleanPath sees
// to.
bool startsWithFolder(const QString &value, const QString &folder) {
    return value == folder || value.startsWith(folder + QLatin1Char('/'));
}

// Copies the tree below `source` into `target` (created); false with the
// reason on the first file that does not arrive whole.
bool copyTree(const QString &source, const QString &target, QString *error) {
    if (!QDir().mkpath(target)) {
        *error = QStringLiteral("Cannot create %1.").arg(target);
        return false;
    }
    // Hidden is needed for more than user files: the journal's name starts with a dot and has to
    // reach the copy.
    QDirIterator it(source, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir from(source);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        // With source "/a" and target "/b.moving", "/a/x/1.mp3" goes to "/b.moving/x/1.mp3".
        const QString destination = QDir(target).filePath(from.relativeFilePath(path));
        if (info.isDir() && !info.isSymLink()) {
            if (!QDir().mkpath(destination)) {
                *error = QStringLiteral("Cannot create %1.").arg(destination);
                return false;
            }
            continue;
        }
        if (!QFile::copy(path, destination)) {
            *error = QStringLiteral("Cannot copy %1 to %2.").arg(path, destination);
            return false;
        }
        // Compares lengths, not contents. It has to pass before the caller may remove the old
        // folder.
        if (QFileInfo(destination).size() != info.size()) {
            *error = QStringLiteral("%1 changed while it was copied.").arg(path);
            return false;
        }
    }
    return true;
}

// Walks the value recursively and returns it with its strings rebased. `changed` is only ever set,
// not cleared, so one hit at any depth marks the whole document. Object keys stay as they are.
QJsonValue rebased(const QJsonValue &value, const QString &from, const QString &to, bool *changed) {
    if (value.isString()) {
        const QString before = value.toString();
        const QString after = rebaseOfflinePath(before, from, to);
        if (after == before) return value;
        *changed = true;
        return after;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        // Qt's JSON containers are value types, so the new element must be assigned back into the
        // copy.
        for (qsizetype i = 0; i < array.size(); ++i) array[i] = rebased(array.at(i), from, to, changed);
        return array;
    }
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) it.value() = rebased(it.value(), from, to, changed);
        return object;
    }
    return value;
}

// `folder` is both the tree searched and the new prefix. A file that fails is noted and the walk
// goes on, so one bad file does not hold back the others.
void rewriteStateFiles(const QString &folder, const QString &from, OfflineFolderMove &move) {
    QDirIterator it(folder, {QStringLiteral("*.json")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            move.rewriteFailures << path;
            continue;
        }
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
        // Closed before writeFileAtomically replaces the same path.
        file.close();
        // Not one of ours (or already unreadable): left as it is.
        if (parseError.error != QJsonParseError::NoError || document.isNull()) continue;
        bool changed = false;
        const QJsonValue root = rebased(document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array()),
                                        from, folder, &changed);
        // Files without an old path are not written again and do not count as rewritten.
        if (!changed) continue;
        const QJsonDocument next = root.isObject() ? QJsonDocument(root.toObject()) : QJsonDocument(root.toArray());
        if (writeFileAtomically(path, next.toJson(QJsonDocument::Compact)))
            ++move.rewrittenFiles;
        else
            move.rewriteFailures << path;
    }
}

// Without a ".json" suffix the journal is passed over by rewriteStateFiles, so its "from" survives
// for another attempt.
const QString kJournalName = QStringLiteral(".folder-move");

// The journal's "from" folder; empty when it cannot be read.
QString journalSource(const QString &folder) {
    QFile file(offlineFolderMoveJournalPath(folder));
    if (!file.open(QIODevice::ReadOnly)) return {};
    // The read is capped at 64 KiB. Text that does not parse, or is not an object, gives an empty
    // "from", which callers take as unreadable.
    const QJsonDocument document = QJsonDocument::fromJson(file.read(64 * 1024));
    const QString from = document.object().value(QLatin1String("from")).toString();
    return from.isEmpty() ? QString() : QDir::cleanPath(from);
}

void rewriteAndClose(const QString &folder, const QString &from, OfflineFolderMove &move) {
    rewriteStateFiles(folder, from, move);
    // Kept while a record still names the old place: the next start tries
    // again.
    if (move.rewriteFailures.isEmpty()) QFile::remove(offlineFolderMoveJournalPath(folder));
}

}  // namespace

QString offlineFolderMoveJournalPath(const QString &folder) { return QDir(folder).filePath(kJournalName); }

bool hasUnfinishedOfflineFolderMove(const QString &folder) {
    return QFileInfo(offlineFolderMoveJournalPath(folder)).isFile();
}

OfflineFolderMove finishOfflineFolderMove(const QString &folder) {
    OfflineFolderMove move;
    // The new place is where the folder lies now; the journal's "to" is not consulted.
    const QString to = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString from = journalSource(to);
    if (from.isEmpty()) {
        // Nothing to go by: the records are left as they are.
        QFile::remove(offlineFolderMoveJournalPath(to));
        move.error = QStringLiteral("The record of the move into %1 cannot be read.").arg(to);
        return move;
    }
    move.moved = true;
    // Both are equal when the process ended after writing the journal but before the rename. The
    // folder never left, its records are right, and only the journal has to go.
    if (from != to) rewriteStateFiles(to, from, move);
    if (move.rewriteFailures.isEmpty()) QFile::remove(offlineFolderMoveJournalPath(to));
    return move;
}

QString rebaseOfflinePath(const QString &value, const QString &from, const QString &to) {
    if (from.isEmpty() || value.isEmpty()) return value;
    // From "/old" to "/new", "/old/a/b.mp3" keeps its tail "/a/b.mp3" and becomes "/new/a/b.mp3".
    if (startsWithFolder(value, from)) return to + value.mid(from.size());
    const QString fromUri = QUrl::fromLocalFile(from).toString();
    if (startsWithFolder(value, fromUri)) return QUrl::fromLocalFile(to).toString() + value.mid(fromUri.size());
    return value;
}

OfflineFolderMove moveOfflineDownloadFolder(const QString &source, const QString &target) {
    OfflineFolderMove move;
    // Both places are made absolute and cleaned, because the nesting test and the later rewriting
    // compare them as text.
    const QString from = QDir::cleanPath(QFileInfo(source).absoluteFilePath());
    const QString to = QDir::cleanPath(QFileInfo(target).absoluteFilePath());
    const QFileInfo sourceInfo(from);
    if (!sourceInfo.isDir()) {
        move.error = QStringLiteral("%1 is not a folder.").arg(from);
        return move;
    }
    // Covers equal paths as well. Since the target is outside the source, a rewritten path cannot
    // match the old prefix again.
    if (startsWithFolder(to, from) || startsWithFolder(from, to)) {
        move.error = QStringLiteral("%1 and %2 lie inside one another.").arg(from, to);
        return move;
    }
    const QFileInfo targetInfo(to);
    // exists() is false for a link whose target is missing, so links are asked about separately.
    if (targetInfo.exists() || targetInfo.isSymLink()) {
        if (!targetInfo.isDir() || targetInfo.isSymLink()) {
            move.error = QStringLiteral("%1 exists and is not a folder.").arg(to);
            return move;
        }
        // Hidden entries count, so a folder holding just a dot file is refused.
        if (!QDir(to).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            move.error = QStringLiteral("%1 already holds files.").arg(to);
            return move;
        }
        // Frees the name for the rename. rmdir refuses a folder that is not empty, so a file added
        // since the check is not lost.
        if (!QDir().rmdir(to)) {
            move.error = QStringLiteral("Cannot replace the empty folder %1.").arg(to);
            return move;
        }
    }
    if (!QDir().mkpath(targetInfo.absolutePath())) {
        move.error = QStringLiteral("Cannot create %1.").arg(targetInfo.absolutePath());
        return move;
    }
    // The move is recorded in the folder before it starts and travels with
    // it: a kill after the folder reached its new place and before its
    // records were rewritten is finished at the next start.
    const QByteArray journal = QJsonDocument(QJsonObject{{QStringLiteral("from"), from}, {QStringLiteral("to"), to}})
                                   .toJson(QJsonDocument::Compact);
    QString journalError;
    if (!writeFileAtomically(offlineFolderMoveJournalPath(from), journal, &journalError)) {
        move.error = journalError;
        return move;
    }
    if (!QDir().rename(from, to)) {
        // Another volume: copy, then let the copy take the target's name.
        const QString staging = to + QStringLiteral(".moving");
        // Clears what an interrupted copy may have left; QFile::copy does not overwrite, so
        // leftovers would make copyTree fail.
        QDir(staging).removeRecursively();
        QString error;
        if (!copyTree(from, staging, &error) || !QDir().rename(staging, to)) {
            QDir(staging).removeRecursively();
            // The old folder stays in use, and a journal left in it would look like an unfinished
            // move.
            QFile::remove(offlineFolderMoveJournalPath(from));
            // An empty `error` means that the copy succeeded and the final rename failed.
            move.error = error.isEmpty() ? QStringLiteral("Cannot move %1 to %2.").arg(from, to) : error;
            return move;
        }
        // The copy is complete under the target; a leftover of the old
        // folder is only a duplicate.
        QDir(from).removeRecursively();
    }
    // Set before the rewriting: records that cannot be rewritten are listed but do not undo the
    // move.
    move.moved = true;
    rewriteAndClose(to, from, move);
    return move;
}

}  // namespace moravine
