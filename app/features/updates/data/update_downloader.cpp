/*
 * Downloads an update package into a folder private to the user and gives it its final name once
 * it has passed the checks that apply. download() checks the name and addresses, finds a folder,
 * reuses a matching file if there is one, and otherwise has _fetchTo() write a ".part" file from
 * the main address, then from the backup one. Folder search and hashing run on worker threads,
 * while the transfer runs on the event loop. cancel() shares _cancelled and _reply with the
 * running download, which looks at the flag again after most of its suspensions.
 */
#include "features/updates/data/update_downloader.h"

#include "core/diagnostics/error_text.h"
#include "l10n/app_localizations.h"
#include "l10n/catalog_text.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroSignal>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace moravine {

namespace {

QString cancelledText() { return catalogText("update.cancelled"); }

// Thrown inside a download when cancel() ended it.
struct DownloadCancelled {};

QString updateDownloaderSystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Removes the file or link at `path` itself (a link is never followed).
// True when nothing is there afterwards.
bool removeEntry(const QString &path) {
    const QByteArray native = QFile::encodeName(path);
    // A missing entry counts as removed, so callers may clean up a partial file that was never
    // made. A directory makes unlink() fail and gives false.
    if (::unlink(native.constData()) == 0 || errno == ENOENT) return true;
    return false;
}

bool isRegularFileNoLink(const QString &path) {
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    // lstat() describes the link itself, so a link to a regular file gives false here.
    return ::lstat(native.constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool entryExists(const QString &path) {
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    // A link whose destination is gone still counts as existing, because it occupies the name.
    return ::lstat(native.constData(), &info) == 0;
}

std::runtime_error folderError(const char *key, const QString &path) {
    return std::runtime_error(catalogText(key, {{QStringLiteral("path"), path}}).toStdString());
}

// "updates" under a standard location (see privateUpdateFolder).
QString standardUpdatesFolder(QStandardPaths::StandardLocation location) {
    const QString base = QStandardPaths::writableLocation(location);
    if (base.isEmpty()) throw std::runtime_error(catalogText("update.folder.none").toStdString());
    return privateUpdateFolder(base + QStringLiteral("/updates"));
}

// mkdtemp() fills in the X characters inside `pattern` itself and makes the folder with mode 0700,
// so the name returned is the one really created and needs no further check by
// privateUpdateFolder().
QString uniqueTemporaryFolder() {
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/moravine-updates-XXXXXX"));
    if (!::mkdtemp(pattern.data()))
        throw folderError("update.folder.cannotCreate", QDir::tempPath());
    return QFile::decodeName(pattern);
}

struct DirectoryOutcome {
    QString folder;
    QStringList failures;
};

// Tries the candidates in order and stops at the first that yields a folder. A candidate that
// throws or returns an empty name adds one labelled line to `failures`; if none works, `folder`
// stays empty, which is how the caller recognises failure.
DirectoryOutcome tryCandidates(const QList<UpdateDirectoryCandidate> &candidates) {
    DirectoryOutcome outcome;
    for (const UpdateDirectoryCandidate &candidate : candidates) {
        try {
            outcome.folder = candidate.make();
            if (!outcome.folder.isEmpty()) return outcome;
            outcome.failures.append(candidate.label + QStringLiteral(": ") + catalogText("update.folder.none"));
        } catch (const std::exception &error) {
            outcome.failures.append(candidate.label + QStringLiteral(": ") + QString::fromUtf8(error.what()));
        }
    }
    return outcome;
}

// A package name that is one plain file name in the update folder.
bool isPlainFileName(const QString &name) {
    if (name.isEmpty() || name == u"." || name == u"..") return false;
    // The name is appended to the folder path, so a separator could lead out of it: "../x" is
    // refused for its slash, while "a..b" is a plain name and passes.
    return !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0));
}

// write() may take only part of the data, so the loop goes on from where it stopped: of 1000 bytes
// with 600 taken, `at` moves on by 600 and `left` becomes 400. An interrupted call is repeated. On
// any other failure `error` is set and the bytes already written stay in the file.
bool updateDownloaderWriteAll(int fd, const QByteArray &data, QString *error) {
    const char *at = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, at, size_t(left));
        if (written < 0) {
            if (errno == EINTR) continue;
            *error = updateDownloaderSystemError(errno);
            return false;
        }
        at += written;
        left -= written;
    }
    return true;
}

// What went wrong with the transfer, in the user's words (the network
// layer's own text is English and technical).
QString transferFailureText(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError: return catalogText("update.failure.downloadUnreachable");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
    // A transfer time-out can surface as a cancelled operation. Cancels by the user and aborts
    // made by _fetchTo() itself are sorted out before this function is called, so they do not end
    // up with this text.
    case QNetworkReply::OperationCanceledError: return catalogText("update.failure.downloadTimedOut");
    case QNetworkReply::SslHandshakeFailedError: return catalogText("update.failure.downloadCertificate");
    case QNetworkReply::TooManyRedirectsError: return catalogText("update.failure.tooManyRedirects");
    default: return catalogText("update.failure.downloadBroken");
    }
}

// Gives 0 for "not known": a missing, malformed, zero or negative header all end there.
qint64 announcedLength(QNetworkReply *reply) {
    bool ok = false;
    const qint64 value = reply->rawHeader("content-length").trimmed().toLongLong(&ok);
    return ok && value > 0 ? value : 0;
}

}  // namespace

// Without a known total there is no fraction. Otherwise 50 of 200 bytes gives 0.25, and the clamp
// keeps the value at 1.0 if more arrives than was announced.
std::optional<double> UpdateDownloadProgress::fraction() const {
    if (totalBytes <= 0) return std::nullopt;
    return std::clamp(double(receivedBytes) / double(totalBytes), 0.0, 1.0);
}

QString privateUpdateFolder(const QString &folder) {
    // Made with its parents when missing, then checked without following a
    // link: a folder somebody else made (in the shared temporary folder, or
    // beside a program others may write to) could hold their files or links
    // in place of ours.
    if (!QDir().mkpath(folder))
        throw folderError("update.folder.cannotCreate", folder);
    const QByteArray native = QFile::encodeName(folder);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0)
        throw folderError("update.folder.cannotCreate", folder);
    // mkpath() also succeeds when the path is a link to an existing folder. lstat() then reports a
    // link, not a directory, and the folder is refused here.
    if (!S_ISDIR(info.st_mode)) throw folderError("update.folder.notAFolder", folder);
    // Ownership comes before the mode: another user's folder stays under that user's control
    // whatever its permissions are.
    if (info.st_uid != ::geteuid()) throw folderError("update.folder.notOurs", folder);
    // Only the permission bits are compared, so a folder with 0755 is narrowed to 0700 and one
    // that already has 0700 is left alone.
    if ((info.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        throw folderError("update.folder.notPrivate", folder);
    // The right owner and mode are not enough on a file system mounted read-only, which shows up
    // here.
    if (::access(native.constData(), W_OK | X_OK) != 0)
        throw folderError("update.folder.notWritable", folder);
    return folder;
}

// The order is the order of preference. Each entry is a function, so a folder is made only once
// the candidates before it have failed. The unique temporary folder is new on each call, so a
// package saved there is not found again by a later download.
QList<UpdateDirectoryCandidate> defaultUpdateDirectoryCandidates() {
    return {
        {QStringLiteral("application-support"),
         [] { return standardUpdatesFolder(QStandardPaths::AppDataLocation); }},
        {QStringLiteral("application-cache"), [] { return standardUpdatesFolder(QStandardPaths::CacheLocation); }},
        {QStringLiteral("system-temp-unique"), [] { return uniqueTemporaryFolder(); }},
        {QStringLiteral("exe-directory"),
         [] {
             const QString dir = QCoreApplication::applicationDirPath();
             if (dir.isEmpty()) throw std::runtime_error(catalogText("update.folder.none").toStdString());
             return privateUpdateFolder(dir + QStringLiteral("/updates"));
         }},
        {QStringLiteral("system-temp-fixed"),
         [] { return privateUpdateFolder(QDir::tempPath() + QStringLiteral("/moravine-updates")); }},
    };
}

QCoro::Task<QString> updateDownloadDirectory(QList<UpdateDirectoryCandidate> candidates) {
    // Taken before `candidates` is moved into the worker's lambda, because the error text below
    // still needs the number.
    const qsizetype count = candidates.size();
    auto work = QtConcurrent::run([candidates = std::move(candidates)] { return tryCandidates(candidates); });
    const DirectoryOutcome outcome = co_await std::move(work);
    if (!outcome.folder.isEmpty()) co_return outcome.folder;
    throw UpdateDownloadException(catalogText("update.noFolder", {{QStringLiteral("count"), count}}) + u'\n' +
                                  outcome.failures.join(u'\n') + u'\n' + catalogText("update.noFolderHint"));
}

QCoro::Task<QString> updateDownloadDirectory() { return updateDownloadDirectory(defaultUpdateDirectoryCandidates()); }

bool verifyUpdateFileSync(const QString &path, const QString &sha256) {
    // A SHA-256 digest is 32 bytes, written as 64 hex digits. A missing or cut-off digest
    // therefore never verifies.
    if (sha256.size() != 64) return false;
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW refuses a link, and O_NONBLOCK keeps open() from waiting on a pipe that has no
    // writer. The type is then checked on the open descriptor, so the file checked and the file
    // hashed are the same one, even if the name is replaced meanwhile.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), size_t(buffer.size()));
        if (got < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (got == 0) break;
        hash.addData(QByteArrayView(buffer.constData(), got));
    }
    ::close(fd);
    // toHex() writes lower-case digits and the comparison is exact, so the expected digest has to
    // be lower case too. A read error gives false even if part of the file was hashed.
    return ok && QString::fromLatin1(hash.result().toHex()) == sha256;
}

QCoro::Task<bool> verifyUpdateFile(QString path, QString sha256) {
    if (sha256.size() != 64) co_return false;
    auto work = QtConcurrent::run([path, sha256] { return verifyUpdateFileSync(path, sha256); });
    co_return co_await std::move(work);
}

// download() calls shared_from_this(), which needs an object already owned by a shared_ptr;
// creating it here ensures that.
std::shared_ptr<UpdateDownloader> UpdateDownloader::create(DirectoryResolver directory) {
    return std::shared_ptr<UpdateDownloader>(new UpdateDownloader(std::move(directory)));
}

UpdateDownloader::UpdateDownloader(DirectoryResolver directory)
    : _directory(std::move(directory)), _client(std::make_unique<QNetworkAccessManager>()) {}

UpdateDownloader::~UpdateDownloader() = default;

// Sets the flag and, if a transfer is running, queues its abort. In the other phases the flag
// alone has to be noticed by download(). Nothing in these methods clears it, so a cancelled
// downloader does not fetch again.
void UpdateDownloader::cancel() {
    _cancelled = true;
    // Aborted on the next turn of the event loop: the waiting download then
    // ends there, never inside the caller of cancel() (often a destructor).
    if (_reply) QMetaObject::invokeMethod(_reply.data(), &QNetworkReply::abort, Qt::QueuedConnection);
}

QCoro::Task<UpdateDownloadResult> UpdateDownloader::download(UpdatePackage package, ProgressCallback onProgress) {
    // Keeps the downloader alive until this coroutine ends, even if its owner lets go of it during
    // a suspension.
    const auto self = shared_from_this();
    if (!isPlainFileName(package.name))
        throw UpdateDownloadException(catalogText("update.badFileName", {{QStringLiteral("name"), package.name}}));
    // Both addresses must pass before any folder or file is touched, so a refused backup address
    // ends the download even when the main one is fine.
    for (const QUrl &url : {package.url, package.backupUrl}) {
        if (!isSecureUpdateUrl(url))
            throw UpdateDownloadException(catalogText(
                "update.downloadNotHttps", {{QStringLiteral("url"), url.toDisplayString(QUrl::RemoveUserInfo)}}));
    }

    QString folder;
    if (self->_directory) {
        auto resolve = self->_directory();
        folder = co_await std::move(resolve);
    } else {
        auto resolve = updateDownloadDirectory();
        folder = co_await std::move(resolve);
    }
    // Finding the folder suspends, so a cancel() may have come in meanwhile; here no package file
    // has been touched yet.
    if (self->_cancelled) throw UpdateDownloadException(cancelledText());

    const QString target = folder + u'/' + package.name;
    // In the same folder as the target, so the later rename() stays within one file system and
    // replaces the name in a single step. An incomplete file never carries the package's name.
    const QString part = target + QStringLiteral(".part");

    const bool checkable = package.isCheckable();
    if (entryExists(target)) {
        if (isRegularFileNoLink(target)) {
            auto verify = verifyUpdateFile(target, package.sha256);
            const bool verified = co_await std::move(verify);
            // A checkable package whose digest differs falls through, to be removed and fetched
            // again. `verified` tells the caller whether the digest was really matched.
            if (verified || !checkable) co_return UpdateDownloadResult{target, verified};
        }
        if (!removeEntry(target))
            throw UpdateDownloadException(catalogText("update.cannotRemoveOld", {{QStringLiteral("path"), target}}));
    }

    // Each failed address overwrites this, so if both fail the user sees the reason of the backup
    // one.
    QString lastError;
    const QList<QUrl> addresses{package.url, package.backupUrl};
    for (const QUrl &url : addresses) {
        bool fetched = false;
        bool cancelled = false;
        try {
            auto fetch = self->_fetchTo(url, part, package.size, onProgress);
            co_await std::move(fetch);
            fetched = true;
        } catch (const DownloadCancelled &) {
            cancelled = true;
        } catch (...) {
            lastError = errorTextOf(std::current_exception());
        }
        // The flag is checked as well as the exception, since cancel() may arrive when the
        // transfer has already ended, well or badly. Without that check the loop would go on to
        // the next address.
        if (cancelled || self->_cancelled) {
            removeEntry(part);
            throw UpdateDownloadException(cancelledText());
        }
        if (!fetched) {
            removeEntry(part);
            continue;
        }
        auto verify = verifyUpdateFile(part, package.sha256);
        const bool verified = co_await std::move(verify);
        // Hashing suspends too. Without this check a file cancelled during it would still be
        // renamed into place.
        if (self->_cancelled) {
            removeEntry(part);
            throw UpdateDownloadException(cancelledText());
        }
        if (!checkable || verified) {
            // rename() replaces whatever is at the target (a link too) without
            // following it.
            if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) == 0)
                co_return UpdateDownloadResult{target, verified};
            lastError = catalogText("update.cannotSave", {{QStringLiteral("reason"), updateDownloaderSystemError(errno)}});
            removeEntry(part);
            continue;
        }
        removeEntry(part);
        lastError = catalogText("update.checksumMismatch");
    }
    // Reached only when neither address gave a usable file; by then the attempts have tried to
    // remove their partial files.
    throw UpdateDownloadException(catalogText("update.downloadFailed", {{QStringLiteral("reason"), lastError}}));
}

// Runs only inside download(), whose frame keeps this downloader alive.
QCoro::Task<void> UpdateDownloader::_fetchTo(QUrl url, QString partPath, qint64 announcedSize,
                                             ProgressCallback onProgress) {
    // A cancel() made while download() was checking the existing file is first noticed here,
    // before a file is made or a request sent.
    if (_cancelled) throw DownloadCancelled{};
    // A fresh file every time; whatever is at its name (an old partial
    // file, a link) is removed, never written through.
    if (!removeEntry(partPath))
        throw std::runtime_error(catalogText("update.cannotRemove", {{QStringLiteral("path"), partPath},
                                                                     {QStringLiteral("reason"), updateDownloaderSystemError(errno)}})
                                     .toStdString());
    // O_EXCL makes the call fail if something has taken the name since the removal above, instead
    // of opening it. Mode 0600 keeps the file to its owner.
    const int fd = ::open(QFile::encodeName(partPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600);
    if (fd < 0)
        throw std::runtime_error(catalogText("update.cannotCreate", {{QStringLiteral("path"), partPath},
                                                                     {QStringLiteral("reason"), updateDownloaderSystemError(errno)}})
                                     .toStdString());

    // State shared by this coroutine and the reply's signal handlers, which each hold it through a
    // shared_ptr. `received` counts the bytes written, a non-empty `error` stops further writing,
    // and the destructor closes the file on the paths that leave by an exception.
    struct Transfer {
        int fd = -1;
        qint64 received = 0;
        qint64 expected = 0;
        qint64 limit = maxUpdatePackageBytes;  // nothing past this is written
        bool started = false;
        QString error;
        ~Transfer() {
            if (fd >= 0) ::close(fd);
        }
    };
    auto transfer = std::make_shared<Transfer>();
    transfer->fd = fd;
    transfer->expected = announcedSize;
    // The manifest's size can lower the general maximum but never raise it. Without a size the
    // maximum stands until the answer announces a length.
    if (announcedSize > 0) transfer->limit = std::min(announcedSize, maxUpdatePackageBytes);
    const auto tooLarge = [](qint64 limit) {
        return catalogText("update.largerThanAnnounced", {{QStringLiteral("size"), limit}});
    };

    QNetworkRequest request(url);
    // With this policy Qt follows a redirect only after redirectAllowed() is emitted, which gives
    // the handler below its chance to refuse an address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(maxRedirects);
    // This limits the time without any progress, not the whole transfer, so a slow but steady
    // download may run longer.
    request.setTransferTimeout(int(receiveTimeout.count()));
    // Released with deleteLater() because the coroutine may be resumed from one of the reply's own
    // signals, where deleting it at once would destroy an object still in use.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(_client->get(request),
                                                                    [](QNetworkReply *r) { r->deleteLater(); });
    QNetworkReply *raw = reply.get();
    // Read in pieces: what the host sends waits in the socket, not in memory.
    raw->setReadBufferSize(qint64(1) << 20);
    _reply = raw;

    QObject::connect(raw, &QNetworkReply::redirected, raw, [raw, transfer](const QUrl &next) {
        if (isSecureUpdateUrl(next)) {
            emit raw->redirectAllowed();
            return;
        }
        // The text has to be set before abort(), which can emit finished and so let the coroutine
        // go on to read it. The same order holds for the aborts in `consume`.
        transfer->error = catalogText("update.redirectNotHttps",
                                      {{QStringLiteral("url"), next.toDisplayString(QUrl::RemoveUserInfo)}});
        raw->abort();
    });
    // Takes what has arrived and appends it to the file. It runs on each readyRead and at most
    // once more after the end, and does nothing once an error is recorded.
    const auto consume = [raw, transfer, onProgress, announcedSize, tooLarge] {
        if (!transfer->error.isEmpty()) return;
        const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Checked before anything is read, so the body of an error page never gets into the
        // package file.
        if (status < 200 || status > 299) {
            transfer->error = catalogText("update.httpStatus", {{QStringLiteral("status"), status}});
            raw->abort();
            return;
        }
        if (!transfer->started) {
            transfer->started = true;
            if (const qint64 length = announcedLength(raw); length > 0) {
                // The manifest's size is the limit; an answer announcing more
                // is refused before any of it is written.
                if (length > transfer->limit) {
                    transfer->error = tooLarge(transfer->limit);
                    raw->abort();
                    return;
                }
                // With a manifest size of 1000, an announced length of 1200 was refused above,
                // while 900 only changes the total shown as progress and the limit stays 1000.
                // With no manifest size, 900 becomes the limit as well.
                transfer->expected = length;
                if (announcedSize <= 0) transfer->limit = length;
            }
        }
        const QByteArray chunk = raw->readAll();
        if (chunk.isEmpty()) return;
        // The server's announced length is not relied on: with a limit of 1000 and 900 received, a
        // chunk of 150 exceeds the remaining 100 and none of it is written. `received` never
        // passes `limit`, so the difference cannot be negative.
        if (chunk.size() > transfer->limit - transfer->received) {
            transfer->error = tooLarge(transfer->limit);
            raw->abort();
            return;
        }
        QString error;
        if (!updateDownloaderWriteAll(transfer->fd, chunk, &error)) {
            transfer->error = catalogText("update.writeFailed", {{QStringLiteral("reason"), error}});
            raw->abort();
            return;
        }
        transfer->received += chunk.size();
        if (onProgress) onProgress({transfer->received, transfer->expected});
    };
    QObject::connect(raw, &QNetworkReply::readyRead, raw, consume);

    // A signal that has already been emitted would not come again, so waiting on a finished reply
    // would never end.
    if (!raw->isFinished()) {
        auto finished = qCoro(raw, &QNetworkReply::finished);
        co_await std::move(finished);
    }
    // Cleared first, so that a later cancel() does not queue an abort for a transfer that is over.
    _reply = nullptr;
    // Has to come before the reply's error is read: an abort by cancel() would otherwise be
    // reported as a time-out.
    if (_cancelled) throw DownloadCancelled{};
    // The last bytes may have arrived without a readyRead of their own; they are written before
    // the result is judged.
    if (raw->error() == QNetworkReply::NoError && raw->bytesAvailable() > 0) consume();
    // Our own reason goes first, because after an abort() the reply itself reports only a
    // cancelled operation.
    if (!transfer->error.isEmpty()) throw std::runtime_error(transfer->error.toStdString());

    const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (raw->error() != QNetworkReply::NoError) {
        // Qt also reports answers such as 404 as errors; the status then says more than the
        // general text. A status of 0 means that no HTTP answer came, so the network error is
        // used.
        if (status != 0 && (status < 200 || status > 299))
            throw std::runtime_error(
                catalogText("update.httpStatus", {{QStringLiteral("status"), status}}).toStdString());
        throw std::runtime_error(transferFailureText(raw->error()).toStdString());
    }
    if (status < 200 || status > 299)
        throw std::runtime_error(catalogText("update.httpStatus", {{QStringLiteral("status"), status}}).toStdString());
    // A successful status may come with no body, as 204 does; an empty file must not pass as a
    // package.
    if (transfer->received == 0) throw UpdateFormatError(catalogText("update.emptyResponse"));

    if (::fsync(transfer->fd) != 0 || ::close(transfer->fd) != 0) {
        transfer->fd = -1;
        throw std::runtime_error(
            catalogText("update.writeFailed", {{QStringLiteral("reason"), updateDownloaderSystemError(errno)}}).toStdString());
    }
    // Already closed above. The system may give the same number to another file, which the
    // destructor would then close.
    transfer->fd = -1;
    // Sent once more at the end, so a listener gets the final count after the file has been
    // written out and closed.
    if (onProgress) onProgress({transfer->received, transfer->expected});
}

}  // namespace moravine
