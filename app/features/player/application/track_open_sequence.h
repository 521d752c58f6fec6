#pragma once
// TrackOpenSequence: the steps that open a selected track on the engine and
// the facts of the stream that is open. One open chooses the source (a local
// or downloaded file, else the server's stream once the server is reachable),
// opens it on the backend chain (failing over to another endpoint once),
// settles the engine's position and play state, then starts what follows a
// start (remote outputs, listening tracker, first resume snapshot, automatic
// download or cache). Every step gives up once its generation is stale.
//
// It belongs to a PlayerController: it reads the controller's dependencies
// and its state and reports back through Hooks. Every coroutine takes the
// controller's keep-alive (Hooks::keepAlive) before its first wait, so the
// sequence, which the controller owns, lives as long as any of them runs.

#include "features/player/application/playback_sequencer.h"
#include "features/player/application/playback_startup_diagnostics.h"
#include "features/player/application/remote_output_mirror.h"
#include "features/player/data/audio_player_backend.h"
#include "features/player/data/stream_url.h"
#include "features/player/domain/playback_state.h"
#include "library/domain/track.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

class ListeningPlaybackTracker;
struct PlayerControllerDependencies;

class TrackOpenSequence {
public:
    using Duration = std::chrono::milliseconds;
    using Clock = std::chrono::steady_clock;

    // One open of a selected track.
    struct Request {
        Track track;
        quint64 generation = 0;
        bool autoplay = true;
        std::optional<Duration> resume;
        bool differentTrack = false;
        bool resumeOnServer = false;
    };

    // The stream the engine has open, as the other rules of the player read it.
    struct Source {
        bool local = false;                       // a file on this computer
        std::optional<QUrl> uri;                  // the address last opened
        Duration engineDuration{0};               // as the engine reports the open stream
        std::optional<Clock::time_point> openedAt;  // when the engine's open returned
        qint64 originOffsetMs = 0;                // where a server-started stream starts
    };

    // What the sequence asks of its controller.
    struct Hooks {
        std::function<std::shared_ptr<void>()> keepAlive;
        std::function<const PlaybackState &()> state;
        std::function<void(PlaybackState)> publish;
        std::function<bool(quint64)> isStale;
        std::function<void(Duration, QString)> suppressBackendPause;
        std::function<std::shared_ptr<ListeningPlaybackTracker>()> tracker;
        std::function<QCoro::Task<void>()> persistResumeSnapshot;
        // The 5-second bucket of the position the last resume snapshot covers.
        std::function<void(int)> setProgressBucket;
    };

    // `deps`, `sequencer`, `startup` and `outputs` are the controller's and
    // outlive the sequence.
    TrackOpenSequence(std::shared_ptr<AudioPlayerBackend> backend, const PlayerControllerDependencies &deps,
                      PlaybackSequencer &sequencer, PlaybackStartupDiagnostics &startup,
                      const RemoteOutputMirror &outputs, Hooks hooks);

    // Opens the request's track (all steps above).
    QCoro::Task<void> open(Request request);

    // Queues an open of `uri` on the backend chain.
    QCoro::Task<void> openOnChain(bool autoplay, quint64 generation, QUrl uri, std::optional<Duration> startPosition,
                                  std::optional<qint64> streamOriginMs = std::nullopt);
    // On the backend chain: stops the engine, sets it up for the stream and opens it.
    QCoro::Task<void> openNow(bool autoplay, quint64 generation, QUrl uri, std::optional<Duration> startPosition,
                              std::optional<qint64> streamOriginMs);

    // The server's stream of the track under the current settings.
    QUrl streamUri(const Track &track, const TrackStreamOptions &options = {}) const;
    // Probes where a stream starting at `startMs` really starts; the asked
    // start when the probe fails or knows nothing.
    QCoro::Task<qint64> probeOrigin(QUrl uri, qint64 startMs);

    Source &source() { return _source; }
    const Source &source() const { return _source; }

    // A pause asked for while the track loads: the open leaves it paused.
    void setPauseRequestedWhileLoading(bool requested) { _pauseRequestedWhileLoading = requested; }

private:
    struct Stream {
        QUrl uri;
        bool local = false;
        bool transcoding = false;
        QString transcode;
        Duration start{0};
        std::optional<Duration> startPosition;  // handed to the engine's open
        std::optional<qint64> serverOrigin;     // where a server-started stream starts
        bool openedPlaying = false;
        bool playing = false;  // as published once opened
        Duration shown{0};     // the position published once opened
    };

    QCoro::Task<std::optional<Stream>> _chooseSource(Request request);
    QCoro::Task<std::optional<Stream>> _openWithFailover(Request request, Stream stream);
    QCoro::Task<std::optional<Stream>> _settle(Request request, Stream stream);
    void _afterOpened(const Request &request, const Stream &stream);

    std::shared_ptr<AudioPlayerBackend> _backend;
    const PlayerControllerDependencies &_deps;
    PlaybackSequencer &_sequencer;
    PlaybackStartupDiagnostics &_startup;
    const RemoteOutputMirror &_outputs;
    Hooks _hooks;

    Source _source;
    bool _pauseRequestedWhileLoading = false;
};

}  // namespace moravine
