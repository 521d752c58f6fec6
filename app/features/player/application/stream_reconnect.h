#pragma once
// StreamReconnect: reopens a server stream that broke off (a network error,
// a stream that ended early, a start-up stall) where the listener was. Each
// attempt refreshes the session, lets the endpoint fail over and opens the
// track again (a transcoded stream is started by the server at the same
// place); the second and later attempts wait recoveryRetryDelay first. A
// failed attempt starts the next while PlaybackRecovery has attempts left,
// else the error is shown. Every step gives up once its generation is stale.
//
// It belongs to a PlayerController: it reads the controller's state and
// reports back through Hooks. Its coroutines take the controller's keep-alive
// (Hooks::keepAlive) before their first wait, so the object, which the
// controller owns, lives as long as any of them runs.

#include "features/player/application/playback_sequencer.h"
#include "features/player/application/player_clock.h"
#include "features/player/application/track_open_sequence.h"
#include "features/player/data/audio_player_backend.h"
#include "features/player/domain/playback_recovery.h"
#include "features/player/domain/playback_state.h"
#include "library/domain/track.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace moravine {

struct PlayerControllerDependencies;

class StreamReconnect {
public:
    using Duration = std::chrono::milliseconds;

    struct Hooks {
        std::function<std::shared_ptr<void>()> keepAlive;
        std::function<const PlaybackState &()> state;
        std::function<void(PlaybackState)> publish;
        std::function<bool(quint64)> isStale;
        std::function<bool()> isDisposed;
        // The timers of the track that broke off (advance watchdog, stall guard) stop.
        std::function<void()> stopTrackTimers;
        std::function<void(QString)> setError;
    };

    // `deps`, `sequencer`, `opener` and `recovery` are the controller's and
    // outlive this object.
    StreamReconnect(std::shared_ptr<AudioPlayerBackend> backend, const PlayerControllerDependencies &deps,
                    PlaybackSequencer &sequencer, TrackOpenSequence &opener, PlaybackRecovery &recovery,
                    Duration retryDelay, Hooks hooks);

    // Starts reconnect attempt `attempt` (nobody waits for it); `message` is
    // the error shown once the attempts are used up.
    void start(int attempt, const QString &message);

private:
    QCoro::Task<void> _reconnect(int attempt, QString message);
    QCoro::Task<void> _reopen(quint64 generation, Track track, bool wasPlaying, Duration resumeAt);

    std::shared_ptr<AudioPlayerBackend> _backend;
    const PlayerControllerDependencies &_deps;
    PlaybackSequencer &_sequencer;
    TrackOpenSequence &_opener;
    PlaybackRecovery &_recovery;
    Duration _retryDelay;
    Hooks _hooks;
};

}  // namespace moravine
