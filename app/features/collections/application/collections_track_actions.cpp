// trackCollectionsProvider: the track actions' port to the favourites and
// playlists, over collectionsControllerProvider and playlistsProvider (read
// at every call).

#include "core/providers/container_bound.h"
#include "core/providers/provider_container.h"
#include "features/collections/application/collections_controller.h"
#include "library/application/track_action_ports.h"

namespace moravine {

namespace {

TrackPlaylist trackPlaylistOf(const Playlist &playlist) { return {playlist.id, playlist.name, playlist.trackIds}; }

class CollectionsTrackActions : public ContainerBoundPort<TrackCollections> {
public:
    using ContainerBoundPort::ContainerBoundPort;

    bool isFavoriteTrack(const QString &trackId) const override { return controller()->isFavoriteTrack(trackId); }
    // Each call holds the controller until its step has finished.
    QCoro::Task<bool> addFavoriteTrack(QString trackId) override {
        // The shared pointer sits in the coroutine frame, so the controller survives the
        // suspension even if the container lets go of it meanwhile. The task starts running at the
        // call; awaiting it only collects the result or rethrows its failure.
        const auto c = controller();
        auto step = c->addFavoriteTrack(std::move(trackId));
        co_return co_await std::move(step);
    }
    QCoro::Task<bool> removeFavoriteTrack(QString trackId) override {
        const auto c = controller();
        auto step = c->removeFavoriteTrack(std::move(trackId));
        co_return co_await std::move(step);
    }
    QList<TrackPlaylist> playlists() const override {
        QList<TrackPlaylist> list;
        // The pointer held by the condition keeps the published list alive during the loop; a null
        // one gives an empty list.
        if (const auto playlists = container().read(playlistsProvider))
            for (const Playlist &playlist : *playlists) list.append(trackPlaylistOf(playlist));
        return list;
    }
    QCoro::Task<TrackPlaylist> createPlaylist(QString name) override {
        const auto c = controller();
        auto step = c->createPlaylist(std::move(name));
        // A failed creation, such as one for a blank name, is rethrown here, so no playlist is
        // converted or returned.
        const Playlist created = co_await std::move(step);
        co_return trackPlaylistOf(created);
    }
    // Both ids are plain strings, so the compiler can't notice them swapped: the playlist comes
    // first here and in the controller.
    QCoro::Task<bool> addTrackToPlaylist(QString playlistId, QString trackId) override {
        const auto c = controller();
        auto step = c->addTrackToPlaylist(std::move(playlistId), std::move(trackId));
        co_return co_await std::move(step);
    }

private:
    // Looked up at each use and not stored, so a port kept for long follows the controller the
    // container holds now.
    std::shared_ptr<CollectionsController> controller() const { return container().read(collectionsControllerProvider); }
};

}  // namespace

const Provider<TrackCollections> trackCollectionsProvider(QStringLiteral("trackCollectionsProvider"), madeWithContainer<TrackCollections, CollectionsTrackActions>(), ProviderLifetime::keepAlive);

}  // namespace moravine
