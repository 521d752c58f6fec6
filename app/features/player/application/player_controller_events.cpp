// PlayerController: the backend's events, the completion of a track and the
// automatic advance.

#include "features/player/application/player_controller.h"

#include "core/diagnostics/diag_log.h"
#include "core/diagnostics/redaction.h"
#include "features/player/application/listening_playback_tracker.h"
#include "features/player/application/player_controller_internal.h"
#include "features/player/domain/audio_format.h"
#include "library/domain/bitrate_rules.h"

#include <QLoggingCategory>

#include <algorithm>

namespace moravine {

using namespace std::chrono_literals;
using Duration = PlayerController::Duration;
using namespace player_internal;

// ---- backend events ----------------------------------------------------------------------

void PlayerController::_handlePlaying(bool playing) {
    // Late backend events can arrive after disposal or once no track is current; neither may touch
    // the state.
    if (_disposed || !_state.currentTrack) return;
    if (playing) {
        // A playing report withdraws a pause still waiting for confirmation, so a short dip in the
        // backend never shows as paused.
        _pauseGate.cancelConfirmation();
        _recovery.trackPlays();
        _publish(_state.copyWith({.status = PlaybackStatus::playing, .clearError = true}));
        _tracker()->onPlaybackStarted(_state.currentTrack->id);
        return;
    }
    // Only a track shown as playing can be paused from here. While the next one loads, or after
    // completion, the backend's false is expected and carries no news.
    if (_state.status != PlaybackStatus::playing) return;
    const QString id = _state.currentTrack->id;
    const bool suppressed = _pauseGate.isSuppressed();
    const bool atBoundary = _isAtEofBoundary();
    // Suppression hides a pause in the middle of a track, but not one at the end: there the pause
    // may be the sole sign that the track ran out, so it still goes on to confirmation.
    if (suppressed && !atBoundary) {
        DiagLog::diagnostic(kModule, QStringLiteral("pause_ignored_in_suppression"), {{QStringLiteral("track_id"), id}});
        return;
    }
    if (suppressed)
        DiagLog::diagnostic(kModule, QStringLiteral("pause_at_eof_despite_suppression"),
                            {{QStringLiteral("track_id"), id}});
    if (atBoundary) {
        DiagLog::diagnostic(kModule, QStringLiteral("pause_at_eof_boundary"),
                            {{QStringLiteral("track_id"), id},
                             {QStringLiteral("position_ms"), ms(_state.position)},
                             {QStringLiteral("duration_ms"), ms(_state.duration)},
                             {QStringLiteral("suppressed"), suppressed}});
        // Nothing is published yet. The confirmation leaves time for a completed event, which
        // cancels it in _handleCompleted.
        _pauseGate.scheduleConfirmation(QStringLiteral("eof"));
        return;
    }
    debugLine(QStringLiteral("playing=false mid-track trackId=%1 positionMs=%2; confirming before pausing")
                  .arg(id)
                  .arg(ms(_state.position)));
    // The status stays playing until the pause is confirmed; _handlePlaying(true) in the meantime
    // cancels it.
    _pauseGate.scheduleConfirmation(QStringLiteral("backend"));
}

// Tells whether a pause may really be the end of the track. With a duration of 200000 ms, position
// 199000 counts and 198999 does not; a position past the duration counts too. A duration below 1
// ms is unknown and proves nothing, so then just the advance and the status decide.
bool PlayerController::_isAtEofBoundary() const {
    if (_advancing) return true;
    if (_state.status == PlaybackStatus::completed || _state.status == PlaybackStatus::loading) return true;
    return _state.duration >= 1ms && _state.duration - _state.position <= 1s;
}

void PlayerController::_confirmBackendPause(const QString &reason) {
    // The track or the status may have changed since the pause was scheduled, so everything is
    // checked again.
    if (_disposed || !_state.currentTrack || _state.status != PlaybackStatus::playing) return;
    // The end of the track is tested before suppression, so a suppression window cannot keep the
    // queue from moving on.
    if (_isAtEofBoundary() && _willAdvanceAfterCompletion()) {
        const QString key = _completionKeyForCurrentTrack();
        // _handleCompleted uses the same key. Whichever of the two paths sees the end first starts
        // the advance, and the other finds the key taken.
        if (_lastCompletionKey == key) {
            DiagLog::diagnostic(kModule, QStringLiteral("eof_advance_duplicate_ignored"),
                                {{QStringLiteral("key"), key}, {QStringLiteral("reason"), reason}});
            return;
        }
        _lastCompletionKey = key;
        DiagLog::diagnostic(kModule, QStringLiteral("eof_advance_without_completed"),
                            {{QStringLiteral("key"), key},
                             {QStringLiteral("reason"), reason},
                             {QStringLiteral("position_ms"), ms(_state.position)},
                             {QStringLiteral("duration_ms"), ms(_state.duration)}});
        // Loading makes _handleCompleted return early, so a completed event that comes in late
        // does not advance a second time.
        _publish(_state.copyWith(
            {.status = PlaybackStatus::loading, .position = _state.duration, .isBuffering = false}));
        _tracker()->onPlaybackCompleted();
        // Arm before starting the advance: a QCoro task runs at once up to its first real wait and
        // may even finish there. Its disarm would then come too early, and the watchdog would stay
        // armed after the advance had ended.
        _armAdvanceWatchdog();
        detached(_advanceAfterCompletion(), QStringLiteral("advance_after_completion"));
        return;
    }
    if (_pauseGate.isSuppressed()) {
        debugLine(QStringLiteral("playing=false confirmation skipped inside suppression window trackId=%1 reason=%2")
                      .arg(_state.currentTrack->id, reason));
        return;
    }
    DiagLog::diagnostic(kModule, QStringLiteral("pause_confirmed"),
                        {{QStringLiteral("track_id"), _state.currentTrack->id}, {QStringLiteral("reason"), reason}});
    _markPausedFromBackend();
}

// Publishes the pause before saving the resume point. Saving runs detached, so a failure there is
// logged and the player stays paused.
void PlayerController::_markPausedFromBackend() {
    _pauseGate.cancelConfirmation();
    _publish(_state.copyWith({.status = PlaybackStatus::paused}));
    _tracker()->onPlaybackPaused();
    detached(_persistResumeSnapshot(), QStringLiteral("resume_snapshot"));
}

void PlayerController::_handleBuffering(bool buffering) {
    if (_disposed || !_state.currentTrack) return;
    // The startup tracker gets each report, even one that repeats the state's value, and its
    // answer decides whether a stall timer starts for this open generation.
    if (_startup.buffering(_openGeneration(), _currentTrackId(), buffering)) _startStallTimer(_openGeneration());
    if (_state.isBuffering != buffering) _publish(_state.copyWith({.isBuffering = buffering}));
}

void PlayerController::_handlePosition(Duration raw) {
    if (_disposed || !_state.currentTrack) return;
    _startup.position(_openGeneration(), _currentTrackId(), raw);
    // The engine counts from the start of the stream it opened, which can lie inside the track.
    // With an origin offset of 60000 ms, a raw position of 5000 is 65000 in the track. The startup
    // tracker above gets the raw value instead.
    const Duration position = _clampPosition(raw + Duration(_opener.source().originOffsetMs), _state.duration);
    if (_serverSeeks.pendingTarget()) {
        // Positions of the stream before a server-side seek must not pull
        // the seek bar back.
        const Duration target = *_serverSeeks.pendingTarget();
        const bool near = std::chrono::abs(position - target) <= 1s;
        // For a target of 60000 ms, 59000 to 61000 is accepted in any status, and up to 75000
        // while playing, since the first report may come late. A position of 40000 belongs to the
        // old stream and is dropped before it reaches the state, the tracker or the saved
        // progress.
        const bool justPast = _state.status == PlaybackStatus::playing && position >= target && position - target <= 15s;
        if (!near && !justPast) return;
        // The first accepted position ends the wait; from then on positions pass unfiltered by the
        // seek.
        _serverSeeks.clearPendingTarget();
    }
    // A raw zero while not playing says nothing about progress, and would throw away a position
    // the state already shows.
    if (_state.status != PlaybackStatus::playing && raw == 0ms && _state.position > 0ms) return;
    if (position != _state.position) _publish(_state.copyWith({.position = position}));
    // Listening time is the position's advance while playing.
    if (_state.status == PlaybackStatus::playing) _tracker()->onPlaybackPosition(ms(position), ms(_state.duration));
    if (_recovery.attempts() != 0 && position > 0ms) _recovery.progressed();
    // The engine reports playing only when its pause state changes, which
    // it does not between two opens that both play: a track that moves has
    // started, so the skip streak and the decode failures end here too.
    if (raw > 0ms) {
        _recovery.trackPlays();
    }
    if (!_progressPersistenceSuppressed) {
        // Saves once per five seconds of track, not on each report: 12345 ms gives 12, then bucket
        // 2, and the next save comes at 15000 with bucket 3. A seek into another bucket saves as
        // well, backwards too.
        const int bucket = int(position.count() / 1000 / 5);
        if (bucket != _lastProgressBucket) {
            _lastProgressBucket = bucket;
            detached(_persistResumeSnapshot(), QStringLiteral("resume_snapshot"));
        }
    }
}

// The track's own duration wins over the engine's, which is still kept with the open source. Zero
// or negative reports are ignored. Position and buffer are clamped in the same publish, so
// listeners never see them beyond the new duration.
void PlayerController::_handleDuration(Duration d) {
    if (_disposed || !_state.currentTrack || d <= 0ms) return;
    _startup.duration(_openGeneration(), _currentTrackId(), d);
    _opener.source().engineDuration = d;
    const Duration own = _trackDuration(*_state.currentTrack);
    const Duration duration = own > 0ms ? own : d;
    _publish(_state.copyWith({.position = _clampPosition(_state.position, duration),
                              .duration = duration,
                              .buffer = _clampPosition(_state.buffer, duration)}));
}

void PlayerController::_handleBuffer(Duration b) {
    if (_disposed || !_state.currentTrack) return;
    const Duration buffer =
        _state.duration < 1ms ? 0ms : _clampPosition(b + Duration(_opener.source().originOffsetMs), _state.duration);
    if (buffer != _state.buffer) _publish(_state.copyWith({.buffer = buffer}));
}

void PlayerController::_handleAudioBitrate(std::optional<double> bitsPerSecond) {
    if (_disposed || _state.isTranscoding || !_state.currentTrack) return;
    // A bitrate known for the track itself outranks the engine's momentary measurement, which
    // would make the shown number jump about.
    if (authoritativeBitrateKbps(*_state.currentTrack)) return;
    const auto kbps = sanitizeInstantBitrate(bitsPerSecond, _state.currentTrack->extension, _state.audioFormat);
    if (kbps && kbps != _state.bitrateKbps) _publish(_state.copyWith({.bitrateKbps = kbps}));
}

void PlayerController::_handleAudioCodec(std::optional<QString> codec) {
    if (_disposed || !codec || codec->trimmed().isEmpty()) return;
    // For a direct stream the engine's codec just fills a gap. While transcoding it replaces the
    // format, because what plays then differs from the library's file.
    if (!_state.isTranscoding && _state.audioFormat) return;
    if (auto format = normalizeAudioFormat(codec)) _publish(_state.copyWith({.audioFormat = format}));
}

void PlayerController::_handleAudioSampleRate(std::optional<int> hz) {
    // The measured rate describes the transcoded stream; a track played directly keeps the rate
    // already in the state.
    if (_disposed || !_state.isTranscoding || !hz || *hz <= 0) return;
    _publish(_state.copyWith({.sampleRateHz = hz}));
}

// Joins track id and open generation, for example "abc#7". The generation lets the same track
// complete again after another open, while repeated signals from one open share a key.
QString PlayerController::_completionKeyForCurrentTrack() const {
    return (_state.currentTrack ? _state.currentTrack->id : QString()) + QLatin1Char('#') +
           QString::number(_openGeneration());
}

bool PlayerController::_willAdvanceAfterCompletion() const {
    const QStringList ids = _state.effectiveQueueTrackIds();
    if (!_state.currentTrack || ids.isEmpty()) return false;
    if (_state.playbackMode != PlaybackMode::sequential) return true;
    // In a queue of three, index 1 still has a successor and index 2 has none. The other modes go
    // on with any non-empty queue, if need be by restarting its single track.
    return _resolvedCurrentIndex() < ids.size() - 1;
}

void PlayerController::_handleCompleted(bool completed) {
    // Logged ahead of the checks, so events that are then ignored leave a trace too.
    DiagLog::diagnostic(kModule, QStringLiteral("completed_received"),
                        {{QStringLiteral("completed"), completed},
                         {QStringLiteral("track_id"), _state.currentTrack ? _state.currentTrack->id : QString()},
                         {QStringLiteral("index"), _resolvedCurrentIndex()},
                         {QStringLiteral("mode"), playbackModeName(_state.playbackMode)}});
    if (_disposed || !completed) return;
    // A pause still waiting for confirmation must not act on a track that has just completed.
    _pauseGate.cancelConfirmation();
    const auto status = _state.status;
    // Loading or completed means this end was already handled, for instance by
    // _confirmBackendPause; stopped and error must not start the queue again.
    if (!_state.currentTrack || status == PlaybackStatus::loading || status == PlaybackStatus::completed ||
        status == PlaybackStatus::stopped || status == PlaybackStatus::error)
        return;
    if (_opener.source().openedAt) {
        const auto since = std::chrono::duration_cast<Duration>(_deps.clock->now() - *_opener.source().openedAt);
        if (since < 1500ms)
            DiagLog::diagnostic(kModule, QStringLiteral("completed_soon_after_open"),
                                {{QStringLiteral("track_id"), _state.currentTrack->id},
                                 {QStringLiteral("since_open_ms"), ms(since)},
                                 {QStringLiteral("position_ms"), ms(_state.position)},
                                 {QStringLiteral("duration_ms"), ms(_state.duration)}});
    }
    // Tested before the key is stored. A stream that broke off and is recovered has not completed,
    // and a key used up here could make its real end look like a duplicate. If recovery declines,
    // the end counts as a normal completion.
    if (_isPrematureStreamEnd() && _recoverFromEarlyEnd()) return;
    const QString key = _completionKeyForCurrentTrack();
    if (_lastCompletionKey == key) {
        DiagLog::diagnostic(kModule, QStringLiteral("completed_duplicate_ignored"), {{QStringLiteral("key"), key}});
        return;
    }
    _lastCompletionKey = key;
    const bool willAdvance = _willAdvanceAfterCompletion();
    // With a successor the status goes straight to loading, so no completed state flashes up
    // between two tracks.
    _publish(_state.copyWith({.status = willAdvance ? PlaybackStatus::loading : PlaybackStatus::completed,
                              .position = _state.duration,
                              .isBuffering = false}));
    _tracker()->onPlaybackCompleted();
    const QString id = _state.currentTrack->id;
    if (willAdvance) {
        debugLine(QStringLiteral("autoAdvance pending trackId=%1 index=%2; keeping foreground service through loading")
                      .arg(id)
                      .arg(_resolvedCurrentIndex()));
        _armAdvanceWatchdog();
    } else {
        debugLine(QStringLiteral("queue completed trackId=%1; no automatic successor, foreground service may stop").arg(id));
    }
    detached(_advanceAfterCompletion(), QStringLiteral("advance_after_completion"));
}

// Moves on by playback mode after the end of a track. The self pointer keeps the controller alive
// across the waits. _advancing admits one run at a time and also makes _isAtEofBoundary true
// meanwhile.
QCoro::Task<void> PlayerController::_advanceAfterCompletion() {
    auto self = shared_from_this();
    debugLine(QStringLiteral("advanceAfterCompletion start trackId=%1 mode=%2")
                  .arg(_state.currentTrack ? _state.currentTrack->id : QString(), playbackModeName(_state.playbackMode)));
    if (_disposed || !_state.currentTrack || _advancing) co_return;
    _advancing = true;
    // The failure is held back so that the flags and the watchdog are reset on both paths. A flag
    // left set would block each later advance.
    std::exception_ptr failure;
    try {
        const int length = int(_state.effectiveQueueTrackIds().size());
        switch (_state.playbackMode) {
        case PlaybackMode::repeatOne: {
            auto restart = _restartCurrentTrack();
            co_await std::move(restart);
            break;
        }
        case PlaybackMode::sequential:
            // On the last track nothing happens here; the caller has already published completed.
            if (_resolvedCurrentIndex() < length - 1) {
                _advancingToNext = true;
                _automaticAdvanceAt = _deps.clock->now();
                auto step = _stepToNext();
                co_await std::move(step);
                auto skipFailed = _skipFailedAutomaticTrack();
                co_await std::move(skipFailed);
            }
            break;
        case PlaybackMode::shuffle:
        case PlaybackMode::repeatAll:
            // With a single track there is no other to step to, so it is restarted.
            if (length >= 2) {
                _advancingToNext = true;
                _automaticAdvanceAt = _deps.clock->now();
                auto step = _stepToNext();
                co_await std::move(step);
            } else {
                auto restart = _restartCurrentTrack();
                co_await std::move(restart);
            }
            break;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    _advancing = false;
    _advancingToNext = false;
    _disarmAdvanceWatchdog();
    if (failure) std::rethrow_exception(failure);
}

// Steps past tracks that fail to open during an automatic advance, at most three in a row. If
// track 5 fails, it tries 6, 7 and 8 and then leaves the error standing. It stops sooner when a
// track opens or the queue has no other target.
QCoro::Task<void> PlayerController::_skipFailedAutomaticTrack() {
    auto self = shared_from_this();
    for (int attempt = 1; attempt <= 3 && !_disposed && _state.status == PlaybackStatus::error; ++attempt) {
        debugLine(QStringLiteral("automatic advance skipping failed trackId=%1 attempt=%2")
                      .arg(_state.currentTrack ? _state.currentTrack->id : QString())
                      .arg(attempt));
        const int current = _resolvedCurrentIndex();
        const auto target = _nextIndex(current, int(_state.effectiveQueueTrackIds().size()),
                                       _state.playbackMode == PlaybackMode::repeatAll);
        if (!target || *target == current) break;
        auto step = _stepToNext();
        co_await std::move(step);
    }
}

// Guards against an advance that never gets anywhere. The generation is captured now, so a timer
// that fires after another open recognises that it is out of date.
void PlayerController::_armAdvanceWatchdog() {
    _disarmAdvanceWatchdog();
    const quint64 generation = _openGeneration();
    _advanceWatchdog = _startTimer(advanceWatchdogDelay, [generation](PlayerController &self) {
        // The timer has fired, so its handle is dropped before the handler runs and a later disarm
        // finds nothing to cancel.
        self._advanceWatchdog.reset();
        self._onAdvanceWatchdog(generation);
    });
}

void PlayerController::_onAdvanceWatchdog(quint64 generation) {
    if (_disposed || _openGeneration() != generation || _state.status != PlaybackStatus::loading) return;
    debugLine(QStringLiteral("advance watchdog fired but still loading trackId=%1 index=%2; settling to completed")
                  .arg(_state.currentTrack ? _state.currentTrack->id : QString())
                  .arg(_resolvedCurrentIndex()));
    // Settling on completed frees the player from an endless loading state.
    _publish(_state.copyWith(
        {.status = PlaybackStatus::completed, .position = _state.duration, .isBuffering = false}));
}

// The callback gets the controller only while it lives.
std::shared_ptr<PlayerTimer> PlayerController::_startTimer(Duration delay,
                                                           std::function<void(PlayerController &)> callback) {
    // A strong pointer would form a cycle, since the controller keeps the timer and the timer its
    // callback.
    std::weak_ptr<PlayerController> weak = weak_from_this();
    return _deps.clock->startTimer(delay, [weak, callback = std::move(callback)]() {
        if (auto self = weak.lock()) callback(*self);
    });
}

void PlayerController::_disarmAdvanceWatchdog() {
    // The member is emptied before the cancel, so disarming twice does no harm.
    if (auto timer = std::exchange(_advanceWatchdog, nullptr)) timer->cancel();
}


}  // namespace moravine
