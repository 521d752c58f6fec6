#pragma once
// Where offline downloads live and the per-account objects built over that
// folder: the download folder (chosen by the listener, else a default folder
// under the application data directory), the two cache repositories of the
// signed-in account (the downloads and, below them, the playback cache), a
// download manager for each, and the player's resolver chain that finds a
// local copy of a track.
//
// Every per-account value is empty while nobody is signed in. The
// repositories are built anew whenever the sign-in state or the server
// configuration publishes, and whenever the folder changes; the resolvers
// read them at every call, so they always use the current account.
//
//   auto repo = ProviderContainer::instance().read(offlineCacheRepositoryProvider)->repository;
//   if (repo) { ... }

#include "core/providers/provider.h"
#include "features/offline/application/offline_download_manager.h"
#include "features/offline/application/offline_playback_services.h"
#include "features/offline/data/offline_cache_repository.h"
#include "features/offline/domain/offline_cache_scope.h"

#include <QSet>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

class PreferenceStore;
class ProviderContainer;

struct OfflineDownloadDirectory {
    QString path;
    bool isDefault = false;
    friend bool operator==(const OfflineDownloadDirectory &, const OfflineDownloadDirectory &) = default;
};

// The chosen folder and the folder downloads are still to be moved from,
// in the preferences.
class OfflineDownloadDirectoryStore {
public:
    virtual ~OfflineDownloadDirectoryStore() = default;
    virtual std::optional<QString> read() = 0;
    // OfflineArgumentError("directoryPath", "Must not be empty.") for a blank path.
    virtual void write(const QString &path) = 0;
    virtual std::optional<QString> readMigrationSource() = 0;
    virtual void writeMigrationSource(const QString &path) = 0;
    virtual void clearMigrationSource() = 0;
};

class StoredOfflineDownloadDirectoryStore : public OfflineDownloadDirectoryStore {
public:
    static constexpr const char *directoryKey = "offline_download_directory.v1";
    static constexpr const char *migrationSourceKey = "offline_download_migration_source.v1";

    explicit StoredOfflineDownloadDirectoryStore(std::shared_ptr<PreferenceStore> prefs);
    std::optional<QString> read() override;
    void write(const QString &path) override;
    std::optional<QString> readMigrationSource() override;
    void writeMigrationSource(const QString &path) override;
    void clearMigrationSource() override;

private:
    std::shared_ptr<PreferenceStore> _prefs;
};

// Asks the listener for a folder; none when the dialog was cancelled.
class OfflineDownloadDirectoryPicker {
public:
    virtual ~OfflineDownloadDirectoryPicker() = default;
    virtual QCoro::Task<std::optional<QString>> selectDirectory(std::optional<QString> initialDirectory) = 0;
};

// The desktop portal's folder chooser on the session bus (confirm button
// "Select").
class DialogOfflineDownloadDirectoryPicker : public OfflineDownloadDirectoryPicker {
public:
    QCoro::Task<std::optional<QString>> selectDirectory(std::optional<QString> initialDirectory) override;
};

// Trimmed; "saf://" paths unchanged; others made absolute.
QString normalizeSelectedDownloadDirectory(const QString &path);
// Creates the folder and writes and removes ".moravine-write-probe" in it.
bool isWritableOfflineDownloadDirectory(const QString &path);
// The chosen folder when it is usable, else "<application data>/moravine-offline"
// (created). Throws OfflineFileSystemError when the default folder cannot be made.
OfflineDownloadDirectory resolveOfflineDownloadDirectory(const std::optional<QString> &selectedDirectory,
                                                         const QString &applicationDataDirectory);

// "<application data>/moravine-offline", absolute and clean (not created).
QString defaultOfflineDownloadDirectoryPath(const QString &applicationDataDirectory);

// The application data folder the default download folder lies in (tests
// override it): one "Moravine" level below the platform's data folder.
extern const Provider<QString> offlineApplicationDataDirectoryProvider;
// Where earlier builds kept it: the platform's per-application folder,
// which names the maker and the application ("<data>/Moravine/Moravine").
// Their default download folder is moved from there on the first start.
extern const Provider<QString> offlineFormerApplicationDataDirectoryProvider;

// The one-time move of the former default download folder into the current
// one, for listeners who never chose a folder. It runs on a worker thread
// while the download folder reads as none (no repository touches either
// folder meanwhile); when it ends the folder provider is built again. A
// move that fails leaves everything in the former folder, which then stays
// in use for this run (and the move is tried again at the next start).
// A chosen folder is never moved.
class OfflineDefaultFolderMigration {
public:
    enum class Use { current, former, wait };
    // What the default download folder is now; starts the move when the
    // former folder holds files and the current one is missing or empty.
    Use prepare(const QString &former, const QString &current, ProviderContainer &container);
    bool isRunning() const { return _running; }

private:
    // Runs the move (or, with `finishOnly`, the rewrite of a move cut short)
    // on a worker; the folder provider is read again when it ends.
    Use startMove(const QString &former, const QString &current, ProviderContainer &container, bool finishOnly);

    QString _former;
    QString _current;
    bool _running = false;
    bool _failed = false;
    QSet<QString> _finishTried;
};
extern const Provider<OfflineDefaultFolderMigration> offlineDefaultFolderMigrationProvider;
extern const Provider<OfflineDownloadDirectoryStore> offlineDownloadDirectoryStoreProvider;
extern const Provider<OfflineDownloadDirectoryPicker> offlineDownloadDirectoryPickerProvider;

// The folder in use, or the failure to find one.
struct OfflineDownloadDirectoryValue {
    std::optional<OfflineDownloadDirectory> directory;
    std::exception_ptr error;
    // Set when the chosen folder can still be read but no longer written (a
    // read-only drive, a withdrawn permission): its downloads keep playing,
    // new ones are refused with this reason.
    QString writeProblem;
    // The former default folder is being moved into place: no folder yet.
    bool migrating = false;
};
extern const Provider<OfflineDownloadDirectoryValue> offlineDownloadDirectoryProvider;

// The account's repository of one cache, or none (signed out, the
// configuration still loading, no usable folder).
struct OfflineRepositorySlot {
    std::shared_ptr<OfflineCacheRepository> repository;
};
extern const Provider<OfflineRepositorySlot> offlineCacheRepositoryProvider;
extern const Provider<OfflineRepositorySlot> playbackCacheRepositoryProvider;

struct OfflineManagerSlot {
    std::shared_ptr<OfflineDownloadManager> manager;
};
// Over the downloads: never evicts, refuses what does not fit the quota.
extern const Provider<OfflineManagerSlot> offlineDownloadManagerProvider;
// Over the playback cache: evicts the least recently used entries.
extern const Provider<OfflineManagerSlot> playbackCacheDownloadManagerProvider;

// Asks each resolver in turn; the first answer wins.
class CompositeOfflinePlaybackSourceResolver : public OfflinePlaybackSourceResolver {
public:
    explicit CompositeOfflinePlaybackSourceResolver(QList<std::shared_ptr<OfflinePlaybackSourceResolver>> resolvers);
    QCoro::Task<std::optional<QUrl>> resolve(QString trackId) override;

private:
    QList<std::shared_ptr<OfflinePlaybackSourceResolver>> _resolvers;
};

// The file of an available entry of the repository current at the call.
class CachedOfflinePlaybackSourceResolver : public OfflinePlaybackSourceResolver {
public:
    using RepositorySource = std::function<std::shared_ptr<OfflineCacheRepository>()>;
    explicit CachedOfflinePlaybackSourceResolver(RepositorySource repository);
    QCoro::Task<std::optional<QUrl>> resolve(QString trackId) override;

private:
    RepositorySource _repository;
};

// The cover file next to a local track ("cover", "folder", "album"; jpg then png).
std::optional<QUrl> localTrackArtworkUri(const QString &trackId);
// The .lrc file next to a local track ("song.flac" -> "song.lrc") is read
// by offlineCachedLyricsProvider on a worker thread, only for a file the
// local scans found; larger files are refused.
inline constexpr qint64 maxLocalLyricsFileBytes = 4 * 1024 * 1024;

// The artwork kept with a download or a playback-cache entry (a file URI).
struct OfflineCachedArtworkValue {
    std::optional<QUrl> uri;
};
extern const ProviderFamily<OfflineCachedArtworkValue, QString> offlineCachedArtworkUriProvider;

}  // namespace moravine
