#pragma once
// OfflineDownloadQueue: the downloads of one owner that were asked for and
// have not ended yet, kept in queue.json beside the owner's index (its
// directory, <root>/<scope.cacheKey()>). A download waiting for a transfer
// slot has no staged file yet, so without this list a rebuild of the
// downloads state (a new sign-in, an endpoint switch) or a restart would
// forget it.
//
// The list is read once and kept in memory; `save` writes it whole,
// atomically (callers gather a batch of changes into one save). A file that
// cannot be read gives an empty queue.
//
//   OfflineDownloadQueue queue(repository->scopeDirectory(), repository->fileSystem());
//   queue.load();
//   queue.add(trackId, snapshot);
//   queue.save();

#include "features/offline/data/offline_file_system.h"
#include "features/offline/domain/offline_records.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>

namespace moravine {

struct OfflineQueuedDownload {
    QString trackId;
    OfflineTrackSnapshot trackSnapshot;
};

class OfflineDownloadQueue {
public:
    OfflineDownloadQueue(QString ownerDirectory, std::shared_ptr<OfflineFileSystem> fileSystem);

    static QString fileName();
    const QString &path() const { return _path; }

    void load();
    // In the order asked.
    const QList<OfflineQueuedDownload> &items() const { return _items; }
    bool contains(const QString &trackId) const { return _ids.contains(trackId); }
    // Appends the track, or replaces its snapshot where it keeps its place.
    // True when the list changed.
    bool add(const QString &trackId, const OfflineTrackSnapshot &snapshot);
    bool remove(const QString &trackId);
    // Writes the list (an empty one removes the file); throws
    // OfflineFileSystemError when it cannot be written.
    void save() const;

private:
    QString _path;
    std::shared_ptr<OfflineFileSystem> _fs;
    QList<OfflineQueuedDownload> _items;
    QSet<QString> _ids;
};

}  // namespace moravine
