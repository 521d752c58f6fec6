#pragma once
// The one music player of the process, as other features drive it.
//
// Until the playback engine is bound to playerControllerProvider, the
// provider holds this base class: an idle player without a track whose
// operations do nothing (and which reports once that it is unbound).

#include "core/providers/provider.h"
#include "features/player/domain/playback_state.h"

#include <QObject>

#include <chrono>

#include <qcoro/qcorotask.h>

namespace moravine {

class PlayerController : public QObject {
    Q_OBJECT
public:
    ~PlayerController() override = default;

    virtual const PlaybackState &state() const { return _idle; }

    // Resumes, or reopens a stopped or failed track; nothing without a track.
    virtual QCoro::Task<void> play();
    virtual QCoro::Task<void> pause();
    // The next / previous queue item by the playback mode.
    virtual QCoro::Task<void> next();
    virtual QCoro::Task<void> previous();
    // Clamped to zero and the track's duration.
    virtual QCoro::Task<void> seek(std::chrono::milliseconds position);
    // Saves the resume point and stops; nothing without a current track.
    virtual QCoro::Task<void> stop();
    // Re-applies the stored resume point of the queue; nothing while playing.
    virtual QCoro::Task<void> restorePlaybackProgress();
    // Lets go of the signed-in account: completes once the player holds
    // nothing of it (idle, empty queue, backend stopped).
    virtual QCoro::Task<void> detachSessionRuntime();

Q_SIGNALS:
    void stateChanged();

private:
    PlaybackState _idle;
};

extern const Provider<PlayerController> playerControllerProvider;

}  // namespace moravine
