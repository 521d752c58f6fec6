#pragma once
// XiaoAiActions: what a user asks of a XiaoAi speaker (a track, a list, the
// player's queue, a transport action, a keyword the bridge searches for);
// failures reach the caller. XiaoAiPlaybackCoordinator: what the local
// players call while XiaoAi follows them (auto-push): the started track and
// play, pause and stop; failures are only logged. Neither sends a stream URL
// or a token: the bridge gets server track ids and their display facts.

#include "core/providers/provider.h"
#include "features/player/application/remote_outputs.h"
#include "library/domain/track.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

class ProviderContainer;

// What a push sent: one track or a queue.
struct XiaoAiPushResult {
    enum class Kind { track, queue };
    Kind kind = Kind::track;
    int count = 1;  // tracks (or ids) sent
};

class XiaoAiActions {
public:
    explicit XiaoAiActions(ProviderContainer &container);

    QCoro::Task<void> pushTrack(Track track, std::optional<QString> deviceId = std::nullopt) const;
    QCoro::Task<void> pushTracks(QList<Track> tracks, std::optional<QString> queueName,
                                 std::optional<QString> deviceId = std::nullopt, int startIndex = 0) const;
    QCoro::Task<void> pushTrackIds(QStringList trackIds, std::optional<QString> deviceId, int startIndex) const;
    // The music player's queue, else the audiobook's chapters; says what was sent.
    QCoro::Task<XiaoAiPushResult> pushCurrentPlayerQueue(std::optional<QString> deviceId = std::nullopt) const;
    QCoro::Task<void> control(XiaoAiControlAction action, std::optional<QString> deviceId = std::nullopt) const;
    QCoro::Task<void> searchAndPlay(QString keyword) const;

private:
    QPointer<ProviderContainer> _container;
};

class XiaoAiPlaybackCoordinator {
public:
    explicit XiaoAiPlaybackCoordinator(ProviderContainer &container);

    // Never fail.
    QCoro::Task<void> pushTrack(Track track) const;
    QCoro::Task<void> control(XiaoAiControlAction action, bool force = false) const;

private:
    QPointer<ProviderContainer> _container;
};

extern const Provider<XiaoAiActions> xiaoAiActionsProvider;
extern const Provider<XiaoAiPlaybackCoordinator> xiaoAiPlaybackCoordinatorProvider;

}  // namespace moravine
