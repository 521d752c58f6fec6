// trackPlaybackProvider: the track actions' port to the music player, over
// playerControllerProvider (read at every call).

#include "core/providers/container_bound.h"
#include "core/providers/provider_container.h"
#include "features/player/application/player_controller.h"
#include "library/application/track_action_ports.h"

namespace moravine {

namespace {

// Holds no player of its own: player() reads the provider anew for each call, so a replaced
// controller is picked up by the next one. A failure of the awaited step passes through to the
// caller.
class PlayerTrackPlayback : public ContainerBoundPort<TrackPlayback> {
public:
    using ContainerBoundPort::ContainerBoundPort;

    // Each call holds the player until its step has finished.
    QCoro::Task<void> playNow(Track track) override {
        const auto p = player();
        auto step = p->playNow(std::move(track));
        co_await std::move(step);
    }
    QCoro::Task<void> select(Track track) override {
        const auto p = player();
        auto step = p->select(std::move(track));
        co_await std::move(step);
    }
    QCoro::Task<void> setQueue(QList<Track> tracks, int initialIndex) override {
        const auto p = player();
        // The index counts in `tracks` as given, and the controller maps it onto the queue without
        // repeats. For ids a, b, a, c and index 3 the queue becomes a, b, c and the target 2. An
        // empty list clears the queue, whatever the index.
        auto step = p->setQueue(std::move(tracks), initialIndex);
        co_await std::move(step);
    }
    QCoro::Task<void> setQueueTrackIds(QStringList ids, QString startTrackId, QList<Track> knownTracks) override {
        const auto p = player();
        // The controller trims and deduplicates `ids` but compares the start id as given, so it
        // must come without surrounding spaces; one that is not found ends in PlayerArgumentError.
        auto step = p->setQueueTrackIds(std::move(ids), std::move(startTrackId), std::move(knownTracks));
        co_await std::move(step);
    }
    void setShuffle(bool shuffle) override {
        // Turning shuffle off sets repeatAll; the mode in use before shuffle is not brought back.
        player()->setPlaybackMode(shuffle ? PlaybackMode::shuffle : PlaybackMode::repeatAll);
    }
    std::optional<Track> currentTrack() const override { return player()->state().currentTrack; }
    QCoro::Task<bool> addToQueue(Track track) override {
        const auto p = player();
        auto step = p->addToQueue(std::move(track));
        co_return co_await std::move(step);
    }
    QCoro::Task<bool> playNext(Track track) override {
        const auto p = player();
        auto step = p->playNext(std::move(track));
        co_return co_await std::move(step);
    }

private:
    std::shared_ptr<PlayerController> player() const { return container().read(playerControllerProvider); }
};

}  // namespace

const Provider<TrackPlayback> trackPlaybackProvider(QStringLiteral("trackPlaybackProvider"), madeWithContainer<TrackPlayback, PlayerTrackPlayback>(), ProviderLifetime::keepAlive);

}  // namespace moravine
