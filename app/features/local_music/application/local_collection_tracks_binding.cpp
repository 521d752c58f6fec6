// collectionLocalTracksProvider: the local files favourites and playlists
// hold (features/collections/application/collection_local_tracks.h), over
// localMusicControllerProvider. It tells of a change only when the list of
// tracks changes, not at every scan progress.

#include "core/providers/provider_container.h"
#include "features/collections/application/collection_local_tracks.h"
#include "features/local_music/application/local_music_controller.h"

#include <QHash>

namespace moravine {

namespace {

class ControllerCollectionLocalTracks : public CollectionLocalTracks {
public:
    explicit ControllerCollectionLocalTracks(std::shared_ptr<LocalMusicController> controller)
        : _controller(std::move(controller)) {
        take();
        connect(_controller.get(), &LocalMusicController::stateChanged, this, [this]() {
            // A state change that leaves the tracks alone keeps the same
            // (shared) list; a scan or an edit publishes a new one.
            const QList<Track> &tracks = _controller->state().tracks;
            if (tracks.isSharedWith(_tracks)) return;
            take();
            emit changed();
        });
    }

    std::optional<Track> localTrack(const QString &trackId) const override {
        const auto found = _byId.constFind(trackId);
        if (found == _byId.cend()) return std::nullopt;
        return *found;
    }

private:
    void take() {
        _tracks = _controller->state().tracks;
        _byId.clear();
        for (const Track &track : std::as_const(_tracks)) _byId.insert(track.id, track);
    }

    std::shared_ptr<LocalMusicController> _controller;
    QList<Track> _tracks;
    QHash<QString, Track> _byId;
};

}  // namespace

const Provider<CollectionLocalTracks> collectionLocalTracksProvider(
    QStringLiteral("collectionLocalTracksProvider"),
    [](ProviderRef &ref) -> std::shared_ptr<CollectionLocalTracks> {
        auto tracks = std::make_shared<ControllerCollectionLocalTracks>(ref.read(localMusicControllerProvider));
        ref.bindChanges(tracks.get(), &CollectionLocalTracks::changed);
        return tracks;
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
