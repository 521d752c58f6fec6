#include "features/offline/application/offline_playback_services.h"

#include "core/providers/provider_container.h"
#include "features/local_music/application/local_music_controller.h"

namespace moravine {

namespace {

// The local music controller's scanned tracks, read when asked.
class ControllerLocalMusicTracks : public LocalMusicTracks {
public:
    explicit ControllerLocalMusicTracks(std::weak_ptr<LocalMusicController> controller)
        : _controller(std::move(controller)) {}
    QList<Track> tracks() const override {
        auto controller = _controller.lock();
        return controller ? controller->state().tracks : QList<Track>();
    }

private:
    std::weak_ptr<LocalMusicController> _controller;
};

}  // namespace

QCoro::Task<std::optional<QUrl>> NoopOfflinePlaybackSourceResolver::resolve(QString) { co_return std::nullopt; }

const Provider<LocalMusicTracks> localMusicTracksProvider(
    QStringLiteral("localMusicTracksProvider"),
    [](ProviderRef &ref) -> std::shared_ptr<LocalMusicTracks> {
        return std::make_shared<ControllerLocalMusicTracks>(ref.read(localMusicControllerProvider));
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
