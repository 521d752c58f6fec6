#pragma once
// The on-disk state of one artwork cache folder, shared by every repository
// that uses the folder: the entries loaded once from "index.json" and the
// one chain of index writes. Sharing it means the index has one writer per
// folder, so a repository replaced after a sign-in cannot overwrite the
// entries of its successor with an older map.

#include "core/artwork/artwork_cache_index.h"
#include "core/async/completer.h"
#include "core/async/serial_queue.h"

#include <QString>

#include <memory>

#include <qcoro/qcorotask.h>

namespace moravine {

class ArtworkCacheStore : public std::enable_shared_from_this<ArtworkCacheStore> {
public:
    // The store of `directory`, made on first use and shared while anybody
    // holds it.
    static std::shared_ptr<ArtworkCacheStore> forDirectory(const QString &directory);

    explicit ArtworkCacheStore(QString directory);

    const QString &directory() const { return _directory; }
    QString filePath(const QString &fileName) const { return _directory + QLatin1Char('/') + fileName; }

    // Loads the index once; every caller awaits the same load. A failure
    // (the folder cannot be made) sticks to this store, and the folder gets
    // a fresh store the next time one is asked for.
    QCoro::Task<void> initialize();

    ArtworkEntryMap &entries() { return _entries; }

    // Appends one index write to the chain; each write saves the entries as
    // they are when it starts. Failures are dropped.
    void scheduleWrite();
    // Completes once every write scheduled so far has ended.
    QCoro::Task<void> flushWrites();

private:
    static QCoro::Task<void> load(std::shared_ptr<ArtworkCacheStore> self, std::shared_ptr<Completer<void>> done);
    static QCoro::Task<void> writeIndex(std::shared_ptr<ArtworkCacheStore> self);

    QString _directory;
    ArtworkEntryMap _entries;
    std::shared_ptr<Completer<void>> _loaded;
    SerialQueue _writes;
};

}  // namespace moravine
