// StreamReconnect: reopening a server stream that broke off.

#include "features/player/application/stream_reconnect.h"

#include "core/diagnostics/diag_log.h"
#include "features/player/application/player_controller.h"
#include "features/player/application/player_controller_internal.h"

#include <QUrlQuery>

namespace moravine {

using namespace std::chrono_literals;
using namespace player_internal;
using Duration = StreamReconnect::Duration;

// Reopens the current track's server stream as a detached coroutine and publishes progress and
// outcome through the hooks. Control goes from start to _reconnect, which claims a new generation,
// prepares session and endpoint and hands over to _reopen; a failure returns to start as a further
// attempt or ends in the shown error. The generation taken at the beginning is compared again
// after waits, so an attempt overtaken by a newer command stops without publishing its result. The
// engine itself is driven through the sequencer shared with the opener.
StreamReconnect::StreamReconnect(std::shared_ptr<AudioPlayerBackend> backend, const PlayerControllerDependencies &deps,
                                 PlaybackSequencer &sequencer, TrackOpenSequence &opener, PlaybackRecovery &recovery,
                                 Duration retryDelay, Hooks hooks)
    : _backend(std::move(backend)),
      _deps(deps),
      _sequencer(sequencer),
      _opener(opener),
      _recovery(recovery),
      _retryDelay(retryDelay),
      _hooks(std::move(hooks)) {}

// Also called by _reconnect after a failure, so a retry is a new coroutine with its own
// generation, not a loop inside the old one.
void StreamReconnect::start(int attempt, const QString &message) {
    detached(_reconnect(attempt, message), QStringLiteral("network_recovery"));
}

QCoro::Task<void> StreamReconnect::_reconnect(int attempt, QString message) {
    const auto alive = _hooks.keepAlive();
    const quint64 generation = _sequencer.advance();
    const PlaybackState &state = _hooks.state();
    // Leaves before _recovery.begin, so there is no recovery to end on this path.
    if (!state.currentTrack) co_return;
    _recovery.begin(generation);
    _hooks.stopTrackTimers();
    // Track, play state and position are copied before the publish below sets the status to
    // loading; the state reference would no longer tell what was playing.
    const Track track = *state.currentTrack;
    const bool wasPlaying = state.status == PlaybackStatus::playing || state.status == PlaybackStatus::loading;
    // A transcoded stream continues at the same place too: the server
    // starts the new stream there.
    const Duration resumeAt = state.position;
    _hooks.publish(state.copyWith({.status = PlaybackStatus::loading, .isBuffering = true, .clearError = true}));

    std::exception_ptr failure;
    try {
        if (attempt >= 2) {
            auto pause = sleepOn(_deps.clock, _retryDelay);
            co_await std::move(pause);
        }
        if (!_hooks.isStale(generation)) {
            debugLine(QStringLiteral("playback recovery start trackId=%1 attempt=%2 positionMs=%3 remote=true")
                          .arg(track.id)
                          .arg(attempt)
                          .arg(ms(resumeAt)));
            DiagLog::diagnostic(kModule, QStringLiteral("playback_recovery_started"),
                                {{QStringLiteral("track_id"), track.id},
                                 {QStringLiteral("attempt"), attempt},
                                 {QStringLiteral("position_ms"), ms(resumeAt)}});
            auto refresh = _deps.refreshSession();
            // A false result is only logged and the attempt goes on; an exception counts as a
            // failed attempt.
            const bool refreshed = co_await std::move(refresh);
            debugLine(QStringLiteral("playback recovery sessionRefresh=%1 trackId=%2")
                          .arg(refreshed ? QStringLiteral("ok") : QStringLiteral("skipped-or-failed"), track.id));
            auto failover = _deps.failoverEndpoint();
            co_await std::move(failover);
            if (!_hooks.isStale(generation)) {
                auto reopen = _reopen(generation, track, wasPlaying, resumeAt);
                co_await std::move(reopen);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure of an overtaken attempt is dropped: it neither uses up another attempt nor shows
    // an error over the newer playback.
    if (failure && !_hooks.isStale(generation)) {
        debugLine(QStringLiteral("playback recovery failed trackId=%1 attempt=%2 errorType=%3 message=%4")
                      .arg(track.id)
                      .arg(attempt)
                      .arg(errorTypeName(failure), errorText(failure)));
        if (_recovery.hasAttemptsLeft()) {
            start(_recovery.takeAttempt(), message);
        } else {
            _recovery.giveUp();
            // Shows the message passed in at the start; the text of the last failure goes only to
            // the log.
            _hooks.setError(message);
        }
    }
    // Cleared also when something else opened meanwhile: a flag left set
    // would swallow every later network error of the player.
    if (!_hooks.isDisposed()) _recovery.end(generation);
}

// Called only from _reconnect, which holds the keep-alive.
QCoro::Task<void> StreamReconnect::_reopen(quint64 generation, Track track, bool wasPlaying, Duration resumeAt) {
    const auto alive = _hooks.keepAlive();
    // Built after the failover because streamUri reads the server's base address on each call.
    QUrl uri = _opener.streamUri(track);
    const bool transcoding = QUrlQuery(uri).hasQueryItem(QStringLiteral("transcode"));
    const Duration duration = _hooks.state().duration;
    // With a duration of 200000 ms, a position of 197000 leaves exactly 3000 and counts as near
    // the end, 196999 does not. A duration of zero never counts.
    const bool nearEnd = duration >= 1ms && duration - resumeAt <= 3s;
    std::optional<qint64> origin;
    std::optional<Duration> start;
    // Near the end a transcoded stream is requested without a start offset and so opens from its
    // beginning; an untranscoded one still resumes at its position.
    if (transcoding && resumeAt > 0ms && !nearEnd) {
        uri = _opener.streamUri(track, {.startMs = ms(resumeAt)});
        auto probing = _opener.probeOrigin(uri, ms(resumeAt));
        // Yields the start the server reports, or the requested one when the probe throws or
        // answers with none or a negative value.
        origin = co_await std::move(probing);
        if (_hooks.isStale(generation)) co_return;
    } else if (!transcoding && resumeAt > 0ms) {
        start = resumeAt;
    }
    auto opening = _opener.openOnChain(wasPlaying, generation, uri, start, origin);
    co_await std::move(opening);
    if (_hooks.isStale(generation)) co_return;
    if (start) {
        const Duration target = *start;
        auto seeking =
            _sequencer.runIfCurrent(generation, [backend = _backend, target]() { return backend->seek(target); });
        auto seekBack = swallow(std::move(seeking));
        co_await std::move(seekBack);
        if (_hooks.isStale(generation)) co_return;
    }
    PlaybackState::Changes changes{.status = wasPlaying ? PlaybackStatus::playing : PlaybackStatus::paused,
                                   .isBuffering = false,
                                   .clearError = true};
    // If 93500 ms was requested and the probe answered 90000, 90000 is shown, clamped against the
    // duration. An untranscoded stream sets no position here.
    if (origin) changes.position = _clampPosition(Duration(*origin), _hooks.state().duration);
    else if (transcoding) changes.position = 0ms;
    _hooks.publish(_hooks.state().copyWith(changes));
}

}  // namespace moravine
