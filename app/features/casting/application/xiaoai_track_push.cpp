// trackSpeakerPushProvider: the track actions' port to the selected XiaoAi
// speaker, over xiaoAiActionsProvider (read at every call).

#include "core/providers/container_bound.h"
#include "core/providers/provider_container.h"
#include "features/casting/application/xiaoai_coordinator.h"
#include "library/application/track_action_ports.h"

namespace moravine {

namespace {

class XiaoAiTrackPush : public ContainerBoundPort<TrackSpeakerPush> {
public:
    using ContainerBoundPort::ContainerBoundPort;

    // Each call holds the actions until the speaker has answered.
    QCoro::Task<void> pushTrack(Track track) override {
        const auto actions = container().read(xiaoAiActionsProvider);
        auto step = actions->pushTrack(std::move(track));
        co_await std::move(step);
    }
    QCoro::Task<void> pushTracks(QList<Track> tracks) override {
        const auto actions = container().read(xiaoAiActionsProvider);
        auto step = actions->pushTracks(std::move(tracks), std::nullopt, std::nullopt, 0);
        co_await std::move(step);
    }
};

}  // namespace

const Provider<TrackSpeakerPush> trackSpeakerPushProvider(QStringLiteral("trackSpeakerPushProvider"), madeWithContainer<TrackSpeakerPush, XiaoAiTrackPush>(), ProviderLifetime::keepAlive);

}  // namespace moravine
