/*
 * Sends play and transport requests to the XiaoAi bridge and has its state read again afterwards.
 * A request gathers the current config, API client and state notifiers with bridgeOf, waits for
 * the bridge, and only then starts refreshAfter, so a failed request triggers no refresh. The two
 * classes share these helpers but differ in failure: XiaoAiActions lets exceptions travel through
 * the returned task, while XiaoAiPlaybackCoordinator logs those of its bridge work. Both hold the
 * container weakly, since it may be gone by the time a request is made.
 */
#include "features/casting/application/xiaoai_coordinator.h"

#include "core/async/discard_result.h"

#include "core/diagnostics/error_text.h"
#include "core/providers/container_bound.h"
#include "core/providers/provider_container.h"
#include "features/audiobooks/application/audiobook_player_controller.h"
#include "features/casting/application/remote_output_log.h"
#include "features/casting/application/remote_output_tracks.h"
#include "features/casting/application/xiaoai_state.h"
#include "features/casting/data/xiaoai_bridge_api.h"
#include "features/player/application/player_controller.h"
#include "l10n/app_localizations.h"
#include "l10n/catalog_text.h"

namespace moravine {

namespace {

// The names of the queues the speaker plays are data the bridge keeps and
// shows, not labels: the same in every language of this app.
QString localQueueName() { return AppLocalizations::chinese().text(QStringLiteral("casting.localQueueName")); }

// Gathered once per request. The config is a copy, so a settings change during the wait does not
// alter the speaker that is logged, and the shared pointers keep the API client and the notifiers
// alive across it.
struct Bridge {
    XiaoAiConfig config;
    std::shared_ptr<XiaoAiBridgeApi> api;
    std::shared_ptr<XiaoAiStatusNotifier> status;
    std::shared_ptr<XiaoAiDevicesNotifier> devices;
};

// Throws when the container is gone. Called inside a coroutine, the exception is kept in the task
// and reaches the caller at its co_await, not at the call itself.
Bridge bridgeOf(const QPointer<ProviderContainer> &container) {
    if (!container) throw XiaoAiBridgeException(catalogText("casting.xiaoAiNotConfigured"));
    Bridge bridge;
    bridge.config = container->read(xiaoAiConfigProvider)->state();
    bridge.api = container->read(xiaoAiBridgeApiProvider)->forConfig(bridge.config);
    bridge.status = container->read(xiaoAiStatusProvider);
    bridge.devices = container->read(xiaoAiDevicesProvider);
    return bridge;
}

// An explicit device wins over the one chosen in the settings. With neither, the result is empty
// and the request names no device.
std::optional<QString> target(const Bridge &bridge, const std::optional<QString> &deviceId) {
    return deviceId ? deviceId : bridge.config.selectedDeviceId;
}

// After a request the bridge took: what it plays and its speakers, read again.
void refreshAfter(const Bridge &bridge, bool devicesToo) {
    // The caller does not wait for these reads. The lambda copies the pointer because `bridge` is
    // only a reference to a local of the caller.
    detachQuietly([status = bridge.status]() { return status->refresh(); });
    if (devicesToo) detachQuietly([devices = bridge.devices]() { return devices->refresh(); });
}

// Used for log lines only; "default" stands for no chosen speaker.
QString targetName(const Bridge &bridge) { return bridge.config.selectedDeviceId.value_or(QStringLiteral("default")); }

}  // namespace

// ---- actions ---------------------------------------------------------------------------------

XiaoAiActions::XiaoAiActions(ProviderContainer &container) : _container(&container) {}

QCoro::Task<void> XiaoAiActions::pushTrack(Track track, std::optional<QString> deviceId) const {
    const Bridge bridge = bridgeOf(_container);
    auto play = bridge.api->playTrack(target(bridge, deviceId), std::move(track));
    co_await std::move(play);
    refreshAfter(bridge, true);
}

QCoro::Task<void> XiaoAiActions::pushTracks(QList<Track> tracks, std::optional<QString> queueName,
                                            std::optional<QString> deviceId, int startIndex) const {
    const Bridge bridge = bridgeOf(_container);
    // Tracks and bare ids go through the same bridge call: here the id list is empty, in
    // pushTrackIds the track list is.
    auto play = bridge.api->playQueue(target(bridge, deviceId), std::move(queueName), startIndex, {}, std::move(tracks));
    co_await std::move(play);
    refreshAfter(bridge, true);
}

QCoro::Task<void> XiaoAiActions::pushTrackIds(QStringList trackIds, std::optional<QString> deviceId, int startIndex) const {
    const Bridge bridge = bridgeOf(_container);
    auto play = bridge.api->playQueue(target(bridge, deviceId), localQueueName(), startIndex, std::move(trackIds), {});
    co_await std::move(play);
    refreshAfter(bridge, true);
}

QCoro::Task<XiaoAiPushResult> XiaoAiActions::pushCurrentPlayerQueue(std::optional<QString> deviceId) const {
    // A copy in this coroutine's own frame: the nested pushes run as its members across their
    // waits, so they stay valid even if the original object is destroyed meanwhile.
    const XiaoAiActions self = *this;
    if (!_container) throw XiaoAiBridgeException(catalogText("casting.playerQueueEmpty"));
    const Bridge bridge = bridgeOf(_container);
    const std::optional<QString> speaker = target(bridge, deviceId);
    const auto player = _container->read(playerControllerProvider);
    const PlaybackState &state = player->state();
    // A current index of -1 becomes 0, so the queue then starts at its first track.
    const int startIndex = std::max(state.currentIndex, 0);
    if (!state.queue.isEmpty()) {
        // Copied because `state` refers into the player, whose queue may change during the wait;
        // the count returned is then that of the list sent.
        const QList<Track> queue = state.queue;
        auto push = self.pushTracks(queue, localQueueName(), speaker, startIndex);
        co_await std::move(push);
        co_return XiaoAiPushResult{XiaoAiPushResult::Kind::queue, int(queue.size())};
    }
    // Without loaded tracks the queue may still be known by its ids, which are then sent alone.
    const QStringList ids = state.effectiveQueueTrackIds();
    if (!ids.isEmpty()) {
        auto push = self.pushTrackIds(ids, speaker, startIndex);
        co_await std::move(push);
        co_return XiaoAiPushResult{XiaoAiPushResult::Kind::queue, int(ids.size())};
    }
    // Reading the provider would create an audiobook player just to find it empty, so its
    // existence is asked first.
    if (_container->exists(audiobookPlayerProvider)) {
        const auto audiobook = _container->read(audiobookPlayerProvider);
        if (audiobook->state().detail && !audiobook->state().detail->chapters.isEmpty()) {
            const AudiobookDetail detail = *audiobook->state().detail;
            QList<Track> chapters;
            // The whole book goes out in chapter order, so chapterIndex is also the right start
            // index in the list sent.
            for (int i = 0; i < detail.chapters.size(); ++i) chapters.append(audiobookChapterTrack(detail, i));
            // The name joins id and title: a book with id 7 and title Walden passes "7:Walden"
            // into the catalog text. The Chinese catalog is used for the same reason as in
            // localQueueName.
            const QString name =
                AppLocalizations::chinese().text(QStringLiteral("casting.audiobookQueueName"),
                            {{QStringLiteral("name"), detail.book.id + QLatin1Char(':') + detail.book.title}});
            auto push = self.pushTracks(chapters, name, speaker, std::max(audiobook->state().chapterIndex, 0));
            co_await std::move(push);
            co_return XiaoAiPushResult{XiaoAiPushResult::Kind::queue, int(chapters.size())};
        }
    }
    throw XiaoAiBridgeException(catalogText("casting.playerQueueEmpty"));
}

QCoro::Task<void> XiaoAiActions::control(XiaoAiControlAction action, std::optional<QString> deviceId) const {
    const Bridge bridge = bridgeOf(_container);
    auto send = bridge.api->control(action, target(bridge, deviceId));
    co_await std::move(send);
    refreshAfter(bridge, true);
}

QCoro::Task<void> XiaoAiActions::searchAndPlay(QString keyword) const {
    const Bridge bridge = bridgeOf(_container);
    // No track is given, only the trimmed keyword, so finding something to play is left to the
    // bridge.
    auto play = bridge.api->playTrack(bridge.config.selectedDeviceId, std::nullopt, keyword.trimmed());
    co_await std::move(play);
    refreshAfter(bridge, true);
}

// ---- coordinator -----------------------------------------------------------------------------

XiaoAiPlaybackCoordinator::XiaoAiPlaybackCoordinator(ProviderContainer &container) : _container(&container) {}

QCoro::Task<void> XiaoAiPlaybackCoordinator::pushTrack(Track track) const {
    // While auto-push is not active this ends quietly, with no request and no log line.
    if (!_container || !_container->read(xiaoAiConfigProvider)->state().isActive()) co_return;
    try {
        const Bridge bridge = bridgeOf(_container);
        // The track is passed as a copy, not moved, because the log line below still reads its id
        // and title.
        auto play = bridge.api->playTrack(bridge.config.selectedDeviceId, track);
        co_await std::move(play);
        qCDebug(remoteOutputLog).noquote()
            << "XiaoAi auto-pushed track: " + track.id + " (" + track.title + ") to " + targetName(bridge);
        // Only the status is read again here; the user's own actions above refresh the speaker
        // list as well.
        refreshAfter(bridge, false);
    } catch (...) {
        qCWarning(remoteOutputLog).noquote() << "XiaoAi auto-push track failed: " + errorTextOf(std::current_exception());
    }
}

QCoro::Task<void> XiaoAiPlaybackCoordinator::control(XiaoAiControlAction action, bool force) const {
    if (!_container) co_return;
    // `force` skips this check alone: the container is still needed, and a failure is still only
    // logged.
    if (!force && !_container->read(xiaoAiConfigProvider)->state().isActive()) co_return;
    try {
        // Inside the try, so that a failure to gather the bridge is logged like a failed request.
        const Bridge bridge = bridgeOf(_container);
        auto send = bridge.api->control(action, bridge.config.selectedDeviceId);
        co_await std::move(send);
        qCDebug(remoteOutputLog).noquote()
            << "XiaoAi control sent: " + xiaoAiControlActionWord(action) + " to " + targetName(bridge);
        refreshAfter(bridge, false);
    } catch (...) {
        qCWarning(remoteOutputLog).noquote() << "XiaoAi control failed: " + errorTextOf(std::current_exception());
    }
}

const Provider<XiaoAiActions> xiaoAiActionsProvider(QStringLiteral("xiaoAiActionsProvider"), madeWithContainer<XiaoAiActions>());

const Provider<XiaoAiPlaybackCoordinator> xiaoAiPlaybackCoordinatorProvider(QStringLiteral("xiaoAiPlaybackCoordinatorProvider"), madeWithContainer<XiaoAiPlaybackCoordinator>());

}  // namespace moravine
