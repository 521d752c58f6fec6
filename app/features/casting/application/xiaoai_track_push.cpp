// trackSpeakerPushProvider: the track actions' port to the selected XiaoAi
// speaker, over xiaoAiActionsProvider (read at every call).

#include "core/providers/provider_container.h"
#include "features/casting/application/xiaoai_coordinator.h"
#include "library/application/track_action_ports.h"

#include <QPointer>

namespace moravine {

namespace {

class XiaoAiTrackPush : public TrackSpeakerPush {
public:
    explicit XiaoAiTrackPush(ProviderContainer &container) : _container(&container) {}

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

private:
    ProviderContainer &container() const { return _container ? *_container : ProviderContainer::instance(); }
    QPointer<ProviderContainer> _container;
};

}  // namespace

const Provider<TrackSpeakerPush> trackSpeakerPushProvider(
    QStringLiteral("trackSpeakerPushProvider"),
    [](ProviderRef &ref) -> std::shared_ptr<TrackSpeakerPush> {
        return std::make_shared<XiaoAiTrackPush>(ref.container());
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
