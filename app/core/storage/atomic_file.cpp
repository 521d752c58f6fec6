/*
 * Replaces a file by switching its name from the old content to the new in one rename, and removes
 * temporary files that interrupted attempts left. writeFileAtomically() keeps a fixed order:
 * create a sibling file, write, sync, close, rename, sync the folder. The small POSIX helpers
 * retry open, write and fsync when a signal interrupts them. Along the way reached() informs the
 * process-wide observer first and the current thread's second. The temporary name format is shared
 * with removeAtomicWriteLeftovers(), so the two must change together.
 */
#include "core/storage/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace moravine {

namespace {

std::atomic<AtomicWriteStepObserver> g_observer{nullptr};
// Points into the innermost scope object of this thread, so scopes have to end in the reverse
// order of their creation.
thread_local const ScopedAtomicWriteStepObserver::Observer *t_observer = nullptr;

void reached(AtomicWriteStep step, const QString &temporaryPath) {
    // Loaded once into a local, so that clearing the observer from another thread cannot turn it
    // null between the test and the call.
    if (const auto observer = g_observer.load()) observer(step, temporaryPath);
    if (t_observer && *t_observer) (*t_observer)(step, temporaryPath);
}

QString systemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

bool failed(QString *error, const QString &message) {
    if (error) *error = message;
    return false;
}

int openRetrying(const QByteArray &path, int flags, mode_t mode = 0) {
    int fd;
    do fd = ::open(path.constData(), flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// write() may accept fewer bytes than asked: if 4096 of 10000 are taken, the loop continues at
// offset 4096 with 5904 left. On false, errno still holds the cause.
bool writeAll(int fd, const QByteArray &bytes) {
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

bool syncRetrying(int fd) {
    int result;
    do result = ::fsync(fd);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

}  // namespace

void setAtomicWriteStepObserver(AtomicWriteStepObserver observer) { g_observer.store(observer); }

ScopedAtomicWriteStepObserver::ScopedAtomicWriteStepObserver(Observer observer)
    : _observer(std::move(observer)), _outer(t_observer) {
    t_observer = &_observer;
}

ScopedAtomicWriteStepObserver::~ScopedAtomicWriteStepObserver() { t_observer = _outer; }

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error) {
    if (path.isEmpty()) return failed(error, QStringLiteral("no file name given"));
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    if (!QDir().mkpath(folder)) return failed(error, QStringLiteral("cannot create the folder %1").arg(folder));

    mode_t mode = S_IRUSR | S_IWUSR;
    struct stat existing {};
    const QByteArray targetName = QFile::encodeName(target.absoluteFilePath());
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits:
    // 0100644 becomes 0644.
    if (::stat(targetName.constData(), &existing) == 0 && S_ISREG(existing.st_mode))
        mode = existing.st_mode & 07777;

    QString temporaryPath;
    QByteArray temporaryName;
    int fd = -1;
    // O_EXCL makes open fail instead of reusing an existing file, so a name clash just draws
    // another number, up to 16 times; other errors end the loop at once. The number is zero-padded
    // to 16 hex digits, 255 giving "00000000000000ff".
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporaryPath = QStringLiteral("%1/%2.%3.tmp")
                            .arg(folder, target.fileName())
                            .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        temporaryName = QFile::encodeName(temporaryPath);
        fd = openRetrying(temporaryName, O_WRONLY | O_CREAT | O_EXCL, mode);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0)
        return failed(error, QStringLiteral("cannot create a temporary file in %1 (%2)").arg(folder, systemError(errno)));
    // The creation mode was filtered by the umask; a replaced file keeps its own bits.
    if (mode != (S_IRUSR | S_IWUSR)) (void)::fchmod(fd, mode);

    // Closes and removes the temporary file on every way out before the
    // rename, an exception thrown by the step observer included.
    struct Pending {
        int fd;
        // Held by reference, so the name must be declared before this object and stay unchanged
        // until it is destroyed.
        const QByteArray &name;
        bool renamed = false;
        ~Pending() {
            if (fd >= 0) ::close(fd);
            if (!renamed) ::unlink(name.constData());
        }
    } pending{fd, temporaryName};
    // The error code comes in as an argument and is turned into text before Pending's destructor
    // runs, whose close and unlink may overwrite errno.
    const auto abandon = [&](const QString &step, int code) {
        return failed(error, QStringLiteral("cannot %1 %2 (%3)").arg(step, path, systemError(code)));
    };

    if (!writeAll(pending.fd, bytes)) return abandon(QStringLiteral("write"), errno);
    reached(AtomicWriteStep::TemporaryWritten, temporaryPath);
    // The data has to reach the disk before the rename; otherwise a crash could leave the target's
    // name on incomplete content.
    if (!syncRetrying(pending.fd)) return abandon(QStringLiteral("sync"), errno);
    const int closed = ::close(pending.fd);
    // Cleared even when close() failed, so the destructor does not close a number that may by then
    // belong to another file.
    pending.fd = -1;
    if (closed != 0) return abandon(QStringLiteral("write"), errno);
    reached(AtomicWriteStep::TemporarySynced, temporaryPath);

    if (::rename(temporaryName.constData(), targetName.constData()) != 0)
        return abandon(QStringLiteral("replace"), errno);
    // The temporary name no longer exists after the rename, so the destructor must not try to
    // unlink it.
    pending.renamed = true;
    reached(AtomicWriteStep::Renamed, temporaryPath);

    // The rename is only durable once the folder's entry list is on disk.
    const int folderFd = openRetrying(QFile::encodeName(folder), O_RDONLY | O_DIRECTORY);
    // From here on false no longer means an unchanged target: the new content is in place, and
    // only its durability is unconfirmed.
    if (folderFd < 0)
        return failed(error, QStringLiteral("cannot sync the folder %1 (%2)").arg(folder, systemError(errno)));
    const bool synced = syncRetrying(folderFd);
    // Saved before the folder is closed, since close() may change errno.
    const int syncError = errno;
    ::close(folderFd);
    if (!synced) return failed(error, QStringLiteral("cannot sync the folder %1 (%2)").arg(folder, systemError(syncError)));
    reached(AtomicWriteStep::FolderSynced, temporaryPath);
    if (error) error->clear();
    return true;
}

int removeAtomicWriteLeftovers(const QString &path) {
    if (path.isEmpty()) return 0;
    const QFileInfo target(path);
    const QDir folder = target.absoluteDir();
    if (!folder.exists()) return 0;
    const QRegularExpression leftover(QStringLiteral("^%1\\.[0-9a-f]{16}\\.tmp$")
                                          .arg(QRegularExpression::escape(target.fileName())));
    int removed = 0;
    // The wildcard preselects and the pattern decides: for "a.json", both "a.json.backup.tmp" and
    // "a.json.00000000000000ff.tmp" are listed, but only the second is removed. Hidden files are
    // included because the leftover of a dot file starts with a dot too.
    const QStringList candidates =
        folder.entryList({target.fileName() + QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : candidates) {
        if (!leftover.match(name).hasMatch()) continue;
        if (::unlink(QFile::encodeName(folder.filePath(name)).constData()) == 0) ++removed;
    }
    return removed;
}

}  // namespace moravine
