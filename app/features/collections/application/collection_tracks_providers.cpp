/*
 * Loads the tracks behind the favourites, a single playlist and the playlist previews. The three
 * track providers watch a shared revision, gather their ids and hand them to loadTracks, which
 * returns a holder at once and lets the request settle it later. Ids of server tracks go to the
 * tracks API, while "local:" ids are looked up in the local library first and merged in
 * afterwards.
 */
#include "features/collections/application/collection_tracks_providers.h"

#include "features/collections/application/collection_local_tracks.h"
#include "features/collections/application/collections_controller.h"
#include "library/data/tracks_api.h"

#include "core/providers/provider_container.h"

#include <QHash>
#include <QSet>

namespace moravine {

bool isLocalCollectionTrack(const QString &trackId) { return trackId.startsWith(QLatin1String("local:")); }

namespace {

// The server's tracks for the server ids, merged with the local ones (taken
// before the request) in the order of `ids`; repeats and ids nobody knows
// are left out.
QCoro::Task<QList<Track>> tracksWithLocal(std::shared_ptr<TracksApi> api, QStringList ids,
                                          QHash<QString, Track> local) {
    // The parameters are taken by value because they must live in the coroutine's frame across the
    // co_await, when loadTracks has already returned.
    QStringList remote;
    for (const QString &id : std::as_const(ids))
        if (!isLocalCollectionTrack(id)) remote << id;
    QHash<QString, Track> fetchedById;
    // A list of local ids alone makes no request.
    if (!remote.isEmpty()) {
        auto fetching = api->fetchAllTracksByIds(std::move(remote));
        const QList<Track> fetched = co_await std::move(fetching);
        for (const Track &track : fetched) fetchedById.insert(track.id, track);
    }
    // Walking `ids` rather than the fetched tracks keeps the collection's order: for ids b,
    // local:/x, b, z with z unknown to the server, the result is b, local:/x.
    QList<Track> tracks;
    QSet<QString> seen;
    for (const QString &id : std::as_const(ids)) {
        if (seen.contains(id)) continue;
        const QHash<QString, Track> &from = isLocalCollectionTrack(id) ? local : fetchedById;
        const auto found = from.constFind(id);
        if (found == from.cend()) continue;
        seen.insert(id);
        tracks << *found;
    }
    co_return tracks;
}

std::shared_ptr<TracksAsyncValue<QList<Track>>> loadTracks(ProviderRef &ref, QStringList ids) {
    auto holder = std::make_shared<TracksAsyncValue<QList<Track>>>();
    ref.bindChanges(holder.get(), &TracksAsyncNotifier::changed);
    const auto api = ref.watch(tracksApiProvider);
    // Local files are never named to the server (its client refuses them):
    // the local library gives their tracks.
    QHash<QString, Track> local;
    std::shared_ptr<CollectionLocalTracks> library;
    for (const QString &id : std::as_const(ids)) {
        if (!isLocalCollectionTrack(id)) continue;
        // Watched from the first local id on, so a list without local files does not depend on the
        // local library and is not loaded again when that changes.
        if (!library) library = ref.watch(collectionLocalTracksProvider);
        if (const auto track = library->localTrack(id)) local.insert(id, *track);
    }
    // No library here means no local id was met, so the whole list, even an empty one, goes to the
    // API without the merge and its removal of repeats.
    if (!library) {
        TracksAsyncValue<QList<Track>>::settleFrom(holder, api->fetchAllTracksByIds(std::move(ids)));
        return holder;
    }
    TracksAsyncValue<QList<Track>>::settleFrom(holder, tracksWithLocal(api, std::move(ids), std::move(local)));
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
        // A playlist that is not found is loaded as an empty id list.
        return loadTracks(ref, playlist ? playlist->trackIds : QStringList());
    },
    ProviderLifetime::autoDispose);

const Provider<TracksAsyncValue<QList<Track>>> playlistPreviewTracksProvider(
    QStringLiteral("playlistPreviewTracksProvider"),
    [](ProviderRef &ref) {
        ref.watch(collectionTracksRevisionProvider);
        QStringList ids;
        const auto playlists = ref.watch(playlistsProvider);
        // Empty playlists add no id and two playlists may add the same one: [a, b], [], [a, c]
        // give a, a. Match the tracks to playlists by id, not by position.
        for (const Playlist &playlist : *playlists)
            if (!playlist.trackIds.isEmpty()) ids << playlist.trackIds.first();
        return loadTracks(ref, ids);
    },
    ProviderLifetime::autoDispose);

}  // namespace moravine
