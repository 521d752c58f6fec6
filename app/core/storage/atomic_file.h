#pragma once
// The one way state files (preferences, cache indexes, stores) are replaced.
//
// writeFileAtomically writes the bytes to a temporary file in the target's
// folder ("<name>.<random>.tmp"), syncs it to disk, renames it over the
// target and then syncs the folder, so that after a crash or a power cut at
// any point the target holds either its old content or the new content in
// full, never a mix, a truncated file or nothing. A missing folder is
// created. On failure the temporary file is removed, the target is left as
// it was, false is returned and `error` (when given) says which step failed
// and why.
//
// A new file is created readable by the user only; a replaced file keeps the
// permission bits of the file it replaces.
//
// The call blocks on disk syncs: run it off the GUI thread where the file
// may be large or written often.

#include <QByteArray>
#include <QString>

#include <functional>

namespace moravine {

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Removes the temporary files that writes of `path` left behind when the
// process was killed before their rename ("<name>.<16 hex digits>.tmp" beside
// it; nothing else is touched). A store calls it when it opens its file, before
// it writes: one program runs per user, so no write of it is under way then.
// Returns how many were removed.
int removeAtomicWriteLeftovers(const QString &path);

// The steps of writeFileAtomically, in order. After each one the step
// observer (if set) is called; tests use it to stop the process between two
// steps and check what a crash there leaves behind.
enum class AtomicWriteStep {
    TemporaryWritten,  // the temporary file holds the bytes, not yet synced
    TemporarySynced,   // the temporary file is on disk
    Renamed,           // the target names the new content
    FolderSynced,      // the rename is on disk
};
using AtomicWriteStepObserver = void (*)(AtomicWriteStep step, const QString &temporaryPath);
// Process-wide; pass nullptr to clear. Not meant for product code. An
// observer may throw: the temporary file is then removed, as after any
// other failure, and the exception propagates.
void setAtomicWriteStepObserver(AtomicWriteStepObserver observer);

// Observes the writes of the current thread while it exists (a store's own
// test hook); nested scopes restore the outer observer.
class ScopedAtomicWriteStepObserver {
public:
    using Observer = std::function<void(AtomicWriteStep step, const QString &temporaryPath)>;
    explicit ScopedAtomicWriteStepObserver(Observer observer);
    ~ScopedAtomicWriteStepObserver();
    ScopedAtomicWriteStepObserver(const ScopedAtomicWriteStepObserver &) = delete;
    ScopedAtomicWriteStepObserver &operator=(const ScopedAtomicWriteStepObserver &) = delete;

private:
    Observer _observer;
    const Observer *_outer;
};

}  // namespace moravine
