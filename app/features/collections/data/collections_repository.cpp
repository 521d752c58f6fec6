/*
 * Keeps one collections cache per owner in the preference store. A signed-in owner has the whole
 * cache as one JSON text under a key of its own, while the signed-out state is split into a
 * favourites list and a playlists text. Loading can also write: an owner without a usable cache
 * gets a new one, and the first such owner takes over the signed-out data. Saving shares the same
 * writing step, then waits for the file when the store writes in the background.
 */
#include "features/collections/data/collections_repository.h"

#include "core/crypto/crypto.h"
#include "core/providers/container_bound.h"
#include "core/providers/provider_container.h"
#include "core/storage/preference_store.h"
#include "core/storage/preference_store_provider.h"
#include "core/storage/state_store_provider.h"

#include <QJsonArray>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <QJsonDocument>

namespace moravine {

// These names are part of the stored format: under a changed key, data saved earlier would no
// longer be found.
const QString StoredCollectionsRepository::cacheKeyPrefix = QStringLiteral("collections.cache.v2.");
const QString StoredCollectionsRepository::signedOutFavoritesKey = QStringLiteral("collections.favorite_track_ids.v1");
const QString StoredCollectionsRepository::signedOutPlaylistsKey = QStringLiteral("collections.playlists.v1");
const QString StoredCollectionsRepository::legacyOwnerKey = QStringLiteral("collections.legacy_owner.v2");

StoredCollectionsRepository::StoredCollectionsRepository(std::shared_ptr<PreferenceStore> store,
                                                         std::function<UtcTimestamp()> now)
    : _store(std::move(store)), _now(now ? std::move(now) : std::function<UtcTimestamp()>(&utcNow)) {}

// A missing or wrongly typed value counts as empty, each half on its own: unreadable playlist text
// still leaves the favourites. Both halves pass through fromJson, as server replies do.
CollectionsSnapshot StoredCollectionsRepository::_readSignedOutSnapshot() const {
    QJsonArray favorites;
    if (const auto stored = _store->value(signedOutFavoritesKey))
        if (const auto list = stored->toStringList()) favorites = QJsonArray::fromStringList(*list);
    QJsonArray playlists;
    if (const auto stored = _store->value(signedOutPlaylistsKey)) {
        const QString text = stored->toString().value_or(QString());
        if (!text.trimmed().isEmpty()) {
            const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
            if (document.isArray()) playlists = document.array();
        }
    }
    return CollectionsSnapshot::fromJson(QJsonObject{{QStringLiteral("favoriteTrackIds"), favorites},
                                                     {QStringLiteral("playlists"), playlists}});
}

QCoro::Task<CollectionsCache> StoredCollectionsRepository::load(CollectionsScope scope) {
    if (!scope.authenticated) {
        // Only the snapshot is stored for the signed-out state; the other fields keep their
        // defaults.
        CollectionsCache cache;
        cache.snapshot = _readSignedOutSnapshot();
        co_return cache;
    }
    const QString key = cacheKey(scope);
    if (const auto stored = _store->value(key)) {
        const QString text = stored->toString().value_or(QString());
        if (!text.trimmed().isEmpty()) {
            const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
            if (document.isObject()) co_return CollectionsCache::fromJson(document.object());
        }
    }
    // No usable cache: the first signed-in owner takes over the signed-out data.
    const QString owner = _store->value(legacyOwnerKey).value_or(PreferenceValue(QString())).toString().value_or(QString());
    // A blank record means nobody has adopted yet. Once A has signed in, the record holds A's
    // storage key, so B starts empty and leaves later signed-out data alone.
    const bool adopting = owner.trimmed().isEmpty();
    CollectionsCache cache;
    if (adopting) cache.snapshot = _readSignedOutSnapshot();
    // With nothing adopted there is nothing to import, so the import counts as done. With two
    // adopted favourites it stays false, and a copy of them is kept as the import snapshot.
    cache.legacyImported = cache.snapshot.isEmpty();
    if (!cache.snapshot.isEmpty()) cache.legacyImportSnapshot = cache.snapshot;
    if (adopting) {
        // Owner record and removal of the signed-out keys land together, so
        // the data can never be adopted twice nor lost half way.
        const QString storageKey = scope.storageKey();
        _store->batch([&](PreferenceBatch &batch) {
            batch.set(legacyOwnerKey, storageKey);
            batch.remove(signedOutFavoritesKey);
            batch.remove(signedOutPlaylistsKey);
        });
    }
    // Stored even when empty, so the next load finds a cache and doesn't come this way again.
    _write(scope, cache);
    co_return cache;
}

void StoredCollectionsRepository::_write(const CollectionsScope &scope, const CollectionsCache &cache) {
    if (scope.authenticated) {
        _store->set(cacheKey(scope),
                    QString::fromUtf8(QJsonDocument(cache.toJson()).toJson(QJsonDocument::Compact)));
        return;
    }
    QJsonArray playlists;
    for (const Playlist &playlist : cache.snapshot.playlists) playlists.append(playlist.toJson());
    const QStringList favorites = cache.snapshot.favoriteTrackIds;
    const QString playlistsText = QString::fromUtf8(QJsonDocument(playlists).toJson(QJsonDocument::Compact));
    // One batch for both keys, so favourites and playlists of the same edit are stored together.
    _store->batch([&](PreferenceBatch &batch) {
        batch.set(signedOutFavoritesKey, favorites);
        batch.set(signedOutPlaylistsKey, playlistsText);
    });
}

QCoro::Task<void> StoredCollectionsRepository::save(CollectionsScope scope, CollectionsCache cache) {
    _write(scope, cache);
    if (_store->writeMode() != PreferenceWriteMode::background) co_return;
    // The store writes its file on a worker: the save ends once the file
    // holds it, so that an edit is never shown before it would survive a
    // kill. The wait itself runs on a pool thread, not on this one.
    const std::shared_ptr<PreferenceStore> store = _store;
    // The lambda holds its own pointer, so the store outlives the flush even if this repository is
    // destroyed meanwhile.
    auto written = QtConcurrent::run([store]() { return store->flush(); });
    const bool ok = co_await std::move(written);
    // The values set above are not taken back; the exception is how the caller learns that the
    // file was not written.
    if (!ok) throw PreferenceWriteError("The collections could not be saved.");
}

QString StoredCollectionsRepository::createPlaylistId() {
    const QByteArray bytes = crypto::randomBytes(4);
    quint32 value = 0;
    // Joins the bytes highest first. The quint8 cast stops a negative char from filling the upper
    // bits with ones. Bytes 0, 0, 1, 2 give 258, written "76" in base 36.
    for (const char byte : bytes) value = (value << 8) | quint8(byte);
    // The random tail tells apart ids made at the same clock reading.
    return QStringLiteral("playlist_%1_%2")
        .arg(_now().time_since_epoch().count())
        .arg(QString::number(value, 36));
}

const Provider<CollectionsRepository> collectionsRepositoryProvider(
    QStringLiteral("collectionsRepositoryProvider"),
    madeOver<CollectionsRepository, StoredCollectionsRepository>(outboxStateStoreProvider),
    ProviderLifetime::keepAlive);

}  // namespace moravine
