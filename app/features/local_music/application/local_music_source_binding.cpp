// localMusicSourceProvider: the local music as the player and the offline
// copies see it (features/offline/application/offline_playback_services.h),
// over localMusicControllerProvider, read at every call.

#include "core/providers/provider_container.h"
#include "core/providers/container_bound.h"
#include "features/local_music/application/local_music_controller.h"
#include "features/local_music/application/local_playback_source_resolver.h"
#include "features/offline/application/offline_playback_services.h"

#include <QPointer>

namespace moravine {

namespace {

// Gives read access to the scanned tracks by asking the container for the controller at each call,
// so it keeps no copy of the list that could go stale. Lookups by id go to the controller
// directly, while playable files go through the resolver, which finds the track by the same
// controller lookup. Once the container is destroyed, the track list is empty and lookups find
// nothing.
class ControllerLocalMusicSource : public LocalMusicSource {
public:
    explicit ControllerLocalMusicSource(ProviderContainer &container)
        : _container(&container),
          _resolver([container = QPointer<ProviderContainer>(&container)](const QString &trackId) -> std::optional<Track> {
              // The callback holds its own guarded pointer instead of capturing the object, so it
              // stays valid wherever the resolver keeps it.
              if (!container) return std::nullopt;
              return container->read(localMusicControllerProvider)->scannedTrack(trackId);
          }) {}

    QList<Track> tracks() const override {
        return _container ? _container->read(localMusicControllerProvider)->state().tracks : QList<Track>();
    }
    std::optional<Track> scannedTrack(const QString &trackId) const override {
        if (!_container) return std::nullopt;
        return _container->read(localMusicControllerProvider)->scannedTrack(trackId);
    }
    std::optional<QUrl> playableFile(const QString &trackId) const override { return _resolver.resolveNow(trackId); }

private:
    QPointer<ProviderContainer> _container;
    LocalPlaybackSourceResolver _resolver;
};

}  // namespace

const Provider<LocalMusicSource> localMusicSourceProvider(
    QStringLiteral("localMusicSourceProvider"), madeWithContainer<LocalMusicSource, ControllerLocalMusicSource>(),
    ProviderLifetime::keepAlive);

}  // namespace moravine
