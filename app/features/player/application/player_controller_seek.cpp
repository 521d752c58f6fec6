// PlayerController: seeking. Ordinary streams and local files are seeked by
// the engine. A transcoded stream, a CUE sub-track and a .strm stream cannot
// be: the server is asked for a new stream starting at the target
// (start_ms), after a quiet time so that a drag on the seek bar reaches the
// server once, and the stream's real start (its origin) is probed first.

#include "features/player/application/player_controller.h"

#include "features/player/application/listening_playback_tracker.h"
#include "features/player/application/player_controller_internal.h"
#include "library/domain/track.h"

namespace moravine {

using namespace std::chrono_literals;
using namespace player_internal;
using Duration = PlayerController::Duration;

bool PlayerController::_needsServerSideSeek() const {
    if (_state.isTranscoding) return true;
    if (_usingLocalSource || !_state.currentTrack) return false;
    const Track &track = *_state.currentTrack;
    if (track.cueOffsetMs || track.cueDurationMs) return true;
    return track.extension && track.extension->trimmed().toLower() == QLatin1String("strm");
}

QCoro::Task<void> PlayerController::seek(Duration position) {
    auto self = shared_from_this();
    if (_disposed || !_state.currentTrack) co_return;
    const Duration target = _clampPosition(position, _state.duration);
    if (_outputs.isActive()) _outputs.seek(target);
    if (!_needsServerSideSeek()) {
        auto seeking = _directSeek(target);
        co_await std::move(seeking);
        co_return;
    }
    auto scheduled = _scheduleTranscodedSeek(target);
    co_await std::move(scheduled);
}

QCoro::Task<void> PlayerController::_directSeek(Duration target) {
    auto self = shared_from_this();
    const quint64 generation = _openGeneration();
    _progressPersistenceSuppressed = true;
    std::exception_ptr failure;
    try {
        auto seeking = _runIfCurrent(generation, [self, target]() { return self->_backend->seek(target); });
        co_await std::move(seeking);
    } catch (...) {
        failure = std::current_exception();
    }
    _progressPersistenceSuppressed = false;
    if (failure) {
        if (!_isStale(generation)) _setError(errorText(failure), errorTypeName(failure));
        co_return;
    }
    if (_isStale(generation)) co_return;
    _publish(_state.copyWith({.position = target}));
    _lastProgressBucket = int(target.count() / 1000 / 5);
    auto saving = _persistResumeSnapshot();
    co_await std::move(saving);
}

QCoro::Task<void> PlayerController::_scheduleTranscodedSeek(Duration target) {
    if (_disposed || !_state.currentTrack) return done();
    _deps.cancelStreamOriginRequests();
    if (auto timer = std::exchange(_seekTimer, nullptr)) timer->cancel();
    // The earlier caller's seek is superseded: its future ends now.
    if (auto earlier = std::exchange(_seekCompleter, std::nullopt)) earlier->complete();
    Completer<void> completer;
    _seekCompleter = completer;
    const quint64 request = ++_seekRequest;
    _pendingSeekTarget = target;
    _publish(_state.copyWith({.position = target, .isBuffering = true, .clearError = true}));
    _seekTimer = _startTimer(serverSeekDebounce, [request, completer](PlayerController &self) {
        self._seekTimer.reset();
        detached(self._performTranscodedSeek(request, completer), QStringLiteral("server_side_seek"));
    });
    return completer.future();
}

QCoro::Task<void> PlayerController::_performTranscodedSeek(quint64 request, Completer<void> completer) {
    auto self = shared_from_this();
    if (!_pendingSeekTarget || !_state.currentTrack || _disposed || request != _seekRequest) {
        _completeTranscodedSeek(completer);
        co_return;
    }
    const bool wasPlaying = _state.status == PlaybackStatus::playing || _state.status == PlaybackStatus::loading;
    const quint64 generation = _sequencer.advance();
    const qint64 targetMs = ms(*_pendingSeekTarget);
    const Track track = *_state.currentTrack;
    const auto current = [self, request, generation]() {
        return !self->_disposed && self->_seekRequest == request && self->_openGeneration() == generation;
    };
    debugLine(QStringLiteral("server-side seek trackId=%1 targetMs=%2 request=%3").arg(track.id).arg(targetMs).arg(request));
    try {
        const QUrl uri = _buildStreamUri(track, {.startMs = targetMs, .seekNonce = qint64(request)});
        const BackendOperation stop = [self, current]() -> QCoro::Task<void> {
            if (!current()) return done();
            return self->_backend->stop();
        };
        auto stopping = _runBackendOperation(stop);
        co_await std::move(stopping);
        if (current()) {
            auto probing = _probeOrigin(uri, targetMs);
            const qint64 origin = co_await std::move(probing);
            if (current()) {
                auto opening = _openForOperation(wasPlaying, generation, uri, std::nullopt, origin);
                co_await std::move(opening);
                if (current()) {
                    const Duration position = _clampPosition(Duration(origin), _state.duration);
                    _pendingSeekTarget.reset();
                    _publish(_state.copyWith({.status = wasPlaying ? PlaybackStatus::playing : PlaybackStatus::paused,
                                              .position = position,
                                              .isBuffering = false,
                                              .clearError = true}));
                    if (wasPlaying) _tracker()->onPlaybackStarted(track.id);
                    _lastProgressBucket = int(position.count() / 1000 / 5);
                    detached(_persistResumeSnapshot(), QStringLiteral("resume_snapshot"));
                }
            }
        }
    } catch (...) {
        const auto failure = std::current_exception();
        if (current()) {
            _pendingSeekTarget.reset();
            _publish(_state.copyWith({.isBuffering = false}));
            _setOperationError(generation, failure);
        }
    }
    _completeTranscodedSeek(completer);
}

void PlayerController::_completeTranscodedSeek(Completer<void> completer) {
    completer.complete();
    // Forgotten when it is still the pending one (a newer one is not completed yet).
    if (_seekCompleter && _seekCompleter->isCompleted()) _seekCompleter.reset();
}

void PlayerController::_cancelTranscodedSeekRequests() {
    if (auto timer = std::exchange(_seekTimer, nullptr)) timer->cancel();
    _deps.cancelStreamOriginRequests();
    ++_seekRequest;
    _pendingSeekTarget.reset();
    if (auto pending = std::exchange(_seekCompleter, std::nullopt)) pending->complete();
}

void PlayerController::_cancelPendingSeeks() { _cancelTranscodedSeekRequests(); }

}  // namespace moravine
