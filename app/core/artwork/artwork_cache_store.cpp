/*
 * Holds the index of one cache folder in memory and saves it to index.json. forDirectory() hands
 * out one shared store per cleaned path, initialize() loads the file once for all its callers, and
 * scheduleWrite() queues a save of the whole index. Disk work runs on pool threads that get and
 * return values, so they never touch the live entries.
 */
#include "core/artwork/artwork_cache_store.h"

#include "core/storage/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QtConcurrent>

#include <stdexcept>

#include <qcoro/qcorofuture.h>

namespace moravine {

namespace {

// Weak pointers, so the table does not keep a store alive once its last repository and pending
// write are gone.
QHash<QString, std::weak_ptr<ArtworkCacheStore>> &registry() {
    static QHash<QString, std::weak_ptr<ArtworkCacheStore>> stores;
    return stores;
}

struct IndexRead {
    bool folderReady = false;
    ArtworkEntryMap entries;
};

IndexRead readIndex(const QString &directory) {
    IndexRead result;
    if (!QDir().mkpath(directory)) return result;
    result.folderReady = true;
    QFile file(directory + QStringLiteral("/index.json"));
    // A folder without an index is normal at first use, so it counts as ready with no entries.
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return result;
    result.entries = decodeArtworkIndex(file.readAll());
    return result;
}

// Replaces "index.json" whole, so a reader never sees half an index and a
// crash leaves the old or the new one.
bool saveIndex(const QString &directory, const QByteArray &content) {
    return writeFileAtomically(directory + QStringLiteral("/index.json"), content);
}

}  // namespace

std::shared_ptr<ArtworkCacheStore> ArtworkCacheStore::forDirectory(const QString &directory) {
    // Cleaning makes "/a/cache/" and "/a/b/../cache" one key; two stores for one folder would
    // overwrite each other's index.
    const QString key = QDir::cleanPath(directory);
    if (auto existing = registry().value(key).lock()) return existing;
    auto store = std::make_shared<ArtworkCacheStore>(key);
    registry().insert(key, store);
    return store;
}

ArtworkCacheStore::ArtworkCacheStore(QString directory)
    : _directory(std::move(directory)), _writes(QStringLiteral("artwork_index")) {}

QCoro::Task<void> ArtworkCacheStore::initialize() {
    if (!_loaded) {
        // Set before the load starts, so a second caller waits for the same load. It stays set
        // after a failure, so this store goes on reporting it.
        _loaded = std::make_shared<Completer<void>>();
        auto self = shared_from_this();  // named: see ArtworkCacheRepository::resolve
        load(self, _loaded);
    }
    return _loaded->future();
}

QCoro::Task<void> ArtworkCacheStore::load(std::shared_ptr<ArtworkCacheStore> self,
                                          std::shared_ptr<Completer<void>> done) {
    auto reading = QtConcurrent::run(readIndex, self->_directory);
    IndexRead read = co_await std::move(reading);
    if (!read.folderReady) {
        // Later repositories get a fresh store and try again.
        auto &stores = registry();
        // Done before the waiters hear of the failure, so a repository built in response gets a
        // new store. The comparison spares a store registered by someone else meanwhile.
        if (stores.value(self->_directory).lock() == self) stores.remove(self->_directory);
        done->fail(std::make_exception_ptr(
            std::runtime_error("cannot create the artwork cache folder " + self->_directory.toStdString())));
        co_return;
    }
    self->_entries = std::move(read.entries);
    done->complete();
}

void ArtworkCacheStore::scheduleWrite() {
    auto self = shared_from_this();
    // The job holds the store, so the index can still be saved after the last repository is gone.
    _writes.enqueue(QStringLiteral("write_index"), [self]() { return writeIndex(self); });
}

QCoro::Task<void> ArtworkCacheStore::writeIndex(std::shared_ptr<ArtworkCacheStore> self) {
    // Encoded when the job starts, so changes made since scheduleWrite() are included, and the
    // pool thread works on its own text.
    const QByteArray content = encodeArtworkIndex(self->_entries);
    // A failed write is dropped: the next change writes the whole index again.
    auto saving = QtConcurrent::run(saveIndex, self->_directory, content);
    co_await std::move(saving);

}

QCoro::Task<void> ArtworkCacheStore::flushWrites() { return _writes.drain(); }

}  // namespace moravine
