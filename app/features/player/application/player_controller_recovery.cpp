// PlayerController: backend errors (the end of a track, a lost connection, a
// file that cannot be decoded), reconnecting, skipping unplayable tracks, the
// start-up stall guard and reloading the current remote source.

#include "features/player/application/player_controller.h"

#include "core/diagnostics/diag_log.h"
#include "core/diagnostics/redaction.h"
#include "features/player/application/player_controller_internal.h"
#include "l10n/app_localizations.h"

#include <QUrlQuery>

#include <algorithm>

namespace moravine {

using namespace std::chrono_literals;
using namespace player_internal;
using Duration = PlayerController::Duration;

namespace {

// Searched for in the lower-cased message.
const char *const kDecodeFailureTexts[] = {
    "error decoding audio", "invalid data found",  "cannot determine format",     "could not find codec parameters",
    "codec parameters",     "header missing",      "unsupported codec",           "decoder not found",
    "no audio stream",      "does not contain any stream", "moov atom not found", "malformed",
    // How libmpv reports a body it cannot read as audio at all.
    "unrecognized file format", "no audio or video data played",
};

const char *const kNetworkFailureTexts[] = {
    "failed to resolve hostname", "failed to open",   "cannot open",         "could not open",
    "error decoding audio",       "http error",       "status code 4",       "status code 5",
    "unauthorized",               "tcp:",             "connection refused",  "connection reset",
    "connection error",           "timed out",        "timeout",             "ffurl_read",
    "network is unreachable",     "no route to host", "temporary failure",   "server returned",
    "io error",                   "-110",             "-104",                "-111",
};

template <std::size_t N>
bool containsAny(const QString &message, const char *const (&texts)[N]) {
    const QString lower = message.toLower();
    return std::any_of(std::begin(texts), std::end(texts),
                       [&](const char *text) { return lower.contains(QLatin1String(text)); });
}

// What the player says when a stream stalls or tracks cannot be played.
QString recoveryText(const char *key) { return AppLocalizations::of().text(QString::fromLatin1(key)); }

// The parts of a stream address that name the stream: everything except
// the credential and the nonce that only makes a server-side seek unique.
std::pair<QString, QList<std::pair<QString, QString>>> streamIdentity(const QUrl &uri) {
    QUrlQuery query(uri);
    query.removeAllQueryItems(QStringLiteral("access_token"));
    query.removeAllQueryItems(QStringLiteral("seek_nonce"));
    auto items = query.queryItems(QUrl::FullyDecoded);
    std::sort(items.begin(), items.end());
    QUrl bare = uri;
    bare.setQuery(QString());
    bare.setFragment(QString());
    return {bare.adjusted(QUrl::NormalizePathSegments | QUrl::StripTrailingSlash).toString(QUrl::FullyEncoded),
            items};
}

}  // namespace

bool PlayerController::_isDecodeFailure(const QString &message) { return containsAny(message, kDecodeFailureTexts); }

bool PlayerController::_isNetworkStreamError(const QString &message) {
    return containsAny(message, kNetworkFailureTexts);
}

bool PlayerController::_isSamePlaybackSource(const std::optional<QUrl> &old, const QUrl &next) {
    if (!old) return false;
    return streamIdentity(*old) == streamIdentity(next);
}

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

    if (_isDecodeFailure(message)) {
        if (id == _decodeFailureTrackId) {
            ++_decodeFailureCount;
        } else {
            _decodeFailureTrackId = id;
            _decodeFailureCount = 1;
        }
        // A remote stream may have been cut: the first failure reconnects
        // (when the text says so); a second one means the file itself is bad.
        if (_usingLocalSource || _decodeFailureCount >= 2) {
            _handleUnplayableTrack(message);
            return;
        }
    }

    if (_isNetworkStreamError(message) && !_usingLocalSource && _state.currentTrack) {
        if (_recoveryTrackId != id) {
            _recoveryTrackId = id;
            _recoveryAttempts = 0;
        }
        if (_recovering) return;
        if (_recoveryAttempts < maxRecoveryAttempts) {
            ++_recoveryAttempts;
            _startRecovery(_recoveryAttempts, message);
            return;
        }
    }
    _setError(message);
}

// The engine reports a connection that broke off in the middle of a stream
// as the stream's end (after its own reconnects failed): an end more than
// 3 s before the end the engine announced is a cut, not the track's end.
// Transcoded streams are left out: their announced length is an estimate.
bool PlayerController::_isPrematureStreamEnd() const {
    if (_usingLocalSource || _state.isTranscoding || _engineDuration < 1ms) return false;
    const Duration streamEnd = _engineDuration + Duration(_streamOriginOffsetMs);
    return streamEnd - _state.position > 3s;
}

// Reconnects after a cut stream; false when the attempts are used up (the
// cut then counts as the track's end).
bool PlayerController::_recoverFromEarlyEnd() {
    const QString id = _state.currentTrack ? _state.currentTrack->id : QString();
    if (_recoveryTrackId != id) {
        _recoveryTrackId = id;
        _recoveryAttempts = 0;
    }
    if (_recovering) return true;
    if (_recoveryAttempts >= maxRecoveryAttempts) return false;
    DiagLog::diagnostic(kModule, QStringLiteral("stream_ended_early"),
                        {{QStringLiteral("track_id"), id},
                         {QStringLiteral("position_ms"), ms(_state.position)},
                         {QStringLiteral("stream_end_ms"), ms(_engineDuration) + _streamOriginOffsetMs}});
    ++_recoveryAttempts;
    _startRecovery(_recoveryAttempts, QStringLiteral("Playback failed: the stream ended early"));
    return true;
}

void PlayerController::_startRecovery(int attempt, const QString &message) {
    detached(_recoverFromNetworkError(attempt, message), QStringLiteral("network_recovery"));
}

QCoro::Task<void> PlayerController::_recoverFromNetworkError(int attempt, QString message) {
    auto self = shared_from_this();
    const quint64 generation = ++_openGeneration;
    if (!_state.currentTrack) co_return;
    _recovering = true;
    _recoveryGeneration = generation;
    _disarmAdvanceWatchdog();
    if (auto timer = std::exchange(_stallTimer, nullptr)) timer->cancel();
    const Track track = *_state.currentTrack;
    const bool wasPlaying = _state.status == PlaybackStatus::playing || _state.status == PlaybackStatus::loading;
    // A transcoded stream continues at the same place too: the server
    // starts the new stream there.
    const Duration resumeAt = _state.position;
    _publish(_state.copyWith({.status = PlaybackStatus::loading, .isBuffering = true, .clearError = true}));

    std::exception_ptr failure;
    try {
        if (attempt >= 2) co_await sleepOn(self->_deps.clock, recoveryRetryDelay);
        if (!self->_isStale(generation)) {
            debugLine(QStringLiteral("playback recovery start trackId=%1 attempt=%2 positionMs=%3 remote=true")
                          .arg(track.id)
                          .arg(attempt)
                          .arg(ms(resumeAt)));
            DiagLog::diagnostic(kModule, QStringLiteral("playback_recovery_started"),
                                {{QStringLiteral("track_id"), track.id},
                                 {QStringLiteral("attempt"), attempt},
                                 {QStringLiteral("position_ms"), ms(resumeAt)}});
            const bool refreshed = co_await self->_deps.refreshSession();
            debugLine(QStringLiteral("playback recovery sessionRefresh=%1 trackId=%2")
                          .arg(refreshed ? QStringLiteral("ok") : QStringLiteral("skipped-or-failed"), track.id));
            co_await self->_deps.failoverEndpoint();
            if (!self->_isStale(generation)) co_await self->_reopenForRecovery(generation, track, wasPlaying, resumeAt);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !self->_isStale(generation)) {
        debugLine(QStringLiteral("playback recovery failed trackId=%1 attempt=%2 errorType=%3 message=%4")
                      .arg(track.id)
                      .arg(attempt)
                      .arg(errorTypeName(failure), errorText(failure)));
        if (self->_recoveryAttempts < maxRecoveryAttempts) {
            ++self->_recoveryAttempts;
            self->_startRecovery(self->_recoveryAttempts, message);
        } else {
            self->_recovering = false;
            self->_setError(message);
        }
    }
    // Cleared also when something else opened meanwhile: a flag left set
    // would swallow every later network error of the player.
    if (!self->_disposed && self->_recoveryGeneration == generation) self->_recovering = false;
}

QCoro::Task<void> PlayerController::_reopenForRecovery(quint64 generation, Track track, bool wasPlaying,
                                                       Duration resumeAt) {
    auto self = shared_from_this();
    QUrl uri = _buildStreamUri(track);
    const bool transcoding = QUrlQuery(uri).hasQueryItem(QStringLiteral("transcode"));
    const bool nearEnd = _state.duration >= 1ms && _state.duration - resumeAt <= 3s;
    std::optional<qint64> origin;
    std::optional<Duration> start;
    if (transcoding && resumeAt > 0ms && !nearEnd) {
        uri = _buildStreamUri(track, {.startMs = ms(resumeAt)});
        origin = co_await _probeOrigin(uri, ms(resumeAt));
        if (_isStale(generation)) co_return;
    } else if (!transcoding && resumeAt > 0ms) {
        start = resumeAt;
    }
    co_await _openForOperation(wasPlaying, generation, uri, start, origin);
    if (_isStale(generation)) co_return;
    if (start) {
        const Duration target = *start;
        const BackendOperation operation = [self, generation, target]() -> QCoro::Task<void> {
            if (self->_isStale(generation)) return done();
            return self->_backend->seek(target);
        };
        auto seekBack = swallow(_runBackendOperation(operation));
        co_await std::move(seekBack);
        if (_isStale(generation)) co_return;
    }
    PlaybackState::Changes changes{.status = wasPlaying ? PlaybackStatus::playing : PlaybackStatus::paused,
                                   .isBuffering = false,
                                   .clearError = true};
    if (origin) changes.position = _clampPosition(Duration(*origin), _state.duration);
    else if (transcoding) changes.position = 0ms;
    _publish(_state.copyWith(changes));
}

QCoro::Task<qint64> PlayerController::_probeOrigin(QUrl uri, qint64 startMs) {
    auto self = shared_from_this();
    std::optional<qint64> answer;
    try {
        auto probe = _deps.probeStreamOrigin(uri);
        answer = co_await std::move(probe);
    } catch (...) {
        answer.reset();
    }
    co_return answer && *answer >= 0 ? *answer : startMs;
}

void PlayerController::_handleUnplayableTrack(const QString &message) {
    if (!_state.currentTrack) return;
    const Track track = *_state.currentTrack;
    const QString safe = redactSensitive(message);
    DiagLog::diagnostic(kModule, QStringLiteral("unplayable_track"),
                        {{QStringLiteral("track_id"), track.id},
                         {QStringLiteral("index"), _resolvedCurrentIndex()},
                         {QStringLiteral("queue_length"), int(_state.effectiveQueueTrackIds().size())},
                         {QStringLiteral("using_local_source"), _usingLocalSource},
                         {QStringLiteral("streak"), _unplayableStreak},
                         {QStringLiteral("message"), safe}});
    detached(_deps.reportPlaybackFailure(track, safe), QStringLiteral("report_playback_failure"));
    detached(_skipUnplayableTrack(track), QStringLiteral("skip_unplayable_track"));
}

QCoro::Task<void> PlayerController::_skipUnplayableTrack(Track track) {
    auto self = shared_from_this();
    if (_unplayableStreak >= unplayableStreakLimit) {
        DiagLog::diagnostic(kModule, QStringLiteral("unplayable_skip_limit_reached"),
                            {{QStringLiteral("track_id"), track.id}, {QStringLiteral("streak"), _unplayableStreak}});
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
    ++_unplayableStreak;
    DiagLog::diagnostic(kModule, QStringLiteral("unplayable_track_skipped"),
                        {{QStringLiteral("track_id"), track.id},
                         {QStringLiteral("next_index"), *next},
                         {QStringLiteral("streak"), _unplayableStreak}});
    co_await selectQueueIndex(*next);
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
    if (_disposed || _openGeneration != generation || _startupNonBufferingSeen || _recovering) return;
    _logStartupMilestone(QStringLiteral("startup_buffering_sustained"));
    _logStartupMilestone(QStringLiteral("startup_stalled_recovering"));
    if (_recoveryAttempts >= maxRecoveryAttempts) return;
    ++_recoveryAttempts;
    _startRecovery(_recoveryAttempts, recoveryText("player.stalledReconnecting"));
}

// ---- reloading the current remote source ---------------------------------------------------

QCoro::Task<void> PlayerController::reloadCurrentRemoteSource() {
    auto self = shared_from_this();
    if (_disposed || !_state.currentTrack || _usingLocalSource) co_return;
    const QStringList ids = _state.effectiveQueueTrackIds();
    const int index = _resolvedCurrentIndex();
    if (ids.isEmpty() || index >= ids.size()) co_return;
    const QUrl uri = _buildStreamUri(*_state.currentTrack);
    const bool transcoding = QUrlQuery(uri).hasQueryItem(QStringLiteral("transcode"));
    if (_isSamePlaybackSource(_currentSource, uri)) {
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
    co_await _selectQueueTrack(autoplay, index, false, options);
}

}  // namespace moravine
