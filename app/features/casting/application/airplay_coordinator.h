#pragma once
// AirPlayActions: what the program does with an AirPlay receiver (choose
// it, cast a track or what the players are on, volume, seek, transport),
// always through the cast controller, which owns the active target.
// AirPlayPlaybackCoordinator: the gate the local players call on every track
// start, transport command and seek; it acts only while AirPlay is active
// (enabled and auto-push) and only logs its failures.
//
// Transport commands act only on an AirPlay receiver: switching the AirPlay
// output off never stops a DLNA cast that happens to be the active target.

#include "core/providers/provider.h"
#include "features/casting/domain/cast_device.h"
#include "library/domain/track.h"

#include <QPointer>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

class ProviderContainer;

class AirPlayActions {
public:
    explicit AirPlayActions(ProviderContainer &container);

    // The chosen receiver when it is listed, else the first listed one.
    std::optional<AirPlayDevice> _resolveTargetDevice() const;
    // Fails with RemoteOutputError without a receiver, or with the cast's failure.
    QCoro::Task<void> pushTrack(Track track) const;
    QCoro::Task<void> searchAndPlay(QString query) const;
    QCoro::Task<void> pushCurrentPlayerQueue() const;
    // These never fail (the cast controller swallows the receiver's refusals).
    QCoro::Task<void> setVolume(int volume) const;
    QCoro::Task<void> seek(qint64 positionMs) const;
    // "play"/"resume", "pause", "stop"; other words do nothing.
    QCoro::Task<void> control(QString action) const;

private:
    QPointer<ProviderContainer> _container;
};

class AirPlayPlaybackCoordinator {
public:
    explicit AirPlayPlaybackCoordinator(ProviderContainer &container);

    // Never fail.
    QCoro::Task<void> pushTrack(Track track) const;
    QCoro::Task<void> control(QString action, bool force = false) const;
    QCoro::Task<void> seek(qint64 positionMs) const;

private:
    bool _isActive() const;
    QPointer<ProviderContainer> _container;
};

extern const Provider<AirPlayActions> airPlayActionsProvider;
extern const Provider<AirPlayPlaybackCoordinator> airPlayPlaybackCoordinatorProvider;

}  // namespace moravine
