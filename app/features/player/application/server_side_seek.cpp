// ServerSideSeek: seeks the server performs by starting a new stream.

#include "features/player/application/server_side_seek.h"

#include "features/player/application/listening_playback_tracker.h"
#include "features/player/application/player_controller.h"
#include "features/player/application/player_controller_internal.h"
#include "library/domain/track.h"

namespace moravine {

using namespace std::chrono_literals;
using namespace player_internal;
using Duration = ServerSideSeek::Duration;

ServerSideSeek::ServerSideSeek(std::shared_ptr<AudioPlayerBackend> backend, PlaybackSequencer &sequencer,
                               TrackOpenSequence &opener, Duration debounce, Hooks hooks)
    : _backend(std::move(backend)),
      _sequencer(sequencer),
      _opener(opener),
      _debounce(debounce),
      _hooks(std::move(hooks)) {}

// The newest call wins. With a quiet time of 300 ms, calls at 0, 100 and 200 ms become requests 1,
// 2 and 3: the first two futures end as they are replaced, and only request 3 reaches _perform, at
// 500 ms.
QCoro::Task<void> ServerSideSeek::schedule(Duration target) {
    if (_hooks.isDisposed() || !_hooks.state().currentTrack) return done();
    _hooks.cancelOriginProbes();
    if (auto timer = std::exchange(_timer, nullptr)) timer->cancel();
    // The earlier caller's seek is superseded: its future ends now.
    if (auto earlier = std::exchange(_completer, std::nullopt)) earlier->complete();
    Completer<void> completer;
    // The member lets a later schedule or cancel end this caller's future; the copy in the timer
    // callback lets _perform end it.
    _completer = completer;
    const quint64 request = ++_request;
    _pendingTarget = target;
    _hooks.publish(_hooks.state().copyWith({.position = target, .isBuffering = true, .clearError = true}));
    // The timer runs its callback only while the controller, and so this
    // object, lives.
    _timer = _hooks.startTimer(_debounce, [this, request, completer]() {
        _timer.reset();
        detached(_perform(request, completer), QStringLiteral("server_side_seek"));
    });
    return completer.future();
}

// Stops the old stream, probes the new one's origin and opens it, checking after each wait that
// this seek is still the current one. Every path that leaves the steps below, a failure included,
// ends in _complete, so the caller's future is not left open.
QCoro::Task<void> ServerSideSeek::_perform(quint64 request, Completer<void> completer) {
    const auto alive = _hooks.keepAlive();
    const PlaybackState &state = _hooks.state();
    if (!_pendingTarget || !state.currentTrack || _hooks.isDisposed() || request != _request) {
        _complete(completer);
        co_return;
    }
    // A track still loading counts as playing, so a seek during its opening does not leave it
    // paused.
    const bool wasPlaying = state.status == PlaybackStatus::playing || state.status == PlaybackStatus::loading;
    // The request number detects newer seeks and cancels; the generation detects whatever else
    // advances the shared sequencer. `current` needs both to be unchanged.
    const quint64 generation = _sequencer.advance();
    const qint64 targetMs = ms(*_pendingTarget);
    // Copied before the first wait, because `state` refers to the controller's state, which can
    // change during one.
    const Track track = *state.currentTrack;
    // Used inside this frame and by the queued stop, which holds `alive` too.
    const auto current = [this, request, generation]() {
        return !_hooks.isDisposed() && _request == request && _sequencer.generation() == generation;
    };
    debugLine(QStringLiteral("server-side seek trackId=%1 targetMs=%2 request=%3").arg(track.id).arg(targetMs).arg(request));
    try {
        const QUrl uri = _opener.streamUri(track, {.startMs = targetMs, .seekNonce = qint64(request)});
        const PlaybackSequencer::Command stop = [alive, backend = _backend, current]() -> QCoro::Task<void> {
            // Checked again when the queued command gets its turn: a late stop would silence the
            // stream of a newer request.
            if (!current()) return done();
            return backend->stop();
        };
        auto stopping = _sequencer.run(stop);
        co_await std::move(stopping);
        if (current()) {
            auto probing = _opener.probeOrigin(uri, targetMs);
            const qint64 origin = co_await std::move(probing);
            if (current()) {
                auto opening = _opener.openOnChain(wasPlaying, generation, uri, std::nullopt, origin);
                co_await std::move(opening);
                if (current()) {
                    // The origin is published, not the target, as that is where the stream really
                    // starts. For a target of 61000 ms and an origin of 59500 ms the position
                    // becomes 59500, and the bucket below is 59500 / 1000 / 5 = 11.
                    const Duration position = _clampPosition(Duration(origin), _hooks.state().duration);
                    _pendingTarget.reset();
                    _hooks.publish(
                        _hooks.state().copyWith({.status = wasPlaying ? PlaybackStatus::playing : PlaybackStatus::paused,
                                                 .position = position,
                                                 .isBuffering = false,
                                                 .clearError = true}));
                    if (wasPlaying) _hooks.tracker()->onPlaybackStarted(track.id);
                    _hooks.setProgressBucket(int(position.count() / 1000 / 5));
                    detached(_hooks.persistResumeSnapshot(), QStringLiteral("resume_snapshot"));
                }
            }
        }
    } catch (...) {
        const auto failure = std::current_exception();
        // A superseded seek fails silently. For the current one, clearing the target lets
        // positions be published freely again.
        if (current()) {
            _pendingTarget.reset();
            _hooks.publish(_hooks.state().copyWith({.isBuffering = false}));
            _hooks.setOperationError(generation, failure);
        }
    }
    _complete(completer);
}

// Takes the completer of the run that ended, not the member, so an outdated run cannot end a newer
// caller's future.
void ServerSideSeek::_complete(Completer<void> completer) {
    completer.complete();
    // Forgotten when it is still the pending one (a newer one is not completed yet).
    if (_completer && _completer->isCompleted()) _completer.reset();
}

void ServerSideSeek::cancel() {
    if (auto timer = std::exchange(_timer, nullptr)) timer->cancel();
    _hooks.cancelOriginProbes();
    // A _perform already waiting sees the new number at its next check and changes nothing more.
    // No state is published here; that is left to whoever cancels.
    ++_request;
    _pendingTarget.reset();
    if (auto pending = std::exchange(_completer, std::nullopt)) pending->complete();
}

}  // namespace moravine
