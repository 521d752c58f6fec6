/*
 * Reads, writes, lists, copies, renames and hashes local files with Qt's blocking file classes,
 * and turns failures into exceptions that carry the path and a reason. Paths are checked before
 * the disk is touched, so a storage-access path is refused without side effects. Plain writes,
 * copies and renames create missing parent folders first. The string variants sit on top of the
 * byte variants, and the atomic ones hand over to writeFileAtomically. The class keeps no state
 * between calls, so one shared instance can serve all callers.
 */
#include "features/offline/data/offline_file_system.h"

#include "core/storage/atomic_file.h"
#include "features/offline/domain/offline_errors.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <chrono>

namespace moravine {

namespace {

// Upper bound on what copyFile holds in memory at a time, whatever the size of the media file.
constexpr qint64 kChunk = 256 * 1024;

// `notFound` lets a caller tell a missing file from one that exists but cannot be used; it stays
// false unless the call site has checked.
[[noreturn]] void offlineFileSystemFail(const QString &what, const QString &path, const QString &reason, bool notFound = false) {
    throw OfflineFileSystemError(QStringLiteral("%1 %2: %3").arg(what, path, reason), notFound);
}

// The result of mkpath is not looked at here: without the parent, the open or rename that follows
// fails and reports the reason.
void makeParent(const QString &path) { QDir().mkpath(QFileInfo(path).absolutePath()); }

// A free function, so that digestSha256InBackground can run it on a worker without an
// OfflineFileSystem object. addData reads from the open file piece by piece, so a large media file
// is not loaded whole.
QString hashFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) offlineFileSystemFail(QStringLiteral("Cannot read"), path, file.errorString(), !file.exists());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) offlineFileSystemFail(QStringLiteral("Cannot read"), path, file.errorString());
    return QString::fromLatin1(hash.result().toHex());
}

}  // namespace

bool isOfflineStorageAccessPath(const QString &path) { return path.startsWith(QLatin1String("saf://")); }

std::shared_ptr<OfflineFileSystem> OfflineFileSystem::shared() {
    // Created on the first call; C++ guarantees that a local static is initialised once even when
    // threads race to it.
    static const auto instance = std::make_shared<OfflineFileSystem>();
    return instance;
}

// `operation` only fills the message. Some callers pass a name other than their own, such as
// "openWrite" from writeBytes, so keep those strings when renaming methods.
void OfflineFileSystem::requireLocal(const QString &path, const char *operation) {
    if (isOfflineStorageAccessPath(path))
        throw OfflineFileSystemError(QStringLiteral("No implementation found for method %1 on channel "
                                                    "com.moravine.player/offline_storage")
                                         .arg(QLatin1String(operation)));
}

void OfflineFileSystem::createDirectory(const QString &path) {
    requireLocal(path, "createDirectory");
    // mkpath also succeeds when the directory is already there, so repeated calls are harmless.
    if (!QDir().mkpath(path)) offlineFileSystemFail(QStringLiteral("Cannot create directory"), path, QStringLiteral("mkpath failed"));
}

bool OfflineFileSystem::fileExists(const QString &path) {
    requireLocal(path, "fileExists");
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

qint64 OfflineFileSystem::fileLength(const QString &path) {
    requireLocal(path, "fileLength");
    const QFileInfo info(path);
    // A directory at this path is reported as not found too, in line with fileExists, which is
    // false for it.
    if (!info.exists() || !info.isFile()) offlineFileSystemFail(QStringLiteral("Cannot stat"), path, QStringLiteral("No such file"), true);
    return info.size();
}

QByteArray OfflineFileSystem::readBytes(const QString &path) {
    requireLocal(path, "readAllBytes");
    QFile file(path);
    // Existence is asked after the failed open: a missing file sets notFound, while a file without
    // read permission does not.
    if (!file.open(QIODevice::ReadOnly)) offlineFileSystemFail(QStringLiteral("Cannot read"), path, file.errorString(), !file.exists());
    return file.readAll();
}

QString OfflineFileSystem::readString(const QString &path) {
    const QByteArray bytes = readBytes(path);
    auto decoder = QStringDecoder(QStringDecoder::Utf8);
    // The type must be QString, not auto: decode() returns a proxy that does its work on
    // conversion, and hasError() below has to be asked after that.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) offlineFileSystemFail(QStringLiteral("Cannot decode"), path, QStringLiteral("Invalid UTF-8"));
    return text;
}

// The old content is gone as soon as the file is opened. Use writeBytesAtomically where it must
// survive a failed write.
void OfflineFileSystem::writeBytes(const QString &path, const QByteArray &bytes) {
    requireLocal(path, "openWrite");
    makeParent(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) offlineFileSystemFail(QStringLiteral("Cannot write"), path, file.errorString());
    // write() may only fill Qt's buffer, so an error such as a full disk can show up first in
    // flush().
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        // Taken before close(), which resets the error text.
        const QString reason = file.errorString();
        file.close();
        offlineFileSystemFail(QStringLiteral("Cannot write"), path, reason);
    }
    file.close();
}

void OfflineFileSystem::rename(const QString &source, const QString &destination) {
    if (isOfflineStorageAccessPath(source) != isOfflineStorageAccessPath(destination))
        throw OfflineArgumentError(QStringLiteral("destinationPath"),
                                   QStringLiteral("Cannot rename files across offline storage backends."));
    // Both paths are of the same kind after the check above, so testing the source covers the
    // destination.
    requireLocal(source, "rename");
    makeParent(destination);
    // rename(2) replaces an existing destination in one step, so the
    // destination never goes missing on the way.
    if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(destination).constData()) == 0) return;
    // Saved at once, because the existence check below may overwrite errno.
    const int code = errno;
    if (!QFile::exists(source)) offlineFileSystemFail(QStringLiteral("Cannot rename"), source, QStringLiteral("No such file"), true);
    offlineFileSystemFail(QStringLiteral("Cannot rename"), source,
         QStringLiteral("to %1: %2").arg(destination, QString::fromLocal8Bit(std::strerror(code))));
}

void OfflineFileSystem::deleteFile(const QString &path) {
    requireLocal(path, "deleteFile");
    QFile file(path);
    if (!file.exists()) return;
    if (!file.remove()) offlineFileSystemFail(QStringLiteral("Cannot delete"), path, file.errorString());
}

QList<OfflineFileInfo> OfflineFileSystem::listFiles(const QString &directory) {
    requireLocal(directory, "listFiles");
    QList<OfflineFileInfo> files;
    if (!QFileInfo(directory).isDir()) return files;
    QDirIterator it(directory, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // QDir::System also lets through sockets, pipes and device files on Unix; this second test
        // drops them.
        if (!info.isFile() || info.isSymLink()) continue;
        files.append({info.filePath(), info.size()});
    }
    return files;
}

void OfflineFileSystem::copyFile(const QString &source, const QString &destination) {
    requireLocal(source, "openRead");
    requireLocal(destination, "openWrite");
    // The source is opened before the destination is touched, so a missing source does not
    // truncate an existing destination.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) offlineFileSystemFail(QStringLiteral("Cannot read"), source, in.errorString(), !in.exists());
    makeParent(destination);
    QFile out(destination);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) offlineFileSystemFail(QStringLiteral("Cannot write"), destination, out.errorString());
    while (!in.atEnd()) {
        // A 600 KiB file arrives as chunks of 262144, 262144 and 90112 bytes.
        const QByteArray chunk = in.read(kChunk);
        // An empty chunk alone may just mean the end of the file; it counts as a failure only
        // together with an error.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) offlineFileSystemFail(QStringLiteral("Cannot read"), source, in.errorString());
        if (out.write(chunk) != chunk.size()) offlineFileSystemFail(QStringLiteral("Cannot write"), destination, out.errorString());
    }
    if (!out.flush()) offlineFileSystemFail(QStringLiteral("Cannot write"), destination, out.errorString());
}

QString OfflineFileSystem::digestSha256(const QString &path) {
    requireLocal(path, "digestSha256");
    return hashFile(path);
}

QUrl OfflineFileSystem::fileUri(const QString &path) {
    requireLocal(path, "contentUri");
    return QUrl::fromLocalFile(path);
}

void OfflineFileSystem::writeBytesAtomically(const QString &path, const QByteArray &bytes) {
    requireLocal(path, "openWrite");
    QString error;
    if (!writeFileAtomically(path, bytes, &error)) offlineFileSystemFail(QStringLiteral("Cannot write"), path, error);
}

void OfflineFileSystem::writeStringAtomically(const QString &path, const QString &text) {
    // UTF-8, to match what readString accepts.
    writeBytesAtomically(path, text.toUtf8());
}

// `path` is taken by value because the coroutine outlives the call expression; a reference could
// dangle once it is suspended.
QCoro::Task<QString> digestSha256InBackground(QString path) {
    auto future = QtConcurrent::run(hashFile, path);
    QString digest = co_await future;
    co_return digest;
}

}  // namespace moravine
