#pragma once
// The store of collections: one cache per owner in the key-value preference
// store.
//
//   "collections.cache.v2.<storageKey>"  JSON text of a signed-in owner's cache
//   "collections.favorite_track_ids.v1"  text list: the signed-out favourites
//   "collections.playlists.v1"           JSON text: the signed-out playlists
//   "collections.legacy_owner.v2"        the storageKey of the signed-in owner
//                                        that adopted the signed-out data
//
// The first signed-in owner without a cache of its own adopts what was
// stored while signed out (once per installation): it shows it at once and
// imports it to the server at its next synchronisation. Every later owner
// starts empty.

#include "features/collections/domain/collections_model.h"

#include "core/providers/provider.h"

#include <QCoroTask>

#include <functional>
#include <memory>

namespace moravine {

class PreferenceStore;

class CollectionsRepository {
public:
    virtual ~CollectionsRepository() = default;
    virtual QCoro::Task<CollectionsCache> load(CollectionsScope scope) = 0;
    virtual QCoro::Task<void> save(CollectionsScope scope, CollectionsCache cache) = 0;
    // "playlist_<microseconds since the epoch>_<random 32-bit value in base 36>".
    virtual QString createPlaylistId() = 0;
};

class StoredCollectionsRepository : public CollectionsRepository {
public:
    static const QString cacheKeyPrefix;
    static const QString signedOutFavoritesKey;
    static const QString signedOutPlaylistsKey;
    static const QString legacyOwnerKey;

    // `now` gives the time for new ids (tests fix it).
    explicit StoredCollectionsRepository(std::shared_ptr<PreferenceStore> store,
                                         std::function<UtcTimestamp()> now = {});

    // Failures of the preference store itself reach the caller. With a store
    // written in the background, save() ends once the change is on disk
    // (PreferenceWriteError when that write failed).
    QCoro::Task<CollectionsCache> load(CollectionsScope scope) override;
    QCoro::Task<void> save(CollectionsScope scope, CollectionsCache cache) override;
    QString createPlaylistId() override;

    static QString cacheKey(const CollectionsScope &scope) { return cacheKeyPrefix + scope.storageKey(); }

private:
    CollectionsSnapshot _readSignedOutSnapshot() const;
    void _write(const CollectionsScope &scope, const CollectionsCache &cache);

    std::shared_ptr<PreferenceStore> _store;
    std::function<UtcTimestamp()> _now;
};

extern const Provider<CollectionsRepository> collectionsRepositoryProvider;

}  // namespace moravine
