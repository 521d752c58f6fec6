#pragma once
// Downloads an update package into the user's own update folder and checks
// it against the manifest's SHA-256.
//
//   auto downloader = UpdateDownloader::create();
//   auto run = downloader->download(package, [](UpdateDownloadProgress p) { ... });
//   const UpdateDownloadResult result = co_await std::move(run);
//
// The package is written to "<folder>/<name>.part" and renamed to
// "<folder>/<name>" when it is complete (and verified, when the manifest
// gave a 64-character checksum). Files are created exclusively and never
// through a symbolic link; only https addresses are fetched (redirects too).
// Two downloads of the same package share their files, so they must not run
// at the same time: the update dialog starts at most one.
// cancel() ends a running download (the dialog calls it when it closes).
// Nothing past the announced size (the manifest's, else the answer's
// content-length, never more than maxUpdatePackageBytes) is written: the
// download of that address stops there.

#include "features/updates/domain/update_models.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;
class QNetworkReply;

namespace moravine {

struct UpdateDownloadProgress {
    qint64 receivedBytes = 0;
    qint64 totalBytes = 0;  // 0 or less: not known
    // received / total clamped to 0..1; none while the total is not known.
    std::optional<double> fraction() const;
};

struct UpdateDownloadResult {
    QString file;
    bool verified = false;
};

class UpdateDownloadException : public std::runtime_error {
public:
    explicit UpdateDownloadException(const QString &message)
        : std::runtime_error(message.toStdString()), _message(message) {}
    const QString &message() const { return _message; }

private:
    QString _message;
};

// One place the update folder may be: a label for the error text and a
// function that answers the folder (created when needed) or throws
// std::runtime_error with the reason.
struct UpdateDirectoryCandidate {
    QString label;
    std::function<QString()> make;
};

// The folders tried, in order: "updates" in the application-data folder
// ("application-support"), in the cache folder ("application-cache"), a new
// folder "moravine-updates-XXXXXX" in the temporary folder
// ("system-temp-unique"), "updates" beside the program ("exe-directory") and
// "moravine-updates" in the temporary folder ("system-temp-fixed"). Every
// one is the user's own, mode 0700 (privateUpdateFolder).
QList<UpdateDirectoryCandidate> defaultUpdateDirectoryCandidates();

// `folder`, created with its parents when missing; throws std::runtime_error
// with the reason when it is a link or not a folder, belongs to another
// user, or cannot be made private (mode 0700) and writable.
QString privateUpdateFolder(const QString &folder);

// The first candidate that answers a folder; UpdateDownloadException listing
// every refusal when none does. The candidates are tried one after another
// (on a worker thread: they touch the file system).
QCoro::Task<QString> updateDownloadDirectory(QList<UpdateDirectoryCandidate> candidates);
QCoro::Task<QString> updateDownloadDirectory();

// Whether the regular file at `path` (not a link) has the SHA-256 `sha256`
// (64 lower-case hex characters; any other length gives false without
// reading). Blocking: call it off the UI thread (verifyUpdateFile).
bool verifyUpdateFileSync(const QString &path, const QString &sha256);
QCoro::Task<bool> verifyUpdateFile(QString path, QString sha256);

class UpdateDownloader : public std::enable_shared_from_this<UpdateDownloader> {
public:
    using ProgressCallback = std::function<void(UpdateDownloadProgress)>;
    using DirectoryResolver = std::function<QCoro::Task<QString>()>;

    static inline constexpr std::chrono::milliseconds receiveTimeout{600000};
    static inline constexpr int maxRedirects = 8;

    // `directory` answers the folder to download into (the default order of
    // folders when not given).
    static std::shared_ptr<UpdateDownloader> create(DirectoryResolver directory = {});
    ~UpdateDownloader();

    QCoro::Task<UpdateDownloadResult> download(UpdatePackage package, ProgressCallback onProgress);

    // Aborts the running download; it fails with the cancelled text.
    void cancel();
    bool isCancelled() const { return _cancelled; }

private:
    explicit UpdateDownloader(DirectoryResolver directory);

    QCoro::Task<void> _fetchTo(QUrl url, QString partPath, qint64 announcedSize, ProgressCallback onProgress);

    DirectoryResolver _directory;
    std::unique_ptr<QNetworkAccessManager> _client;
    QPointer<QNetworkReply> _reply;
    bool _cancelled = false;
};

}  // namespace moravine
