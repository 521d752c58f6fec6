#pragma once
// SystemMediaPlatform: what carries the now-playing snapshot to the
// operating system and brings its media buttons and seek requests back.
//
// Every operation is asynchronous and its result is ignored by the caller
// (failures are logged by the controller). UnsupportedSystemMediaPlatform
// does nothing and never emits; it is what systemMediaPlatformProvider holds
// until the application binds a real platform (MPRIS on Linux).

#include "core/providers/provider.h"
#include "features/player/domain/playback_state.h"
#include "features/system_media/domain/system_media_state.h"

#include <QObject>

#include <chrono>

#include <qcoro/qcorotask.h>

namespace moravine {

class SystemMediaPlatform : public QObject {
    Q_OBJECT
public:
    ~SystemMediaPlatform() override = default;

    // Shows `state` as the now-playing presentation.
    virtual QCoro::Task<void> publish(SystemMediaState state) = 0;
    // Removes the now-playing presentation.
    virtual QCoro::Task<void> clear() = 0;
    // The "concurrent playback" preference.
    virtual QCoro::Task<void> setConcurrentPlaybackEnabled(bool enabled) = 0;
    // Runs after every operating-system action has been handled.
    virtual QCoro::Task<void> afterAction() = 0;
    // The platform's provider goes away.
    virtual void dispose() {}

Q_SIGNALS:
    void actionRequested(moravine::SystemMediaAction action);
    // An absolute position in the current item.
    void seekRequested(std::chrono::milliseconds position);
    // A playback mode chosen on the operating system's side (loop/shuffle).
    void playbackModeRequested(moravine::PlaybackMode mode);
};

class UnsupportedSystemMediaPlatform final : public SystemMediaPlatform {
    Q_OBJECT
public:
    QCoro::Task<void> publish(SystemMediaState) override;
    QCoro::Task<void> clear() override;
    QCoro::Task<void> setConcurrentPlaybackEnabled(bool) override;
    QCoro::Task<void> afterAction() override;
};

// The platform; its dispose() runs when the provider's value is disposed.
extern const Provider<SystemMediaPlatform> systemMediaPlatformProvider;

}  // namespace moravine
