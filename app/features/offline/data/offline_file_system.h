#pragma once
// The file operations of the offline caches. Paths beginning "saf://" name
// folders granted through a platform storage-access service; this desktop
// build has no such service, so every operation on them fails with
// OfflineFileSystemError and nothing is touched. All other paths are local
// files.
//
// The operations are synchronous: the offline caches keep small JSON files
// and rename or delete media files, which the local file system does at
// once. Long work over file contents (hashing a resumed download) runs on a
// worker thread through digestSha256InBackground.
//
// Cache files are replaced, never edited: writeStringAtomically and
// writeBytesAtomically go through writeFileAtomically (core/storage), so a
// crash or power cut leaves either the old or the new file in full.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <memory>

#include <qcoro/qcorotask.h>

namespace moravine {

struct OfflineFileInfo {
    QString path;
    qint64 bytes = 0;
};

bool isOfflineStorageAccessPath(const QString &path);

class OfflineFileSystem {
public:
    virtual ~OfflineFileSystem() = default;

    // The one instance the app uses.
    static std::shared_ptr<OfflineFileSystem> shared();

    virtual void createDirectory(const QString &path);
    virtual bool fileExists(const QString &path);
    // Throws OfflineFileSystemError (notFound) for a missing file.
    virtual qint64 fileLength(const QString &path);
    // Throws OfflineFileSystemError (notFound for a missing file; also for
    // bytes that are not UTF-8).
    virtual QString readString(const QString &path);
    virtual QByteArray readBytes(const QString &path);
    // Creates missing parents, replaces the file and flushes it.
    virtual void writeBytes(const QString &path, const QByteArray &bytes);
    // Creates the destination's parents and replaces an existing destination
    // in one step (it is never missing on the way).
    virtual void rename(const QString &source, const QString &destination);
    // A missing file is no error.
    virtual void deleteFile(const QString &path);
    // Regular files under the directory, recursively, links not followed;
    // a missing directory gives an empty list.
    virtual QList<OfflineFileInfo> listFiles(const QString &directory);
    // Streams `source` into `destination` (replaced), chunk by chunk.
    virtual void copyFile(const QString &source, const QString &destination);
    virtual QString digestSha256(const QString &path);
    virtual QUrl fileUri(const QString &path);

    void writeStringAtomically(const QString &path, const QString &text);
    void writeBytesAtomically(const QString &path, const QByteArray &bytes);

protected:
    // Throws for a storage-access path (none can be served here).
    static void requireLocal(const QString &path, const char *operation);
};

// The SHA-256 (lower-case hex) of a local file, computed on a worker thread.
QCoro::Task<QString> digestSha256InBackground(QString path);

}  // namespace moravine
