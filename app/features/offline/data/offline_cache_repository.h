#pragma once
// OfflineCacheRepository: the on-disk store of one owner's offline tracks
// under one root directory (the user's downloads, or the playback cache).
//
// Layout of the owner's directory (<root>/<scope.cacheKey()>):
//   index.json        finished downloads (version 5; older versions are
//                     upgraded on the first load and written back)
//   partials.json     unfinished downloads
//   <name> (<key8>).<ext> or <key>.media   media files
//   <key>.part, <key>.part.json            a staged download and its state
//   <key>.lyrics.json, <key>.artwork       sidecars
//
// The index is loaded once per process and path; every repository of the
// same root and owner shares that in-memory index, and each change writes
// a snapshot of it at once (atomically, in call order). The file is never
// read again in that process.
//
// All operations run on the UI thread and are synchronous (small JSON files,
// renames and deletions); callers that must not block for long copy or hash
// file contents elsewhere.
//
//   auto repo = std::make_shared<OfflineCacheRepository>(root, scope);
//   repo->initialize();
//   const auto availability = repo->evaluateAvailability(trackId);
//   if (availability.reason == OfflineAvailabilityReason::available) play(*availability.mediaPath);

#include "features/offline/data/offline_file_system.h"
#include "features/offline/domain/offline_cache_scope.h"
#include "features/offline/domain/offline_records.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace moravine {

enum class OfflineAvailabilityReason { available, missingEntry, missingFile, sizeMismatch, mediaVersionMismatch };
QString offlineAvailabilityReasonName(OfflineAvailabilityReason reason);

struct OfflineAvailability {
    OfflineAvailabilityReason reason = OfflineAvailabilityReason::missingEntry;
    std::optional<OfflineCacheEntry> entry;
    std::optional<QString> mediaPath;
};

struct OfflineQuotaResult {
    QStringList evictedTrackIds;
};

struct OfflineCacheTransferResult {
    int movedEntries = 0;
    int movedPartials = 0;
    // Stopped on request: what was moved is complete in the destination
    // and gone from the source; the rest stayed where it was.
    bool cancelled = false;
};

struct OfflineCacheTransferProgress {
    int completed = 0;
    int total = 0;
};

class OfflineCacheRepository {
public:
    using Clock = std::function<OfflineTime()>;

    OfflineCacheRepository(QString rootPath, OfflineCacheScope scope,
                           std::shared_ptr<OfflineFileSystem> fileSystem = OfflineFileSystem::shared(),
                           Clock now = offlineNow);

    const QString &rootPath() const { return _rootPath; }
    const OfflineCacheScope &scope() const { return _scope; }
    const std::shared_ptr<OfflineFileSystem> &fileSystem() const { return _fs; }
    QString scopeDirectory() const { return _directory; }

    QString partPath(const QString &trackId) const;
    QString partStatePath(const QString &trackId) const;
    QString lyricsPath(const QString &trackId) const;
    QString artworkPath(const QString &trackId) const;
    QString entryPath(const OfflineCacheEntry &entry) const;

    void initialize();

    std::optional<OfflineCacheEntry> readEntry(const QString &trackId);
    // Most recently accessed first.
    QList<OfflineCacheEntry> listEntries();
    // A blank required version skips the version check.
    OfflineAvailability evaluateAvailability(const QString &trackId,
                                             const std::optional<QString> &requiredMediaVersion = std::nullopt);
    std::optional<OfflineCacheEntry> markAccessed(const QString &trackId);
    void removeEntry(const QString &trackId);

    struct SupplementalUpdate {
        std::optional<OfflineCachedLyrics> lyrics;
        bool replaceLyrics = false;
        std::optional<QByteArray> artworkBytes;
        std::optional<QString> artworkContentType;
        bool replaceArtwork = false;
    };
    void writeSupplementalResources(const QString &trackId, const SupplementalUpdate &update);
    std::optional<OfflineCachedLyrics> readLyrics(const QString &trackId);
    std::optional<QUrl> readArtworkUri(const QString &trackId);

    // Throws OfflineArgumentError("partial.scope", "Wrong scope.") for another owner.
    void writePartial(const OfflinePartialDownload &partial);
    std::optional<OfflinePartialDownload> readPartial(const QString &trackId);
    void discardPartial(const QString &trackId);
    // Moves the staged file to its media name and records the entry.
    OfflineCacheEntry completePartial(const OfflinePartialDownload &partial);
    QString digestPart(const QString &trackId);
    bool hasPartialIndex();
    // Most recently updated first.
    QList<OfflinePartialDownload> listIndexedPartials();
    // Rebuilds partials.json from the staged files.
    QList<OfflinePartialDownload> listPartials();

    // Bytes of media, lyrics, artwork and staged files on disk.
    qint64 storageUsage();
    // Entries' bytes plus partials' downloaded bytes.
    qint64 estimatedStorageUsage(const std::optional<QList<OfflineCacheEntry>> &entries = std::nullopt,
                                 const std::optional<QList<OfflinePartialDownload>> &partials = std::nullopt);
    // Evicts least recently used entries (never protected ones) until
    // `incoming` more bytes fit; throws OfflineQuotaExceededException when
    // they cannot. Usage is measured on disk, so what is counted is what
    // eviction frees.
    OfflineQuotaResult enforceQuota(qint64 incomingBytes, qint64 quotaBytes, const QSet<QString> &protectedTrackIds = {});
    // `cancelled` is asked before each file: once it answers true the
    // transfer stops there (may run on a worker thread while nothing else
    // uses either repository).
    OfflineCacheTransferResult transferFrom(OfflineCacheRepository &source,
                                            const std::function<void(OfflineCacheTransferProgress)> &onProgress = {},
                                            const std::function<bool()> &cancelled = {});
    // Removes every download, staged file and sidecar of this owner, those
    // an older index no longer lists included.
    void clear();

    // Space promised to transfers under way into this owner's directory
    // (process-wide): counted by quotaUsage() in place of their staged files.
    void reserve(const QString &trackId, qint64 totalBytes);
    void release(const QString &trackId);
    // storageUsage() with every reservation but `trackId`'s counted at its
    // full size instead of its staged file.
    qint64 quotaUsage(const QString &trackId);

    // Forgets every in-memory index of this process (tests of loading).
    static void resetProcessStateForTests();

private:
    struct Index;
    std::shared_ptr<Index> readIndex();
    void loadIndex(Index &index);
    void writeIndex(const Index &index);
    OfflineCacheEntry upgradeEntry(OfflineCacheEntry entry);
    QString resourcePath(const std::optional<QString> &recorded, const QString &fixedName) const;
    QList<OfflinePartialDownload> readPartialIndex();
    void writePartialIndex(const QList<OfflinePartialDownload> &partials);
    void updatePartialIndex(const QString &trackId, const std::optional<OfflinePartialDownload> &partial);
    void deleteEntryFiles(const OfflineCacheEntry &entry);

    QString _rootPath;
    OfflineCacheScope _scope;
    std::shared_ptr<OfflineFileSystem> _fs;
    Clock _now;
    QString _directory;
    QString _indexPath;
    QString _partialIndexPath;
};

}  // namespace moravine
