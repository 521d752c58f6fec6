/*
 * Keeps an ordered list of wanted downloads in memory and mirrors it to one JSON file. The list
 * holds order and snapshots, while a set of the same track ids answers membership, so every change
 * must touch both. load refills the two from disk, dropping whatever was in memory. add and remove
 * work in memory only, and their result tells the caller whether a save is needed.
 */
#include "features/offline/data/offline_download_queue.h"

#include "features/offline/domain/offline_cache_scope.h"

#include <QJsonArray>
#include <QJsonObject>

namespace moravine {

OfflineDownloadQueue::OfflineDownloadQueue(QString ownerDirectory, std::shared_ptr<OfflineFileSystem> fileSystem)
    : _path(offlineJoinPath(ownerDirectory, fileName())), _fs(std::move(fileSystem)) {}

QString OfflineDownloadQueue::fileName() { return QStringLiteral("queue.json"); }

void OfflineDownloadQueue::load() {
    _items.clear();
    _ids.clear();
    QJsonValue queued;
    try {
        if (!_fs->fileExists(_path)) return;
        queued = offline_json::parse(_fs->readBytes(_path)).toObject().value(QLatin1String("queued"));
    } catch (const std::exception &) {
        return;
    }
    if (!queued.isArray()) return;
    for (const QJsonValue &value : queued.toArray()) {
        const QJsonObject item = value.toObject();
        const QJsonValue trackId = item.value(QLatin1String("trackId"));
        // The first occurrence of an id wins and keeps its place. Trimming serves only the blank
        // test; the id is stored exactly as read.
        if (!trackId.isString() || trackId.toString().trimmed().isEmpty() || _ids.contains(trackId.toString())) continue;
        OfflineTrackSnapshot snapshot;
        try {
            snapshot = OfflineTrackSnapshot::fromJson(offline_json::readObject(item, "track"));
        } catch (const std::exception &) {
            // The download is still wanted; only its card is poorer.
        }
        _items.append({trackId.toString(), snapshot});
        _ids.insert(trackId.toString());
    }
}

bool OfflineDownloadQueue::add(const QString &trackId, const OfflineTrackSnapshot &snapshot) {
    if (_ids.contains(trackId)) {
        for (OfflineQueuedDownload &item : _items)
            if (item.trackId == trackId) {
                // An equal snapshot reports no change, so a caller can skip the write.
                if (item.trackSnapshot == snapshot) return false;
                item.trackSnapshot = snapshot;
                return true;
            }
    }
    _items.append({trackId, snapshot});
    _ids.insert(trackId);
    return true;
}

bool OfflineDownloadQueue::remove(const QString &trackId) {
    if (!_ids.remove(trackId)) return false;
    // Ids are unique in the list, so at most one item goes and the others keep their order.
    _items.removeIf([&](const OfflineQueuedDownload &item) { return item.trackId == trackId; });
    return true;
}

void OfflineDownloadQueue::save() const {
    if (_items.isEmpty()) {
        _fs->deleteFile(_path);
        return;
    }
    QList<QByteArray> members;
    members.reserve(_items.size());
    for (const OfflineQueuedDownload &item : _items)
        members << offline_json::object({{"track", item.trackSnapshot.toJson()}, {"trackId", offline_json::text(item.trackId)}});
    // load reads only the queued member and does not look at version.
    _fs->writeBytesAtomically(_path, offline_json::object({{"queued", offline_json::array(members)}, {"version", "1"}}));
}

}  // namespace moravine
