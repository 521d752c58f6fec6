#pragma once
// ServerSideSeek: seeks the engine cannot do (a transcoded stream, a CUE
// sub-track, a .strm stream). The server is asked for a new stream starting
// at the target (start_ms), after a quiet time so that a drag on the seek
// bar reaches the server once, and the stream's real start (its origin) is
// probed first. A newer seek, a cancel or a newer open supersedes a pending
// one: the superseded caller's future ends then, and it changes nothing.
//
// It belongs to a PlayerController: it reads the controller's state and
// reports back through Hooks. Its coroutines take the controller's keep-alive
// (Hooks::keepAlive) before their first wait, so the object, which the
// controller owns, lives as long as any of them runs.

#include "core/async/completer.h"
#include "features/player/application/player_clock.h"
#include "features/player/application/playback_sequencer.h"
#include "features/player/application/track_open_sequence.h"
#include "features/player/data/audio_player_backend.h"
#include "features/player/domain/playback_state.h"

#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

class ListeningPlaybackTracker;

class ServerSideSeek {
public:
    using Duration = std::chrono::milliseconds;

    struct Hooks {
        std::function<std::shared_ptr<void>()> keepAlive;
        std::function<const PlaybackState &()> state;
        std::function<void(PlaybackState)> publish;
        std::function<bool()> isDisposed;
        std::function<std::shared_ptr<ListeningPlaybackTracker>()> tracker;
        std::function<QCoro::Task<void>()> persistResumeSnapshot;
        // The 5-second bucket of the position the last resume snapshot covers.
        std::function<void(int)> setProgressBucket;
        std::function<void(quint64, std::exception_ptr)> setOperationError;
        // A timer whose callback runs only while the controller lives.
        std::function<std::shared_ptr<PlayerTimer>(Duration, std::function<void()>)> startTimer;
        // Drops the stream-origin probes in flight.
        std::function<void()> cancelOriginProbes;
    };

    // `sequencer` and `opener` are the controller's and outlive this object.
    ServerSideSeek(std::shared_ptr<AudioPlayerBackend> backend, PlaybackSequencer &sequencer,
                   TrackOpenSequence &opener, Duration debounce, Hooks hooks);

    // Publishes the target at once (buffering) and asks the server after the
    // quiet time; completes when this seek ended or was superseded.
    QCoro::Task<void> schedule(Duration target);
    // Every pending seek is dropped; their callers' futures end.
    void cancel();

    // The target of the seek in progress: positions of the old stream far
    // from it are not published.
    std::optional<Duration> pendingTarget() const { return _pendingTarget; }
    void clearPendingTarget() { _pendingTarget.reset(); }

private:
    QCoro::Task<void> _perform(quint64 request, Completer<void> completer);
    void _complete(Completer<void> completer);

    std::shared_ptr<AudioPlayerBackend> _backend;
    PlaybackSequencer &_sequencer;
    TrackOpenSequence &_opener;
    Duration _debounce;
    Hooks _hooks;

    std::shared_ptr<PlayerTimer> _timer;
    std::optional<Completer<void>> _completer;
    quint64 _request = 0;
    std::optional<Duration> _pendingTarget;
};

}  // namespace moravine
