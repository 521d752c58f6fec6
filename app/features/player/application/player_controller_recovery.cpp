// PlayerController: backend errors (the end of a track, a lost connection, a
// file that cannot be decoded), when to reconnect (StreamReconnect does it),
// skipping unplayable tracks, the start-up stall guard and reloading the
// current remote source.

#include "features/player/application/player_controller.h"

#include "core/diagnostics/diag_log.h"
#include "core/diagnostics/redaction.h"
#include "features/player/application/player_controller_internal.h"
#include "l10n/app_localizations.h"
#include "l10n/engine_failure_text.h"

#include <QUrlQuery>

namespace moravine {

using namespace std::chrono_literals;
using namespace player_internal;
using Duration = PlayerController::Duration;

namespace {

// What the player says when a stream stalls or tracks cannot be played.
QString recoveryText(const char *key) { return AppLocalizations::of().text(QString::fromLatin1(key)); }

}  // namespace

bool PlayerController::_isNearEndForError() const {
    if (_advancing || _state.status == PlaybackStatus::completed) return true;
    return _state.duration >= 1ms && _state.duration - _state.position <= 3s;
}

void PlayerController::_handleError(const QString &message) {
    const QString id = _state.currentTrack ? _state.currentTrack->id : QString();
    DiagLog::diagnostic(kModule, QStringLiteral("backend_error"),
                        {{QStringLiteral("track_id"), id},
                         {QStringLiteral("index"), _resolvedCurrentIndex()},
                         {QStringLiteral("queue_length"), int(_state.effectiveQueueTrackIds().size())},
                         {QStringLiteral("position_ms"), ms(_state.position)},
                         {QStringLiteral("duration_ms"), ms(_state.duration)},
                         {QStringLiteral("message"), redactSensitive(message)}});
    if (_disposed || message.trimmed().isEmpty()) return;

    if (_isNearEndForError()) {
        DiagLog::diagnostic(kModule, QStringLiteral("error_at_eof_treated_as_completion"),
                            {{QStringLiteral("track_id"), id},
                             {QStringLiteral("position_ms"), ms(_state.position)},
                             {QStringLiteral("duration_ms"), ms(_state.duration)}});
        _handleCompleted(true);
        return;
    }

    if (PlaybackRecovery::isDecodeFailure(message)) {
        const int failures = _recovery.countDecodeFailure(id);
        // A remote stream may have been cut: the first failure reconnects
        // (when the text says so); a second one means the file itself is bad.
        if (_opener.source().local || failures >= 2) {
            _handleUnplayableTrack(message);
            return;
        }
    }

    if (PlaybackRecovery::isNetworkStreamError(message) && !_opener.source().local && _state.currentTrack) {
        _recovery.follow(id);
        if (_recovery.isRecovering()) return;
        if (_recovery.hasAttemptsLeft()) {
            _reconnect.start(_recovery.takeAttempt(), message);
            return;
        }
    }
    // The engine's words (already in the log above) are not the listener's.
    _setError(EngineFailureText::sentence(message, EngineFailureText::Subject::track));
}

// The engine reports a connection that broke off in the middle of a stream
// as the stream's end (after its own reconnects failed): an end more than
// 3 s before the end the engine announced is a cut, not the track's end.
// Transcoded streams are left out: their announced length is an estimate.
bool PlayerController::_isPrematureStreamEnd() const {
    if (_opener.source().local || _state.isTranscoding || _opener.source().engineDuration < 1ms) return false;
    const Duration streamEnd = _opener.source().engineDuration + Duration(_opener.source().originOffsetMs);
    return streamEnd - _state.position > 3s;
}

// Reconnects after a cut stream; false when the attempts are used up (the
// cut then counts as the track's end).
bool PlayerController::_recoverFromEarlyEnd() {
    const QString id = _state.currentTrack ? _state.currentTrack->id : QString();
    _recovery.follow(id);
    if (_recovery.isRecovering()) return true;
    if (!_recovery.hasAttemptsLeft()) return false;
    DiagLog::diagnostic(kModule, QStringLiteral("stream_ended_early"),
                        {{QStringLiteral("track_id"), id},
                         {QStringLiteral("position_ms"), ms(_state.position)},
                         {QStringLiteral("stream_end_ms"), ms(_opener.source().engineDuration) + _opener.source().originOffsetMs}});
    _reconnect.start(_recovery.takeAttempt(), QStringLiteral("Playback failed: the stream ended early"));
    return true;
}

void PlayerController::_handleUnplayableTrack(const QString &message) {
    if (!_state.currentTrack) return;
    const Track track = *_state.currentTrack;
    const QString safe = redactSensitive(message);
    DiagLog::diagnostic(kModule, QStringLiteral("unplayable_track"),
                        {{QStringLiteral("track_id"), track.id},
                         {QStringLiteral("index"), _resolvedCurrentIndex()},
                         {QStringLiteral("queue_length"), int(_state.effectiveQueueTrackIds().size())},
                         {QStringLiteral("using_local_source"), _opener.source().local},
                         {QStringLiteral("streak"), _recovery.unplayableStreak()},
                         {QStringLiteral("message"), safe}});
    detached(_deps.reportPlaybackFailure(track, safe), QStringLiteral("report_playback_failure"));
    detached(_skipUnplayableTrack(track), QStringLiteral("skip_unplayable_track"));
}

QCoro::Task<void> PlayerController::_skipUnplayableTrack(Track track) {
    auto self = shared_from_this();
    if (_recovery.isStreakExhausted()) {
        DiagLog::diagnostic(kModule, QStringLiteral("unplayable_skip_limit_reached"),
                            {{QStringLiteral("track_id"), track.id}, {QStringLiteral("streak"), _recovery.unplayableStreak()}});
        _setError(recoveryText("player.failureStreak"));
        co_return;
    }
    const int length = int(_state.effectiveQueueTrackIds().size());
    if (length <= 1) {
        _setError(recoveryText("player.failureAlone"));
        co_return;
    }
    const int current = _resolvedCurrentIndex();
    const auto next = _nextIndex(current, length, _state.playbackMode == PlaybackMode::repeatAll);
    if (!next || *next == current) {
        _setError(recoveryText("player.failureEndOfQueue"));
        co_return;
    }
    _recovery.countSkip();
    DiagLog::diagnostic(kModule, QStringLiteral("unplayable_track_skipped"),
                        {{QStringLiteral("track_id"), track.id},
                         {QStringLiteral("next_index"), *next},
                         {QStringLiteral("streak"), _recovery.unplayableStreak()}});
    auto selecting = selectQueueIndex(*next);
    co_await std::move(selecting);
}

// ---- start-up stall guard ----------------------------------------------------------------

void PlayerController::_startStallTimer(quint64 generation) {
    if (auto timer = std::exchange(_stallTimer, nullptr)) timer->cancel();
    _stallTimer = _startTimer(_deps.startupStallDelay.value_or(startupStallDelay), [generation](PlayerController &self) {
        self._stallTimer.reset();
        self._onStartupStall(generation);
    });
}

void PlayerController::_onStartupStall(quint64 generation) {
    if (_disposed || _openGeneration() != generation || _startup.nonBufferingSeen() || _recovery.isRecovering()) return;
    _logStartupMilestone(QStringLiteral("startup_buffering_sustained"));
    _logStartupMilestone(QStringLiteral("startup_stalled_recovering"));
    if (!_recovery.hasAttemptsLeft()) return;
    _reconnect.start(_recovery.takeAttempt(), recoveryText("player.stalledReconnecting"));
}

// ---- reloading the current remote source ---------------------------------------------------

QCoro::Task<void> PlayerController::reloadCurrentRemoteSource() {
    auto self = shared_from_this();
    if (_disposed || !_state.currentTrack || _opener.source().local) co_return;
    const QStringList ids = _state.effectiveQueueTrackIds();
    const int index = _resolvedCurrentIndex();
    if (ids.isEmpty() || index >= ids.size()) co_return;
    const QUrl uri = _opener.streamUri(*_state.currentTrack);
    const bool transcoding = QUrlQuery(uri).hasQueryItem(QStringLiteral("transcode"));
    if (PlaybackRecovery::isSamePlaybackSource(_opener.source().uri, uri)) {
        DiagLog::diagnostic(kModule, QStringLiteral("playback_source_reload_skipped_unchanged"),
                            {{QStringLiteral("track_id"), _state.currentTrack->id},
                             {QStringLiteral("transcoding"), transcoding}});
        if (transcoding != _state.isTranscoding) _publish(_state.copyWith({.isTranscoding = transcoding}));
        co_return;
    }
    const bool autoplay = _state.status == PlaybackStatus::playing || _state.status == PlaybackStatus::loading;
    const SelectOptions options{.forceReload = true,
                                .queueTrackIds = ids,
                                .resumePosition = _clampPosition(_state.position, _trackDuration(*_state.currentTrack))};
    auto reload = _selectQueueTrack(autoplay, index, false, options);
    co_await std::move(reload);
}

}  // namespace moravine
