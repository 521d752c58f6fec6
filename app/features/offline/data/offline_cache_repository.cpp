/*
 * Keeps the downloaded tracks of one scope in a folder of their own: media files with lyrics and
 * artwork beside them, listed in index.json, and unfinished downloads as a .part file with a state
 * file, listed in partials.json. A download is recorded with writePartial, becomes an entry in
 * completePartial and then gets its sidecars from writeSupplementalResources. Index changes are
 * made in a snapshot shared by the process and then written to disk as a whole. enforceQuota frees
 * space by last access and counts what running downloads have reserved. transferFrom moves the
 * content over from another root folder.
 */
#include "features/offline/data/offline_cache_repository.h"

#include "features/offline/domain/offline_errors.h"
#include "features/offline/domain/offline_file_names.h"

#include "core/diagnostics/diag_log.h"

#include <QDateTime>
#include <QJsonArray>
#include <QMutexLocker>
#include <QRecursiveMutex>
#include <QThread>

#include <algorithm>

namespace moravine {

// The form index.json has in memory. order and entries hold the same ids, so put and remove change
// both, and code that clears one must clear the other.
struct OfflineCacheRepository::Index {
    QList<QString> order;  // insertion order
    QHash<QString, OfflineCacheEntry> entries;
    // False when the index may have lost entries (it was missing while media
    // files were there, or unreadable): files it does not list may then be
    // downloads of this user and are never deleted for not being listed.
    // Kept in the file ("incomplete") so a restart does not forget it.
    bool complete = true;

    bool contains(const QString &id) const { return entries.contains(id); }
    // Replacing an entry keeps its place: putting A, B and then A again leaves the order A, B.
    // Appending a second time would make values() list A twice.
    void put(const OfflineCacheEntry &entry) {
        if (!entries.contains(entry.trackId)) order.append(entry.trackId);
        entries.insert(entry.trackId, entry);
    }
    void remove(const QString &id) {
        if (entries.remove(id)) order.removeOne(id);
    }
    // The sorts by access time are stable, so the insertion order returned here decides between
    // entries with the same time.
    QList<OfflineCacheEntry> values() const {
        QList<OfflineCacheEntry> list;
        list.reserve(order.size());
        for (const QString &id : order) list.append(entries.value(id));
        return list;
    }
};

namespace {

// The indexes, their snapshots and the reservations are shared by every
// repository of the process, and repositories are used from worker threads
// (a cover looked up off the GUI thread, a transfer) as well as from the GUI
// thread: every operation on them holds this lock (recursive: operations call
// one another).
QRecursiveMutex &indexLock() {
    static QRecursiveMutex lock;
    return lock;
}

// Shared by every repository of the process, keyed by index path.
QHash<QString, std::shared_ptr<void>> &indexSnapshots() {
    static QHash<QString, std::shared_ptr<void>> snapshots;
    return snapshots;
}

// Owner directory -> track id -> promised total bytes.
QHash<QString, QHash<QString, qint64>> &reservations() {
    static QHash<QString, QHash<QString, qint64>> all;
    return all;
}

const QString kIndexFile = QStringLiteral("index.json");
const QString kPartialIndexFile = QStringLiteral("partials.json");

}  // namespace

QString offlineAvailabilityReasonName(OfflineAvailabilityReason reason) {
    // There is no default case, so the compiler can warn when an enumerator is added without a
    // name here. A value not listed ends at the empty string below.
    switch (reason) {
    case OfflineAvailabilityReason::available: return QStringLiteral("OfflineAvailabilityReason.available");
    case OfflineAvailabilityReason::missingEntry: return QStringLiteral("OfflineAvailabilityReason.missingEntry");
    case OfflineAvailabilityReason::missingFile: return QStringLiteral("OfflineAvailabilityReason.missingFile");
    case OfflineAvailabilityReason::sizeMismatch: return QStringLiteral("OfflineAvailabilityReason.sizeMismatch");
    case OfflineAvailabilityReason::mediaVersionMismatch:
        return QStringLiteral("OfflineAvailabilityReason.mediaVersionMismatch");
    }
    return {};
}

// Works out the paths and leaves the disk alone. Snapshots are keyed by the index path and
// reservations by the folder, so two repositories with the same root path and scope share both.
OfflineCacheRepository::OfflineCacheRepository(QString rootPath, OfflineCacheScope scope,
                                               std::shared_ptr<OfflineFileSystem> fileSystem, Clock now)
    : _rootPath(std::move(rootPath)), _scope(std::move(scope)), _fs(std::move(fileSystem)), _now(std::move(now)) {
    _directory = offlineJoinPath(_rootPath, _scope.cacheKey());
    _indexPath = offlineJoinPath(_directory, kIndexFile);
    _partialIndexPath = offlineJoinPath(_directory, kPartialIndexFile);
}

QString OfflineCacheRepository::partPath(const QString &trackId) const {
    return offlineJoinPath(_directory, offlinePartFileName(trackId));
}
QString OfflineCacheRepository::partStatePath(const QString &trackId) const {
    return offlineJoinPath(_directory, offlinePartStateFileName(trackId));
}
QString OfflineCacheRepository::lyricsPath(const QString &trackId) const {
    return offlineJoinPath(_directory, offlineLyricsFileName(trackId));
}
QString OfflineCacheRepository::artworkPath(const QString &trackId) const {
    return offlineJoinPath(_directory, offlineArtworkFileName(trackId));
}
QString OfflineCacheRepository::entryPath(const OfflineCacheEntry &entry) const {
    // Entries only ever hold names that passed isSafeManagedFileName.
    return offlineJoinPath(_directory, entry.fileName);
}

// Runs again before many operations, so it has to accept a folder that already exists.
void OfflineCacheRepository::initialize() { _fs->createDirectory(_directory); }

// Forgets the snapshots and the promised bytes but leaves the files, so the next readIndex() loads
// from disk as it would after a restart.
void OfflineCacheRepository::resetProcessStateForTests() {
    const QMutexLocker lock(&indexLock());
    indexSnapshots().clear();
    reservations().clear();
}

// ---- index ----

std::shared_ptr<OfflineCacheRepository::Index> OfflineCacheRepository::readIndex() {
    const QMutexLocker lock(&indexLock());
    auto &snapshots = indexSnapshots();
    // The file is loaded once per path and then served from memory, so a later change made to it
    // by another process is not seen. Callers get the same object: a put or remove shows to the
    // others before writeIndex() has stored it. The map holds shared_ptr<void>, and the cast fits
    // because what goes in below is an Index.
    if (auto it = snapshots.find(_indexPath); it != snapshots.end()) return std::static_pointer_cast<Index>(*it);
    auto index = std::make_shared<Index>();
    loadIndex(*index);  // throws on failures other than a missing or malformed file
    // Inserted after the load has succeeded. When loadIndex() throws, no half-filled index stays
    // behind and the next call tries again.
    snapshots.insert(_indexPath, index);
    return index;
}

// Fills the index from disk and decides whether it counts as whole. No file and no media is a
// fresh start and stays complete. A missing file beside media, or a malformed one, clears
// complete, which keeps enforceQuota() from deleting files the index does not list. A read error
// other than "not found" is passed on, so a disk problem is not mistaken for an empty index.
void OfflineCacheRepository::loadIndex(Index &index) {
    initialize();
    const auto unknown = [&](const QString &why) {
        index.complete = false;
        DiagLog::warn(QStringLiteral("offline"), QStringLiteral("offline_index_unknown_files_kept"),
                      {{QStringLiteral("index"), _indexPath}}, why);
    };
    const auto holdsMedia = [&] {
        for (const OfflineFileInfo &file : _fs->listFiles(_directory))
            if (isManagedOfflineFile(file.path)) return true;
        return false;
    };
    if (!_fs->fileExists(_indexPath)) {
        if (holdsMedia()) unknown(QStringLiteral("the index is missing while downloaded files are there"));
        return;
    }
    QString text;
    // Up to three reads with 30 ms between them, so a file that stays away costs about 60 ms of
    // sleep, with the index lock held by readIndex() meanwhile. Other errors leave on the first
    // attempt.
    for (int attempt = 1;; ++attempt) {
        try {
            text = _fs->readString(_indexPath);
            break;
        } catch (const OfflineFileSystemError &error) {
            // Removed by another process between the check and the read.
            if (!error.notFound || attempt >= 3) {
                if (error.notFound) {
                    if (holdsMedia()) unknown(QStringLiteral("the index disappeared while it was read"));
                    return;
                }
                throw;
            }
            QThread::msleep(30);
        }
    }
    // A parse error leaves root null, so broken text and valid JSON of the wrong shape take the
    // same path below.
    QJsonValue root;
    try {
        root = offline_json::parse(text.toUtf8());
    } catch (const OfflineFormatError &) {
    }
    if (!root.isObject() || !root.toObject().value(QLatin1String("entries")).isArray()) {
        // Kept for whoever wants to recover it; the next write replaces it.
        const QString aside = _indexPath + QStringLiteral(".unreadable-%1").arg(QDateTime::currentMSecsSinceEpoch());
        // Keeping a copy is best effort: failing to make one must not stop the index from opening.
        try {
            _fs->copyFile(_indexPath, aside);
        } catch (const OfflineFileSystemError &) {
        }
        unknown(QStringLiteral("the index cannot be read; a copy is kept as %1").arg(aside));
        return;
    }
    const QJsonObject object = root.toObject();
    if (object.value(QLatin1String("incomplete")).toBool(false)) index.complete = false;
    const QJsonValue version = object.value(QLatin1String("version"));
    // A version other than the number 5, or none, sends the entries through upgradeEntry(). The
    // result is written back once after the loop, so the next start skips this work.
    const bool needsUpgrade = !(version.isDouble() && version.toDouble() == 5.0);
    for (const QJsonValue &item : object.value(QLatin1String("entries")).toArray()) {
        if (!item.isObject()) continue;
        OfflineCacheEntry entry = OfflineCacheEntry::fromJson(item.toObject());
        // The file name is later joined to the folder and used for renames and deletes, so a name
        // that could lead elsewhere is refused here, and entryPath() relies on it. A negative size
        // would lower the usage sums.
        if (entry.trackId.isEmpty() || entry.bytes < 0 || !isSafeManagedFileName(entry.fileName)) continue;
        if (needsUpgrade) entry = upgradeEntry(entry);
        index.put(entry);
    }
    if (needsUpgrade) writeIndex(index);
}

// Moves the files of an older entry to the current names and returns the entry as it then stands.
// A file is renamed only while its target is absent, so an upgrade that was interrupted before the
// index was written can run again: it finds the moved files in place and just corrects the record.
OfflineCacheEntry OfflineCacheRepository::upgradeEntry(OfflineCacheEntry entry) {
    const QString legacy = offlineLegacyMediaFileName(entry.trackId);
    QString wanted = humanMediaFileName(entry.trackId, entry.trackSnapshot);
    // When the snapshot gives no better name than the legacy one but the recorded name already has
    // the human form, the recorded one stays. Otherwise the upgrade would rename the file back to
    // the legacy name.
    if (wanted == legacy && matchesHumanMediaFileNamePattern(entry.fileName)) wanted = entry.fileName;
    const QString wantedPath = offlineJoinPath(_directory, wanted);
    if (!_fs->fileExists(wantedPath)) {
        // The recorded name is tried before the legacy one, and the first file found is moved.
        // With neither on disk the entry still takes the wanted name, and evaluateAvailability()
        // then reports missingFile.
        for (const QString &candidate : {entry.fileName, legacy}) {
            if (!isSafeManagedFileName(candidate)) continue;
            const QString path = offlineJoinPath(_directory, candidate);
            if (!_fs->fileExists(path)) continue;
            _fs->rename(path, wantedPath);
            break;
        }
    }
    entry.fileName = wanted;

    const QString lyricsName = offlineLyricsFileName(entry.trackId);
    const QString lyricsTarget = offlineJoinPath(_directory, lyricsName);
    if (!_fs->fileExists(lyricsTarget) && isSafeManagedFileName(entry.resources.lyricsFileName)) {
        const QString path = offlineJoinPath(_directory, *entry.resources.lyricsFileName);
        if (_fs->fileExists(path)) _fs->rename(path, lyricsTarget);
    }
    // The record follows the disk: the name is set when the file is there, even if the old entry
    // did not mention it, and cleared when it is not.
    entry.resources.lyricsFileName = _fs->fileExists(lyricsTarget) ? std::optional(lyricsName) : std::nullopt;

    const QString artworkName = offlineArtworkFileName(entry.trackId);
    const QString artworkTarget = offlineJoinPath(_directory, artworkName);
    if (!_fs->fileExists(artworkTarget)) {
        // The recorded name comes first, then the name derived from the artwork URL in the
        // snapshot, for entries that recorded none or whose recorded file is gone.
        for (const auto &candidate :
             {entry.resources.artworkFileName, localOfflineArtworkFileName(entry.trackSnapshot.artworkUrl)}) {
            if (!isSafeManagedFileName(candidate)) continue;
            const QString path = offlineJoinPath(_directory, *candidate);
            if (!_fs->fileExists(path)) continue;
            _fs->rename(path, artworkTarget);
            break;
        }
    }
    if (_fs->fileExists(artworkTarget)) {
        entry.resources.artworkFileName = artworkName;
        entry.trackSnapshot.artworkUrl = _fs->fileUri(artworkTarget).toString();
    } else {
        entry.resources.artworkFileName.reset();
        entry.resources.artworkContentType.reset();
    }
    return entry;
}

// Writes the whole index again, sorted by track id, so the same entries give the same file
// whatever order they were added in. Insertion order is therefore lost on a restart: the next load
// puts the entries in id order. The "incomplete" key is present only while the index may have lost
// entries.
void OfflineCacheRepository::writeIndex(const Index &index) {
    const QMutexLocker lock(&indexLock());
    QList<OfflineCacheEntry> entries = index.values();
    std::sort(entries.begin(), entries.end(),
              [](const OfflineCacheEntry &a, const OfflineCacheEntry &b) { return a.trackId < b.trackId; });
    QList<QByteArray> items;
    for (const auto &entry : entries) items << entry.toJson();
    const QByteArray json =
        index.complete
            ? offline_json::object({{"entries", offline_json::array(items)}, {"scope", _scope.toJson()}, {"version", "5"}})
            : offline_json::object({{"entries", offline_json::array(items)},
                                    {"incomplete", "true"},
                                    {"scope", _scope.toJson()},
                                    {"version", "5"}});
    _fs->writeBytesAtomically(_indexPath, json);
}

// Hands out a copy, so changing it does not touch the shared index. A change has to go through
// put() and writeIndex().
std::optional<OfflineCacheEntry> OfflineCacheRepository::readEntry(const QString &trackId) {
    const QMutexLocker lock(&indexLock());
    const auto index = readIndex();
    if (!index->contains(trackId)) return std::nullopt;
    return index->entries.value(trackId);
}

// Most recently used first. enforceQuota() sorts the other way round, because it evicts from the
// oldest end.
QList<OfflineCacheEntry> OfflineCacheRepository::listEntries() {
    const QMutexLocker lock(&indexLock());
    QList<OfflineCacheEntry> entries = readIndex()->values();
    std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
        return a.lastAccessedAt > b.lastAccessedAt;
    });
    return entries;
}

// Checks the entry, the file, its size and then the version, and the first failure decides the
// reason. An entry of 5000 bytes with a file of 4096 gives sizeMismatch, whatever its version. A
// missing or blank required version skips the last check, and spaces around it are ignored. After
// missingEntry, the results carry the entry and path too, so the caller can act on them.
OfflineAvailability OfflineCacheRepository::evaluateAvailability(const QString &trackId,
                                                                 const std::optional<QString> &requiredMediaVersion) {
    const auto entry = readEntry(trackId);
    if (!entry) return {OfflineAvailabilityReason::missingEntry, std::nullopt, std::nullopt};
    const QString path = entryPath(*entry);
    if (!_fs->fileExists(path)) return {OfflineAvailabilityReason::missingFile, entry, path};
    if (_fs->fileLength(path) != entry->bytes) return {OfflineAvailabilityReason::sizeMismatch, entry, path};
    if (requiredMediaVersion && !requiredMediaVersion->trimmed().isEmpty() &&
        entry->metadata.mediaVersion != requiredMediaVersion->trimmed())
        return {OfflineAvailabilityReason::mediaVersionMismatch, entry, path};
    return {OfflineAvailabilityReason::available, entry, path};
}

// Stamps the track with the current time, which puts it at the far end of the eviction order. An
// entry whose media file is gone is not stamped and gives nullopt, as an unknown id does. A
// successful call rewrites the whole index file.
std::optional<OfflineCacheEntry> OfflineCacheRepository::markAccessed(const QString &trackId) {
    const QMutexLocker lock(&indexLock());
    const auto index = readIndex();
    if (!index->contains(trackId)) return std::nullopt;
    OfflineCacheEntry entry = index->entries.value(trackId);
    if (!_fs->fileExists(entryPath(entry))) return std::nullopt;
    entry.lastAccessedAt = _now();
    index->put(entry);
    writeIndex(*index);
    return entry;
}

// Lyrics and artwork are optional, so deleteFile() is also called here for files that may not
// exist.
void OfflineCacheRepository::deleteEntryFiles(const OfflineCacheEntry &entry) {
    _fs->deleteFile(entryPath(entry));
    _fs->deleteFile(lyricsPath(entry.trackId));
    _fs->deleteFile(artworkPath(entry.trackId));
}

void OfflineCacheRepository::removeEntry(const QString &trackId) {
    const QMutexLocker lock(&indexLock());
    const auto index = readIndex();
    if (!index->contains(trackId)) return;
    // Copied before the removal, because deleteEntryFiles() still needs the file name and the
    // indexed entry is gone by then.
    const OfflineCacheEntry entry = index->entries.value(trackId);
    index->remove(trackId);
    deleteEntryFiles(entry);
    writeIndex(*index);
}

// ---- sidecars ----

void OfflineCacheRepository::writeSupplementalResources(const QString &trackId, const SupplementalUpdate &update) {
    const QMutexLocker lock(&indexLock());
    const auto index = readIndex();
    if (!index->contains(trackId)) return;
    OfflineCacheEntry entry = index->entries.value(trackId);
    OfflineSupplementalResources resources = entry.resources;
    // The replace flags tell "leave it alone" from "remove it". With replaceLyrics false the
    // lyrics stay as they are; with it true, missing or blank lyrics delete the file and other
    // lyrics overwrite it. Artwork below works the same way, with empty bytes in place of blank
    // text.
    if (update.replaceLyrics) {
        if (!update.lyrics || update.lyrics->content.trimmed().isEmpty()) {
            _fs->deleteFile(lyricsPath(trackId));
            resources.lyricsFileName.reset();
        } else {
            _fs->writeBytesAtomically(lyricsPath(trackId), update.lyrics->encode());
            resources.lyricsFileName = offlineLyricsFileName(trackId);
        }
    }
    if (update.replaceArtwork) {
        if (!update.artworkBytes || update.artworkBytes->isEmpty()) {
            _fs->deleteFile(artworkPath(trackId));
            resources.artworkFileName.reset();
            resources.artworkContentType.reset();
        } else {
            _fs->writeBytesAtomically(artworkPath(trackId), *update.artworkBytes);
            resources.artworkFileName = offlineArtworkFileName(trackId);
            resources.artworkContentType = update.artworkContentType;
        }
    }
    if (resources.artworkFileName)
        entry.trackSnapshot.artworkUrl = _fs->fileUri(artworkPath(trackId)).toString();
    else
        entry.trackSnapshot.artworkUrl.reset();
    entry.resources = resources;
    // The entry may have been removed while the files were written.
    if (!index->contains(trackId)) return;
    index->put(entry);
    writeIndex(*index);
}

// A recorded name that passes the check wins. Otherwise the fixed name is used, so a sidecar on
// disk is found even when the entry does not record it.
QString OfflineCacheRepository::resourcePath(const std::optional<QString> &recorded, const QString &fixedName) const {
    return offlineJoinPath(_directory, isSafeManagedFileName(recorded) ? *recorded : fixedName);
}

// The entry has to exist first: a lyrics file without one is not read. readArtworkUri() keeps the
// same rule.
std::optional<OfflineCachedLyrics> OfflineCacheRepository::readLyrics(const QString &trackId) {
    const auto entry = readEntry(trackId);
    if (!entry) return std::nullopt;
    const QString path = resourcePath(entry->resources.lyricsFileName, offlineLyricsFileName(trackId));
    if (!_fs->fileExists(path)) return std::nullopt;
    return OfflineCachedLyrics::tryDecode(_fs->readBytes(path));
}

std::optional<QUrl> OfflineCacheRepository::readArtworkUri(const QString &trackId) {
    const auto entry = readEntry(trackId);
    if (!entry) return std::nullopt;
    const QString path = resourcePath(entry->resources.artworkFileName, offlineArtworkFileName(trackId));
    if (!_fs->fileExists(path)) return std::nullopt;
    return _fs->fileUri(path);
}

// ---- partial downloads ----

void OfflineCacheRepository::writePartial(const OfflinePartialDownload &partial) {
    if (!(partial.scope == _scope)) throw OfflineArgumentError(QStringLiteral("partial.scope"), QStringLiteral("Wrong scope."));
    initialize();
    // The state is stored twice. The file beside the .part is what readPartial() resumes from, and
    // partials.json lists the downloads without opening each state file. listPartials() can build
    // the second from the first.
    _fs->writeBytesAtomically(partStatePath(partial.trackId), partial.toJson());
    updatePartialIndex(partial.trackId, partial);
}

// Gives the state a download can resume from, or nullopt when it has to start over. Both files
// must exist and the state must name this scope and track. The length of the staged file replaces
// the recorded count: with a total of 100 and 80 bytes staged it resumes at 80, while 120 bytes
// staged cannot belong to that total and are refused.
std::optional<OfflinePartialDownload> OfflineCacheRepository::readPartial(const QString &trackId) {
    initialize();
    const QString part = partPath(trackId);
    const QString state = partStatePath(trackId);
    if (!_fs->fileExists(part) || !_fs->fileExists(state)) return std::nullopt;
    try {
        const QJsonValue json = offline_json::parse(_fs->readBytes(state));
        if (!json.isObject()) return std::nullopt;
        OfflinePartialDownload partial = OfflinePartialDownload::fromJson(json.toObject());
        if (!(partial.scope == _scope) || partial.trackId != trackId) return std::nullopt;
        const qint64 length = _fs->fileLength(part);
        if (partial.totalBytes && *partial.totalBytes < length) return std::nullopt;
        partial.downloadedBytes = length;
        return partial;
    } catch (const OfflineFormatError &) {
        return std::nullopt;
    }
}

// After this readPartial() finds nothing, so the next download of the track starts from zero.
void OfflineCacheRepository::discardPartial(const QString &trackId) {
    _fs->deleteFile(partPath(trackId));
    _fs->deleteFile(partStatePath(trackId));
    updatePartialIndex(trackId, std::nullopt);
}

// Turns a staged download into an entry. The count in partial must equal the length of the file:
// 1000 counted with 990 on disk throws. These checks come before the first change, so a refused
// call leaves both the staged files and an existing entry as they were.
OfflineCacheEntry OfflineCacheRepository::completePartial(const OfflinePartialDownload &partial) {
    const QMutexLocker lock(&indexLock());
    if (!(partial.scope == _scope)) throw OfflineArgumentError(QStringLiteral("partial.scope"), QStringLiteral("Wrong scope."));
    const QString part = partPath(partial.trackId);
    if (!_fs->fileExists(part))
        throw OfflineStateError(QStringLiteral("No partial file exists for %1.").arg(partial.trackId));
    const qint64 length = _fs->fileLength(part);
    if (length != partial.downloadedBytes)
        throw OfflineStateError(QStringLiteral("Partial byte count does not match the staged file."));
    const auto index = readIndex();
    const QString mediaName = humanMediaFileName(partial.trackId, partial.trackSnapshot);
    // The old files must go before the rename. The new media can have the same name as the old,
    // and deleting afterwards would remove what was just downloaded. The old lyrics and artwork go
    // too, and the new entry has no sidecars until writeSupplementalResources() adds them.
    if (index->contains(partial.trackId)) {
        const OfflineCacheEntry old = index->entries.value(partial.trackId);
        index->remove(partial.trackId);
        deleteEntryFiles(old);
    }
    _fs->rename(part, offlineJoinPath(_directory, mediaName));
    _fs->deleteFile(partStatePath(partial.trackId));
    updatePartialIndex(partial.trackId, std::nullopt);
    OfflineCacheEntry entry;
    entry.trackId = partial.trackId;
    entry.fileName = mediaName;
    entry.bytes = length;
    entry.metadata = partial.metadata;
    entry.trackSnapshot = partial.trackSnapshot;
    // A finished download counts as just used, so it does not become the first candidate for
    // eviction.
    entry.completedAt = entry.lastAccessedAt = _now();
    index->put(entry);
    writeIndex(*index);
    return entry;
}

QString OfflineCacheRepository::digestPart(const QString &trackId) { return _fs->digestSha256(partPath(trackId)); }

// Tells an index that was never written from one that is empty; readPartialIndex() returns an
// empty list for both.
bool OfflineCacheRepository::hasPartialIndex() { return _fs->fileExists(_partialIndexPath); }

QList<OfflinePartialDownload> OfflineCacheRepository::readPartialIndex() {
    initialize();
    if (!_fs->fileExists(_partialIndexPath)) return {};
    QList<OfflinePartialDownload> partials;
    // A malformed file gives an empty list instead of an error. Records of another scope or
    // without a track id are left out.
    try {
        const QJsonValue root = offline_json::parse(_fs->readBytes(_partialIndexPath));
        if (!root.isObject() || !root.toObject().value(QLatin1String("partials")).isArray()) return {};
        const QString key = _scope.cacheKey();
        for (const QJsonValue &item : root.toObject().value(QLatin1String("partials")).toArray()) {
            if (!item.isObject()) continue;
            OfflinePartialDownload partial = OfflinePartialDownload::fromJson(item.toObject());
            if (partial.scope.cacheKey() != key || partial.trackId.trimmed().isEmpty()) continue;
            // The bytes downloaded are those in the staged file: the count
            // recorded during the transfer can run ahead of what reached the
            // disk before a crash.
            const QString part = partPath(partial.trackId);
            // A record without a staged file stays in the list with 0 bytes, whereas readPartial()
            // gives nullopt for it.
            partial.downloadedBytes = _fs->fileExists(part) ? _fs->fileLength(part) : 0;
            partials.append(partial);
        }
    } catch (const OfflineFormatError &) {
        return {};
    }
    return partials;
}

void OfflineCacheRepository::writePartialIndex(const QList<OfflinePartialDownload> &partials) {
    QList<OfflinePartialDownload> sorted = partials;
    std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.trackId < b.trackId; });
    QList<QByteArray> items;
    for (const auto &partial : sorted) items << partial.toJson();
    _fs->writeBytesAtomically(_partialIndexPath,
                              offline_json::object({{"partials", offline_json::array(items)},
                                                    {"scope", _scope.toJson()},
                                                    {"version", "1"}}));
}

// Reads the list, changes it and writes it back whole. The old record of the track is taken out
// first, so a new one replaces it instead of standing beside it; nullopt just takes it out.
void OfflineCacheRepository::updatePartialIndex(const QString &trackId,
                                                const std::optional<OfflinePartialDownload> &partial) {
    QList<OfflinePartialDownload> partials = readPartialIndex();
    partials.removeIf([&](const OfflinePartialDownload &p) { return p.trackId == trackId; });
    if (partial) partials.append(*partial);
    writePartialIndex(partials);
}

// Latest update first, going by partials.json alone. This avoids opening the state files, but a
// partial missing from that index is not seen; listPartials() finds it.
QList<OfflinePartialDownload> OfflineCacheRepository::listIndexedPartials() {
    QList<OfflinePartialDownload> partials = readPartialIndex();
    std::stable_sort(partials.begin(), partials.end(), [](const auto &a, const auto &b) { return a.updatedAt > b.updatedAt; });
    return partials;
}

// Searches the folder for state files and rewrites partials.json with the result, so records that
// can no longer be resumed drop out of the index and forgotten ones come back. A state file that
// cannot be parsed is skipped without ending the search.
QList<OfflinePartialDownload> OfflineCacheRepository::listPartials() {
    initialize();
    QList<OfflinePartialDownload> kept;
    for (const OfflineFileInfo &file : _fs->listFiles(_directory)) {
        if (!file.path.endsWith(QLatin1String(".part.json"))) continue;
        try {
            const QJsonValue json = offline_json::parse(_fs->readBytes(file.path));
            if (!json.isObject()) continue;
            const OfflinePartialDownload record = OfflinePartialDownload::fromJson(json.toObject());
            if (!(record.scope == _scope) || record.trackId.isEmpty()) continue;
            // The record above serves to learn the track id. readPartial() then checks that the
            // staged file is there and fits, and sets the real byte count.
            if (auto partial = readPartial(record.trackId)) kept.append(*partial);
        } catch (const OfflineFormatError &) {
            continue;
        }
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) { return a.updatedAt > b.updatedAt; });
    writePartialIndex(kept);
    return kept;
}

// ---- space ----

qint64 OfflineCacheRepository::storageUsage() {
    qint64 total = 0;
    for (const OfflineFileInfo &file : _fs->listFiles(_directory))
        if (isManagedOfflineFile(file.path) || file.path.endsWith(QLatin1String(".part"))) total += file.bytes;
    return total;
}

// Promises room for the full size of a download before its bytes arrive, so that downloads running
// side by side do not count on the same free space. Reserving again replaces the earlier figure.
// The promise lives in memory and counts until release() is called for the track.
void OfflineCacheRepository::reserve(const QString &trackId, qint64 totalBytes) {
    const QMutexLocker lock(&indexLock());
    reservations()[_directory].insert(trackId, totalBytes);
}

void OfflineCacheRepository::release(const QString &trackId) {
    const QMutexLocker lock(&indexLock());
    auto it = reservations().find(_directory);
    if (it == reservations().end()) return;
    it->remove(trackId);
    if (it->isEmpty()) reservations().erase(it);
}

// Space taken from the point of view of trackId. Other reserved downloads count with their
// promised size, and their .part files are skipped so as not to count twice. The promise of
// trackId is left out, but bytes it has already staged count. With 200 bytes of media, A promised
// 100 with 30 staged and B promised 50 with 20 staged, the usage for A is 50 + 200 + 30 = 280.
qint64 OfflineCacheRepository::quotaUsage(const QString &trackId) {
    const QMutexLocker lock(&indexLock());
    const QHash<QString, qint64> reserved = reservations().value(_directory);
    QSet<QString> reservedParts;
    qint64 promised = 0;
    for (auto it = reserved.begin(); it != reserved.end(); ++it) {
        if (it.key() == trackId) continue;
        reservedParts.insert(offlinePartFileName(it.key()));
        promised += it.value();
    }
    qint64 total = promised;
    for (const OfflineFileInfo &file : _fs->listFiles(_directory)) {
        if (isManagedOfflineFile(file.path)) {
            total += file.bytes;
        } else if (file.path.endsWith(QLatin1String(".part")) &&
                   !reservedParts.contains(offlineLastPathComponent(file.path))) {
            total += file.bytes;
        }
    }
    return total;
}

// Adds up the media sizes in the index and the staged bytes without listing the folder, so lyrics,
// artwork and unlisted files are not in the sum. Passing lists the caller already has saves
// reading them again.
qint64 OfflineCacheRepository::estimatedStorageUsage(const std::optional<QList<OfflineCacheEntry>> &entries,
                                                     const std::optional<QList<OfflinePartialDownload>> &partials) {
    qint64 total = 0;
    for (const auto &entry : entries ? *entries : listEntries()) total += entry.bytes;
    for (const auto &partial : partials ? *partials : listIndexedPartials()) total += partial.downloadedBytes;
    return total;
}

// Makes room for incomingBytes: first it deletes files the index does not list, then it evicts
// entries by oldest access until the rest fits. With a quota of 1000, 900 used and 300 incoming,
// evicting 150 leaves 1050, still too much, and evicting 120 more leaves 930, so it stops. If it
// still does not fit it throws, and what was evicted stays evicted.
OfflineQuotaResult OfflineCacheRepository::enforceQuota(qint64 incomingBytes, qint64 quotaBytes,
                                                        const QSet<QString> &protectedTrackIds) {
    const QMutexLocker lock(&indexLock());
    if (quotaBytes < 0 || incomingBytes < 0)
        throw OfflineArgumentError(QStringLiteral("quotaBytes"),
                                   QStringLiteral("Quota and incoming byte counts must be non-negative."));
    const auto index = readIndex();
    // A single protected track is taken to be the one being downloaded. Its size arrives as
    // incomingBytes, so its own reservation must not count as well. With none or several
    // protected, the id is empty and no reservation is left out.
    QString protectedId = protectedTrackIds.size() == 1 ? *protectedTrackIds.begin() : QString();
    qint64 used = quotaUsage(protectedId);
    OfflineQuotaResult result;
    if (incomingBytes + used > quotaBytes) {
        // Files the index does not list are leftovers only when the index is
        // known to be whole.
        QSet<QString> referenced;
        for (const auto &entry : index->entries) {
            referenced.insert(entry.fileName);
            if (entry.resources.lyricsFileName) referenced.insert(*entry.resources.lyricsFileName);
            if (entry.resources.artworkFileName) referenced.insert(*entry.resources.artworkFileName);
        }
        for (const OfflineFileInfo &file : index->complete ? _fs->listFiles(_directory) : QList<OfflineFileInfo>()) {
            if (!isManagedOfflineFile(file.path) || referenced.contains(offlineLastPathComponent(file.path))) continue;
            _fs->deleteFile(file.path);
            used -= file.bytes;
        }
        QList<OfflineCacheEntry> order = index->values();
        std::stable_sort(order.begin(), order.end(),
                         [](const auto &a, const auto &b) { return a.lastAccessedAt < b.lastAccessedAt; });
        for (const OfflineCacheEntry &entry : order) {
            if (incomingBytes + used <= quotaBytes) break;
            if (protectedTrackIds.contains(entry.trackId)) continue;
            // Measured on disk, and before the delete, because used was also summed from real file
            // sizes. Subtracting the recorded size would let the two drift apart when a file
            // differs from its entry.
            qint64 freed = 0;
            for (const QString &path : {entryPath(entry), lyricsPath(entry.trackId), artworkPath(entry.trackId)})
                if (_fs->fileExists(path)) freed += _fs->fileLength(path);
            deleteEntryFiles(entry);
            index->remove(entry.trackId);
            result.evictedTrackIds.append(entry.trackId);
            used -= freed;
        }
        // One write covers the whole batch of evictions.
        if (!result.evictedTrackIds.isEmpty()) writeIndex(*index);
    }
    if (incomingBytes + used > quotaBytes) throw OfflineQuotaExceededException(quotaBytes, incomingBytes, used);
    return result;
}

// Moves the source's content here in three stages: copy the entries and store the index, copy the
// partials, then delete at the source what was copied. An error during the copying leaves the
// source's downloads in place, so the move can be started again.
OfflineCacheTransferResult OfflineCacheRepository::transferFrom(
    OfflineCacheRepository &source, const std::function<void(OfflineCacheTransferProgress)> &onProgress,
    const std::function<bool()> &cancelled) {
    // Not held for the whole copy, which can take minutes: the index
    // operations it makes hold it one by one.
    if (!(source.scope() == _scope)) throw OfflineArgumentError(QStringLiteral("source.scope"), QStringLiteral("Wrong scope."));
    // With the same root, source and destination are the same files, and the deletes at the end
    // would remove the only copy.
    if (source.rootPath() == _rootPath) return {};
    initialize();
    source.initialize();
    const QList<OfflineCacheEntry> entries = source.listEntries();
    const QList<OfflinePartialDownload> partials = source.listPartials();
    OfflineCacheTransferProgress progress{0, int(entries.size() + partials.size())};
    if (progress.total == 0) return {};

    // Copies through "<destination>.transfer" and renames only a complete copy.
    const auto copy = [this](OfflineFileSystem &from, const QString &sourcePath, const QString &destination) {
        const qint64 length = from.fileLength(sourcePath);
        const QString working = destination + QStringLiteral(".transfer");
        // A working file left by an interrupted move is cleared away first.
        _fs->deleteFile(working);
        try {
            from.copyFile(sourcePath, working);
            if (_fs->fileLength(working) != length)
                throw OfflineStateError(QStringLiteral("Offline file changed while it was being moved."));
            _fs->rename(working, destination);
        } catch (...) {
            // A failed clean-up must not hide the error that caused it, so its own exception is
            // dropped and the first one is rethrown.
            try {
                _fs->deleteFile(working);
            } catch (...) {
            }
            throw;
        }
    };

    const auto index = readIndex();
    QStringList movedEntries;
    bool stopped = false;
    // Once a stop is seen it sticks: cancelled() is not asked again, and the loop over the
    // partials ends at once too.
    const auto stopRequested = [&]() { return stopped || (stopped = cancelled && cancelled()); };
    for (const OfflineCacheEntry &sourceEntry : entries) {
        if (stopRequested()) break;
        const QString mediaPath = source.entryPath(sourceEntry);
        // Media that is missing or has changed size ends the whole transfer here, before anything
        // is deleted at the source.
        if (!source.fileSystem()->fileExists(mediaPath))
            throw OfflineStateError(QStringLiteral("Offline media is missing for %1.").arg(sourceEntry.trackId));
        if (source.fileSystem()->fileLength(mediaPath) != sourceEntry.bytes)
            throw OfflineStateError(QStringLiteral("Offline media size changed for %1.").arg(sourceEntry.trackId));
        copy(*source.fileSystem(), mediaPath, entryPath(sourceEntry));
        OfflineCacheEntry entry = sourceEntry;
        // Sidecars are optional: one that is gone from the source is dropped from the copied entry
        // instead of failing the move.
        if (isSafeManagedFileName(entry.resources.lyricsFileName)) {
            const QString from = offlineJoinPath(source.scopeDirectory(), *entry.resources.lyricsFileName);
            if (source.fileSystem()->fileExists(from))
                copy(*source.fileSystem(), from, offlineJoinPath(_directory, *entry.resources.lyricsFileName));
            else
                entry.resources.lyricsFileName.reset();
        }
        if (isSafeManagedFileName(entry.resources.artworkFileName)) {
            const QString from = offlineJoinPath(source.scopeDirectory(), *entry.resources.artworkFileName);
            if (source.fileSystem()->fileExists(from)) {
                const QString to = offlineJoinPath(_directory, *entry.resources.artworkFileName);
                copy(*source.fileSystem(), from, to);
                // The URL has to be rebuilt, because the one in the source entry can point into
                // the old folder, which is about to be emptied.
                entry.trackSnapshot.artworkUrl = _fs->fileUri(to).toString();
            } else {
                entry.resources.artworkFileName.reset();
                entry.resources.artworkContentType.reset();
            }
        }
        index->put(entry);
        movedEntries.append(entry.trackId);
        ++progress.completed;
        if (onProgress) onProgress(progress);
    }
    // Stored before the source loses anything, so the moved tracks are listed here by the time
    // their old files are deleted.
    writeIndex(*index);
    QStringList movedPartials;
    for (const OfflinePartialDownload &partial : partials) {
        if (stopRequested()) break;
        // A track that is complete here needs no partial. It is not copied but still counts as
        // moved, so the staged files at the source are discarded below.
        if (!index->contains(partial.trackId)) {
            copy(*source.fileSystem(), source.partPath(partial.trackId), partPath(partial.trackId));
            writePartial(partial);
        }
        movedPartials.append(partial.trackId);
        ++progress.completed;
        if (onProgress) onProgress(progress);
    }
    // After a stop, just the tracks that were dealt with leave the source. With 10 entries and a
    // stop after 4, those 4 are removed there, the other 6 stay, and the result says it was
    // stopped.
    for (const QString &id : movedEntries) source.removeEntry(id);
    for (const QString &id : movedPartials) source.discardPartial(id);
    return {int(movedEntries.size()), int(movedPartials.size()), stopped};
}

// Removes the known entries and partials through their own methods, which keeps both index files
// in step, and then sweeps the folder for the rest. The lock is held throughout, so no entry can
// be completed in between.
void OfflineCacheRepository::clear() {
    const QMutexLocker lock(&indexLock());
    const QList<OfflineCacheEntry> entries = listEntries();
    const QList<OfflinePartialDownload> partials = listPartials();
    for (const auto &entry : entries) removeEntry(entry.trackId);
    for (const auto &partial : partials) discardPartial(partial.trackId);
    // Files no index lists (kept after a lost index, counted in the quota
    // until now) go too: clearing is the user's word that none of this
    // owner's downloads is wanted, and afterwards the folder holds nothing
    // unknown, so the index is whole again.
    for (const OfflineFileInfo &file : _fs->listFiles(_directory)) {
        // State files that could not be parsed are missing from the list of partials above, so
        // they are found here by their ending.
        const bool staged = file.path.endsWith(QLatin1String(".part")) || file.path.endsWith(QLatin1String(".part.json"));
        if (isManagedOfflineFile(file.path) || staged) _fs->deleteFile(file.path);
    }
    const auto index = readIndex();
    // The shared object is emptied instead of replaced, so code that already holds this snapshot
    // sees the empty index too.
    index->order.clear();
    index->entries.clear();
    index->complete = true;
    writeIndex(*index);
}

}  // namespace moravine
