#include "features/collections/application/collection_tracks_providers.h"

#include "features/collections/application/collections_controller.h"
#include "library/data/tracks_api.h"

#include "core/providers/provider_container.h"

namespace moravine {

namespace {

std::shared_ptr<TracksAsyncValue<QList<Track>>> loadTracks(ProviderRef &ref, QStringList ids) {
    auto holder = std::make_shared<TracksAsyncValue<QList<Track>>>();
    ref.bindChanges(holder.get(), &TracksAsyncNotifier::changed);
    const auto api = ref.watch(tracksApiProvider);
    TracksAsyncValue<QList<Track>>::settleFrom(holder, api->fetchAllTracksByIds(std::move(ids)));
    return holder;
}

}  // namespace

const Provider<CollectionTracksRevision> collectionTracksRevisionProvider(
    QStringLiteral("collectionTracksRevisionProvider"),
    [](ProviderRef &ref) {
        auto revision = std::make_shared<CollectionTracksRevision>();
        ref.bindChanges(revision.get(), &CollectionTracksRevision::changed);
        return revision;
    },
    ProviderLifetime::keepAlive);

const Provider<TracksAsyncValue<QList<Track>>> favoriteTracksProvider(
    QStringLiteral("favoriteTracksProvider"),
    [](ProviderRef &ref) {
        ref.watch(collectionTracksRevisionProvider);
        const QStringList ids = *ref.watch(favoriteTrackIdsProvider);
        return loadTracks(ref, ids);
    },
    ProviderLifetime::autoDispose);

const ProviderFamily<TracksAsyncValue<QList<Track>>, QString> playlistTracksProvider(
    QStringLiteral("playlistTracksProvider"),
    [](ProviderRef &ref, const QString &playlistId) {
        ref.watch(collectionTracksRevisionProvider);
        const auto playlist = *ref.watch(playlistByIdProvider(playlistId));
        return loadTracks(ref, playlist ? playlist->trackIds : QStringList());
    },
    ProviderLifetime::autoDispose);

const Provider<TracksAsyncValue<QList<Track>>> playlistPreviewTracksProvider(
    QStringLiteral("playlistPreviewTracksProvider"),
    [](ProviderRef &ref) {
        ref.watch(collectionTracksRevisionProvider);
        QStringList ids;
        const auto playlists = ref.watch(playlistsProvider);
        for (const Playlist &playlist : *playlists)
            if (!playlist.trackIds.isEmpty()) ids << playlist.trackIds.first();
        return loadTracks(ref, ids);
    },
    ProviderLifetime::autoDispose);

}  // namespace moravine
