/*
 * Builds the music player controller and implements its lifecycle, transport commands, queue steps
 * and error publishing. Play, pause, stop, next and previous go to a cast session when one is
 * active; otherwise they act on the local engine and queue. Engine commands take turns on one
 * chain, and operations that replace what is playing advance the sequencer's generation. A command
 * compares its generation again after waiting, so a late result is not published over a newer
 * operation. Opening, server-side seeks, reconnects and pause confirmation sit in helper objects
 * that reach the state through hooks built here.
 */
#include "features/player/application/player_controller.h"

#include "core/async/timeout.h"
#include "core/diagnostics/diag_log.h"
#include "core/diagnostics/redaction.h"
#include "features/offline/application/offline_playback_services.h"
#include "features/player/application/listening_playback_tracker.h"
#include "features/player/application/player_controller_internal.h"
#include "features/player/data/stream_url.h"
#include "features/player/domain/audio_format.h"
#include "features/player/domain/player_errors.h"
#include "l10n/app_localizations.h"
#include "l10n/engine_failure_text.h"
#include "library/domain/bitrate_rules.h"

#include <QLoggingCategory>
#include <QUrlQuery>

#include <cxxabi.h>

#include <algorithm>
#include <typeinfo>

namespace moravine {

using namespace std::chrono_literals;
using Duration = PlayerController::Duration;
using namespace player_internal;

// The lower limit is tested first, so a negative position gives 0 whatever the bound is. With a
// bound of 1000 ms, 1200 ms becomes 1000 ms and -5 ms becomes 0.
std::chrono::milliseconds _clampPosition(std::chrono::milliseconds position, std::chrono::milliseconds bound) {
    if (position < 0ms) return 0ms;
    if (position > bound) return bound;
    return position;
}

// ---- construction ----------------------------------------------------------------

PlayerController::PlayerController(std::shared_ptr<AudioPlayerBackend> backend, PlayerControllerDependencies deps)
    : _backend(std::move(backend)),
      _deps(std::move(deps)),
      _resolver(std::make_shared<QueueTrackResolver>(trackCacheLimit, _deps.loadTracksByIds)),
      _tracks(_resolver->cache()),
      _persistence(_deps.queueRepository, _deps.resumeRepository),
      _outputs(static_cast<const RemoteOutputHooks &>(_deps)),
      _opener(_backend, _deps, _sequencer, _startup, _outputs, _openHooks()),
      _serverSeeks(_backend, _sequencer, _opener, serverSeekDebounce, _serverSeekHooks()),
      _reconnect(_backend, _deps, _sequencer, _opener, _recovery, recoveryRetryDelay, _reconnectHooks()),
      _pauseGate(pauseConfirmationDelay, _pauseGateHooks()) {
    // The dependencies handled here get defaults that do nothing or give a neutral answer, so the
    // rest of the controller can call them without testing for an empty std::function, whose call
    // would throw.
    auto &d = _deps;
    if (!d.offlineSourceResolver) d.offlineSourceResolver = std::make_shared<NoopOfflinePlaybackSourceResolver>();
    if (!d.listeningTracker) {
        auto noop = std::make_shared<NoopListeningPlaybackTracker>();
        d.listeningTracker = [noop]() -> std::shared_ptr<ListeningPlaybackTracker> { return noop; };
    }
    if (!d.readServerBaseUrl) d.readServerBaseUrl = [] { return QString(); };
    if (!d.autoDownloadTrack) d.autoDownloadTrack = [](Track) { return done(); };
    if (!d.isAutoDownloadEnabled) d.isAutoDownloadEnabled = [] { return false; };
    if (!d.autoCacheTrack) d.autoCacheTrack = [](Track) { return done(); };
    if (!d.isAutoCacheEnabled) d.isAutoCacheEnabled = [] { return false; };
    if (!d.readTranscodingSettings) d.readTranscodingSettings = [] { return PlaybackTranscodingSettings(); };
    if (!d.readAudioEffects) d.readAudioEffects = [] { return AudioEffectsSettings(); };
    if (!d.isLanConnection) d.isLanConnection = [] { return false; };
    if (!d.readOfflineAuthenticated) d.readOfflineAuthenticated = [] { return false; };
    if (!d.failoverEndpoint) d.failoverEndpoint = []() -> QCoro::Task<bool> { co_return false; };
    if (!d.ensureReachableServer) d.ensureReachableServer = [] { return done(); };
    if (!d.refreshSession) d.refreshSession = []() -> QCoro::Task<bool> { co_return false; };
    if (!d.probeStreamOrigin)
        d.probeStreamOrigin = [](QUrl) -> QCoro::Task<std::optional<qint64>> { co_return std::nullopt; };
    if (!d.cancelStreamOriginRequests) d.cancelStreamOriginRequests = [] {};
    if (!d.playerHttpHeaders) d.playerHttpHeaders = [](QUrl) { return std::optional<PlayerHttpHeaders>(); };
    if (!d.reportPlaybackFailure) d.reportPlaybackFailure = [](Track, QString) { return done(); };
    if (!d.clock) d.clock = std::make_shared<PlayerClock>();

    // The initial record: idle, empty queue, repeatAll.
    _state = PlaybackState();

    auto *b = _backend.get();
    // The connections are kept so that dispose() can cut exactly these before it shuts the backend
    // down.
    _backendSubscriptions = {
        connect(b, &AudioPlayerBackend::playingChanged, this, &PlayerController::_handlePlaying),
        connect(b, &AudioPlayerBackend::bufferingChanged, this, &PlayerController::_handleBuffering),
        connect(b, &AudioPlayerBackend::completedChanged, this, &PlayerController::_handleCompleted),
        connect(b, &AudioPlayerBackend::positionChanged, this, &PlayerController::_handlePosition),
        connect(b, &AudioPlayerBackend::durationChanged, this, &PlayerController::_handleDuration),
        connect(b, &AudioPlayerBackend::errorReported, this, &PlayerController::_handleError),
        connect(b, &AudioPlayerBackend::bufferChanged, this, &PlayerController::_handleBuffer),
        connect(b, &AudioPlayerBackend::audioBitrateChanged, this, &PlayerController::_handleAudioBitrate),
        connect(b, &AudioPlayerBackend::audioCodecChanged, this, &PlayerController::_handleAudioCodec),
        connect(b, &AudioPlayerBackend::audioSampleRateChanged, this, &PlayerController::_handleAudioSampleRate),
    };
}

PlayerController::~PlayerController() {
    if (!_disposed) dispose();
}

// The hooks run only while the sequence runs, which holds the keep-alive.
TrackOpenSequence::Hooks PlayerController::_openHooks() {
    // shared_from_this() is called when the hook runs, not when it is built: the hooks are made in
    // the constructor's initializer list, where no shared pointer owns the controller yet.
    // Capturing a shared pointer would also let the controller keep itself alive through its own
    // member.
    return {.keepAlive = [this]() -> std::shared_ptr<void> { return shared_from_this(); },
            .state = [this]() -> const PlaybackState & { return _state; },
            .publish = [this](PlaybackState state) { _publish(std::move(state)); },
            .isStale = [this](quint64 generation) { return _isStale(generation); },
            .suppressBackendPause = [this](Duration duration,
                                           const QString &reason) { _pauseGate.suppressFor(duration, reason); },
            .tracker = [this]() { return _tracker(); },
            .persistResumeSnapshot = [this]() { return _persistResumeSnapshot(); },
            .setProgressBucket = [this](int bucket) { _lastProgressBucket = bucket; }};
}

// The same: the seeks' coroutines hold the keep-alive, their timer the weak reference.
ServerSideSeek::Hooks PlayerController::_serverSeekHooks() {
    return {.keepAlive = [this]() -> std::shared_ptr<void> { return shared_from_this(); },
            .state = [this]() -> const PlaybackState & { return _state; },
            .publish = [this](PlaybackState state) { _publish(std::move(state)); },
            .isDisposed = [this]() { return _disposed; },
            .tracker = [this]() { return _tracker(); },
            .persistResumeSnapshot = [this]() { return _persistResumeSnapshot(); },
            .setProgressBucket = [this](int bucket) { _lastProgressBucket = bucket; },
            .setOperationError = [this](quint64 generation,
                                        std::exception_ptr error) { _setOperationError(generation, error); },
            .startTimer = [this](Duration delay, std::function<void()> callback) {
                // The helper's callback takes no argument, so the controller that _startTimer()
                // passes in is dropped here.
                return _startTimer(delay, [callback = std::move(callback)](PlayerController &) { callback(); });
            },
            .cancelOriginProbes = [this]() { _deps.cancelStreamOriginRequests(); }};
}

// The same: the reconnect's coroutines hold the keep-alive.
StreamReconnect::Hooks PlayerController::_reconnectHooks() {
    return {.keepAlive = [this]() -> std::shared_ptr<void> { return shared_from_this(); },
            .state = [this]() -> const PlaybackState & { return _state; },
            .publish = [this](PlaybackState state) { _publish(std::move(state)); },
            .isStale = [this](quint64 generation) { return _isStale(generation); },
            .isDisposed = [this]() { return _disposed; },
            .stopTrackTimers =
                [this]() {
                    _disarmAdvanceWatchdog();
                    // The member is emptied before cancel() runs, so a second call finds nothing
                    // left to cancel.
                    if (auto timer = std::exchange(_stallTimer, nullptr)) timer->cancel();
                },
            .setError =
                [this](const QString &message) {
                    _setError(EngineFailureText::sentence(message, EngineFailureText::Subject::track));
                }};
}

BackendPauseGate::Hooks PlayerController::_pauseGateHooks() {
    // Reads the clock at call time. The hooks are built before the constructor body puts the
    // default clock in place, so a clock captured here could still be null.
    return {.now = [this]() { return _deps.clock->now(); },
            .startTimer = [this](Duration delay, std::function<void()> callback) {
                return _startTimer(delay, [callback = std::move(callback)](PlayerController &) { callback(); });
            },
            .confirm = [this](const QString &reason) { _confirmBackendPause(reason); }};
}

std::shared_ptr<ListeningPlaybackTracker> PlayerController::_tracker() const {
    auto tracker = _deps.listeningTracker();
    // The dependency may be set and still answer null. Callers use the result without a test, so
    // one shared no-op tracker takes its place.
    if (tracker) return tracker;
    static const auto noop = std::make_shared<NoopListeningPlaybackTracker>();
    return noop;
}

// ---- lifecycle ---------------------------------------------------------------------

void PlayerController::dispose() {
    if (_disposed) return;
    // The last resume point, taken while the state is still readable.
    auto save = _persistResumeSnapshot();
    // Raised after the snapshot was taken and before anything is torn down; pauseLocally(),
    // syncVolume() and _setError() return early from now on.
    _disposed = true;
    // No generation is current after this, so steps queued with runIfCurrent() are skipped when
    // their turn comes instead of reaching an engine that is being disposed.
    _sequencer.close();
    _cancelPendingSeeks();
    _pauseGate.cancelConfirmation();
    _disarmAdvanceWatchdog();
    if (auto timer = std::exchange(_stallTimer, nullptr)) timer->cancel();
    // dispose() is no coroutine and may run from the destructor, so it cannot await the save or
    // the backend's shutdown; both are handed to detached() with a label.
    detached(std::move(save), QStringLiteral("dispose_resume_snapshot"));
    _tracker()->onPlaybackStopped();
    // Cut before the backend's own dispose() starts, so signals it emits while shutting down do
    // not reach the handlers.
    for (const auto &connection : std::as_const(_backendSubscriptions)) disconnect(connection);
    _backendSubscriptions.clear();
    detached(_backend->dispose(), QStringLiteral("backend_dispose"));
}

// Swallows the task's failure as well as the time limit, so a caller must not take the return as
// proof that the work was done. It suits steps that should not block a session change, such as
// saves and the backend stop.
QCoro::Task<void> PlayerController::_waitBounded(QCoro::Task<void> task) {
    try {
        auto limited = withTimeout(std::move(task), boundedWait);
        co_await std::move(limited);
    } catch (...) {
        // A stuck or failed wait only delays the caller by its bound.
    }
}

// The resume snapshot of the current track, then the resume and queue-save
// chains, each waited for at most boundedWait.
QCoro::Task<void> PlayerController::_waitForPendingSaves() {
    // The waits follow one another and each has its own limit, so in the worst case the caller is
    // held for three times boundedWait.
    auto self = shared_from_this();
    auto snapshot = _persistResumeSnapshot();
    auto snapshotWait = _waitBounded(std::move(snapshot));
    co_await std::move(snapshotWait);
    auto resume = _persistence.drainResumeSaves();
    auto resumeWait = _waitBounded(std::move(resume));
    co_await std::move(resumeWait);
    auto queue = _persistence.drainQueueSaves();
    auto queueWait = _waitBounded(std::move(queue));
    co_await std::move(queueWait);
}

// Carries no generation check: the engine has to stop for a session or scope change, whatever was
// asked for in the meantime.
QCoro::Task<void> PlayerController::_stopBackendBounded() {
    auto self = shared_from_this();
    const BackendOperation operation = [self]() { return self->_backend->stop(); };
    auto stop = _runBackendOperation(operation);
    auto stopWait = _waitBounded(std::move(stop));
    co_await std::move(stopWait);
}

QCoro::Task<void> PlayerController::detachSessionRuntime() {
    auto self = shared_from_this();
    _cancelPendingSeeks();
    auto saves = _waitForPendingSaves();
    co_await std::move(saves);
    // The key is cleared only after the saves had their chance to finish, so they run under the
    // scope they belong to.
    _persistence.setScopeKey(std::nullopt);
    _persistence.dropPendingResume();
    // Makes the outgoing session's operations stale before the idle state is published, so that a
    // late result is not published over it.
    _sequencer.advance();
    _tracker()->onPlaybackStopped();
    _tracks.clear();
    _lastProgressBucket = -1;
    _pauseGate.cancelConfirmation();
    _disarmAdvanceWatchdog();
    _publish(_freshIdleState());
    _markQueueChanged();
    // A backend that hangs in an earlier command must not hold the stop.
    _sequencer.restart();
    auto stop = _stopBackendBounded();
    co_await std::move(stop);
}

// The switch takes its turn on the selection chain: a selection asked while
// the earlier account's saves finish waits behind it and runs on the cleared
// player, instead of being stopped by the clear. That selection is then the
// listener's choice for the new account, and the stored queue is not
// restored over it.
QCoro::Task<void> PlayerController::switchPersistenceScope(std::optional<QString> key) {
    auto self = shared_from_this();
    if (key == _persistence.scopeKey()) co_return;
    // Remembers the selection counter before the wait. If it stood at 4 and reads 5 after the
    // switch, a selection was asked for meanwhile and the stored queue is not restored.
    const quint64 asked = _selectionsAsked;
    auto switching = _selectionChain.run<bool>([self, key]() { return self->_switchScope(key); });
    const bool switched = co_await std::move(switching);
    if (!switched || _disposed || _selectionsAsked != asked) co_return;
    auto restore = restoreQueue();
    co_await std::move(restore);
}

QCoro::Task<bool> PlayerController::_switchScope(std::optional<QString> key) {
    auto self = shared_from_this();
    // Tested again although the caller did so already: while this switch waited on the chain, an
    // earlier one may have set the same key, or the controller may have been disposed.
    if (_disposed || key == _persistence.scopeKey()) co_return false;
    _cancelPendingSeeks();
    auto saves = _waitForPendingSaves();
    co_await std::move(saves);
    // The old account's saves were waited for above; queue and resume data belong to the new key
    // from here on, so this must come before the caller's restoreQueue().
    _persistence.setScopeKey(key);
    _sequencer.advance();
    _tracker()->onPlaybackStopped();
    _pauseGate.cancelConfirmation();
    _disarmAdvanceWatchdog();
    _publish(_freshIdleState());
    _markQueueChanged();
    auto stop = _stopBackendBounded();
    co_await std::move(stop);
    co_return true;
}

// ---- publishing ----------------------------------------------------------------------

void PlayerController::_publish(PlaybackState state) {
    // The state is replaced before the signal goes out, so a slot that reads the controller sees
    // the new values.
    _state = std::move(state);
    emit stateChanged();
}

// The playback mode is carried over a session or scope change; everything else returns to its
// default.
PlaybackState PlayerController::_freshIdleState() const {
    PlaybackState fresh;
    fresh.playbackMode = _state.playbackMode;
    return fresh;
}

// ---- transport -------------------------------------------------------------------------

QCoro::Task<void> PlayerController::play() {
    auto self = shared_from_this();
    // While a cast session is active the press belongs to it, and the local path below does not
    // run. The pointer is held across the await.
    if (auto session = activeCastSession()) {
        auto run = _commandCastSession(session, [](CastSession &s) { return s.play(); });
        co_await std::move(run);
        co_return;
    }
    // A reference into _state, not a copy: after a publish it shows whatever track is current
    // then.
    const auto &track = _state.currentTrack;
    debugLine(QStringLiteral("play requested trackId=%1 status=%2")
                  .arg(track ? track->id : QString(), playbackStatusName(_state.status)));
    if (!track || _disposed) co_return;
    const auto status = _state.status;
    if (status == PlaybackStatus::loading) {
        // Nothing can be started while the track is still loading. Play only takes back a pause
        // that pauseLocally() noted during the same loading.
        _opener.setPauseRequestedWhileLoading(false);
        co_return;
    }
    if (status == PlaybackStatus::stopped || status == PlaybackStatus::error) {
        // A stopped or failed track is opened again. After a failure at 42000 ms it resumes there;
        // after stop(), which publishes position 0, no resume position is passed.
        const Duration position = _state.position;
        // A copy, because select() may replace _state, and with it the track that the reference
        // above points to, while it runs.
        const Track again = *track;
        const std::optional<Duration> resume = position > 0ms ? std::optional<Duration>(position) : std::nullopt;
        auto reopen = select(again, std::nullopt, resume);
        co_await std::move(reopen);
        co_return;
    }
    const quint64 generation = _openGeneration();
    _lastCompletionKey.reset();
    const bool completed = status == PlaybackStatus::completed;
    const bool transcoding = _state.isTranscoding;
    if (completed && transcoding) {
        // The engine cannot seek a transcoded stream back to its start once
        // it ended: open it again from the beginning.
        auto restart = _restartCurrentTrack();
        co_await std::move(restart);
        co_return;
    }
    const bool cue = isCueTrack(*track);
    // Read now and handed to the queued step, so that step works with the position at the time of
    // the press even if the state changes while it waits its turn.
    const Duration position = _state.position;
    try {
        const BackendOperation operation = [self, generation, completed, transcoding, cue, position]() -> QCoro::Task<void> {
            return self->_playNow(generation, completed, transcoding, cue, position);
        };
        auto playing = _runBackendOperation(operation);
        co_await std::move(playing);
        // A newer operation may have taken over during the wait. It publishes its own state, and
        // marking that one as playing from here would be wrong.
        if (_isStale(generation)) co_return;
        PlaybackState::Changes changes{.status = PlaybackStatus::playing, .clearError = true};
        // A completed track was rewound, so the published position must follow; a paused one keeps
        // its position.
        if (completed) changes.position = 0ms;
        _publish(_state.copyWith(changes));
        _tracker()->onPlaybackStarted(track->id);
        if (_outputs.isActive()) _outputs.control(QStringLiteral("play"));
    } catch (...) {
        _setOperationError(generation, std::current_exception());
    }
}

// On the backend chain.
QCoro::Task<void> PlayerController::_playNow(quint64 generation, bool completed, bool transcoding, bool cue,
                                             Duration position) {
    auto self = shared_from_this();
    if (_isStale(generation)) co_return;
    if (completed && !transcoding) {
        auto rewind = _rewindOrReopen(generation);
        co_await std::move(rewind);
        // The rewind may have taken a while, and without this check a newer track could be started
        // by an older press.
        if (_isStale(generation)) co_return;
    } else if (!completed && !transcoding && !cue && position > 0ms) {
        // Brings the engine to the published position before it plays. The seek is left out at
        // position 0, for transcoded streams and for tracks that isCueTrack() accepts.
        auto seeking = _backend->seek(position);
        co_await std::move(seeking);
    }
    // With a remote output active the local engine runs silently. It is muted before play(), so
    // that not even a short piece is heard locally.
    if (_outputs.isActive()) {
        auto muting = _backend->setVolume(0);
        co_await std::move(muting);
    }
    auto playing = _backend->play();
    co_await std::move(playing);
}

QCoro::Task<void> PlayerController::pause() {
    auto self = shared_from_this();
    if (auto session = activeCastSession()) {
        auto run = _commandCastSession(session, [](CastSession &s) { return s.pause(); });
        co_await std::move(run);
        co_return;
    }
    auto pausing = pauseLocally();
    co_await std::move(pausing);
}

// Has no cast test, unlike pause(), so a caller can pause the local engine even while a cast
// session is active.
QCoro::Task<void> PlayerController::pauseLocally() {
    auto self = shared_from_this();
    if (!_state.currentTrack || _disposed) co_return;
    if (_state.status == PlaybackStatus::loading) {
        // The wish is noted for the opener, because the track is not ready to be paused for good,
        // and the engine is paused as well. A failure of that second step is ignored since the
        // note still stands. The status remains loading.
        _opener.setPauseRequestedWhileLoading(true);
        try {
            const BackendOperation operation = [self]() { return self->_backend->pause(); };
            auto pausing = _runBackendOperation(operation);
            co_await std::move(pausing);
        } catch (...) {
        }
        co_return;
    }
    if (_state.status != PlaybackStatus::playing) co_return;
    // The listener's pause settles the matter, so a pending confirmation of a pause reported by
    // the engine must not fire on top of it.
    _pauseGate.cancelConfirmation();
    const quint64 generation = _openGeneration();
    try {
        auto pausing = _runIfCurrent(generation, [self]() { return self->_backend->pause(); });
        co_await std::move(pausing);
        if (_isStale(generation)) co_return;
        // Published only once the engine has paused, and before the snapshot, so the listener does
        // not wait for storage to see the change.
        _publish(_state.copyWith({.status = PlaybackStatus::paused}));
        _tracker()->onPlaybackPaused();
        auto saving = _persistResumeSnapshot();
        co_await std::move(saving);
        if (_outputs.isActive()) _outputs.control(QStringLiteral("pause"));
    } catch (...) {
        _setOperationError(generation, std::current_exception());
    }
}

QCoro::Task<void> PlayerController::stop() {
    auto self = shared_from_this();
    if (auto session = activeCastSession()) {
        auto run = _commandCastSession(session, [](CastSession &s) { return s.stop(); });
        co_await std::move(run);
        co_return;
    }
    _cancelPendingSeeks();
    if (!_state.currentTrack || _disposed) co_return;
    _pauseGate.cancelConfirmation();
    // Has to come before the publish below, which sets the position to 0; afterwards the place to
    // resume from would be gone.
    auto saving = _persistResumeSnapshot();
    co_await std::move(saving);
    // Plays and opens of earlier generations become stale here, while the stop itself runs under
    // the new number and is skipped only if something newer follows.
    const quint64 generation = _sequencer.advance();
    _tracker()->onPlaybackStopped();
    _progressPersistenceSuppressed = true;
    try {
        auto stopping = _runIfCurrent(generation, [self]() { return self->_backend->stop(); });
        co_await std::move(stopping);
        if (!_isStale(generation)) {
            _publish(_state.copyWith({.status = PlaybackStatus::stopped,
                                      .position = 0ms,
                                      .buffer = 0ms,
                                      .isBuffering = false,
                                      .clearError = true}));
            if (_outputs.isActive()) _outputs.control(QStringLiteral("stop"));
        }
    } catch (...) {
        _setOperationError(generation, std::current_exception());
    }
    // Reached after success and failure alike, because the catch block falls through to it. An
    // early return added between raising and lowering the flag would leave it set.
    _progressPersistenceSuppressed = false;
}

QCoro::Task<void> PlayerController::next() {
    auto self = shared_from_this();
    if (auto session = activeCastSession()) {
        // A session that offers no next step ignores the press; the local queue is not moved in
        // its place.
        if (!session->abilities().next) co_return;
        auto run = _commandCastSession(session, [](CastSession &s) { return s.next(); });
        co_await std::move(run);
        co_return;
    }
    // A press while the track's natural end is moving on to the next track,
    // or just after it did (the press was meant for the track that ended),
    // is that same advance: one advance per end or press.
    if (_advancingToNext ||
        (_automaticAdvanceAt && _deps.clock->now() - *_automaticAdvanceAt < automaticAdvancePressWindow)) {
        // The window is measured from the automatic advance and its end is open: a press exactly
        // automaticAdvancePressWindow later counts as a new step.
        DiagLog::diagnostic(kModule, QStringLiteral("next_merged_with_automatic_advance"),
                            {{QStringLiteral("track_id"), _state.currentTrack ? _state.currentTrack->id : QString()}});
        co_return;
    }
    auto step = _stepToNext();
    co_await std::move(step);
}

QCoro::Task<void> PlayerController::_stepToNext() { return _stepInQueue(true); }

QCoro::Task<void> PlayerController::previous() {
    auto self = shared_from_this();
    if (auto session = activeCastSession()) {
        if (!session->abilities().previous) co_return;
        auto run = _commandCastSession(session, [](CastSession &s) { return s.previous(); });
        co_await std::move(run);
        co_return;
    }
    auto step = _stepInQueue(false);
    co_await std::move(step);
}

// One step to the next (forward) or previous track of the queue; without a
// current track the queue's first plays. At the start of the queue, a step
// back plays the current track again from its beginning.
QCoro::Task<void> PlayerController::_stepInQueue(bool forward) {
    auto self = shared_from_this();
    const QStringList ids = _state.effectiveQueueTrackIds();
    const int resolved = _resolvedCurrentIndex();
    const SelectOptions options{.queueTrackIds = ids};
    debugLine((forward ? QStringLiteral("next") : QStringLiteral("previous")) +
              QStringLiteral(" requested trackId=%1 index=%2 mode=%3")
                  .arg(_state.currentTrack ? _state.currentTrack->id : QString())
                  .arg(resolved)
                  .arg(playbackModeName(_state.playbackMode)));
    if (ids.isEmpty()) co_return;
    if (!_state.currentTrack) {
        auto first = _selectQueueTrack(true, 0, true, options);
        co_await std::move(first);
        co_return;
    }
    const int length = int(ids.size());
    // An empty target means there is no neighbour in that direction. Only the forward step is told
    // whether the queue repeats.
    const auto target = forward ? _nextIndex(resolved, length, _state.playbackMode == PlaybackMode::repeatAll)
                                : _previousIndex(resolved, length);
    // A target equal to the current index is not selected again. In a queue of one the only
    // possible target is 0, so next() leaves the track playing.
    if (target && *target != resolved) {
        auto selecting = _selectQueueTrack(true, *target, false, options);
        co_await std::move(selecting);
        co_return;
    }
    // At position 0 the track already stands at its beginning, so a step back changes nothing.
    if (!forward && !target && _state.position > 0ms) {
        auto restart = _restartCurrentTrack();
        co_await std::move(restart);
    }
}

void PlayerController::setPlaybackMode(PlaybackMode mode) {
    if (_disposed || mode == _state.playbackMode) return;
    _publish(_state.copyWith({.playbackMode = mode}));
    // Reached only on a real change of mode: setting the same mode again returns above and keeps
    // the present order.
    _order.reset(_state.currentIndex, int(_state.effectiveQueueTrackIds().size()));
}

PlaybackMode PlayerController::cyclePlaybackMode() {
    const PlaybackMode mode = nextPlaybackMode(_state.playbackMode);
    setPlaybackMode(mode);
    return mode;
}

QCoro::Task<void> PlayerController::setVolume(double volume) {
    // Kept as asked, even while a remote output holds the engine at 0, so that syncVolume() can
    // bring it back later. A request of 130 is stored as 130 and sent as 100.
    _requestedVolume = volume;
    return syncVolume();
}

QCoro::Task<void> PlayerController::syncVolume() {
    if (_disposed) return done();
    const double value = _outputs.isActive() ? 0.0 : std::clamp(_requestedVolume, 0.0, 100.0);
    return _backend->setVolume(value);
}

// The settings are applied in sequence, so a failure in reading them or in the gapless call skips
// the replay gain too. The failure is logged and not passed on, because playback can continue
// without these settings.
QCoro::Task<void> PlayerController::applyAudioEffects() {
    auto self = shared_from_this();
    try {
        const AudioEffectsSettings effects = _deps.readAudioEffects();
        auto gapless = _backend->setGaplessPlayback(effects.gapless);
        co_await std::move(gapless);
        const QString mode = replayGainModeName(effects.replayGain);
        auto replayGain = _backend->setReplayGain(mode);
        co_await std::move(replayGain);
    } catch (...) {
        DiagLog::warn(kModule, QStringLiteral("audio_transition_apply_failed"),
                      {{QStringLiteral("error_type"), errorTypeName(std::current_exception())}});
    }
}

QCoro::Task<void> PlayerController::_restartCurrentTrack() {
    auto self = shared_from_this();
    if (!_state.currentTrack || _disposed) co_return;
    if (_state.isTranscoding) {
        // A transcoded stream cannot seek back to its start: reopen it at 0.
        const SelectOptions options{.forceReload = true, .queueTrackIds = _state.effectiveQueueTrackIds()};
        auto reopen = _selectQueueTrack(true, _resolvedCurrentIndex(), false, options);
        co_await std::move(reopen);
        co_return;
    }
    // A restart counts as a new operation: steps of the earlier generation become stale, and
    // _restartNow() checks itself against this number.
    const quint64 generation = _sequencer.advance();
    try {
        const BackendOperation operation = [self, generation]() -> QCoro::Task<void> {
            return self->_restartNow(generation);
        };
        auto restarting = _runBackendOperation(operation);
        co_await std::move(restarting);
        // The catch below and this check use the same number, so neither a late success nor a late
        // failure touches the state of a newer operation.
        if (_isStale(generation)) co_return;
        _publish(_state.copyWith(
            {.status = PlaybackStatus::playing, .position = 0ms, .isBuffering = false, .clearError = true}));
        const Track track = *_state.currentTrack;
        if (_outputs.isActive()) {
            // Not awaited, so a failing mute does not land in the catch below and turn a running
            // track into an error.
            detached(_backend->setVolume(0), QStringLiteral("mute_for_remote_output"));
            _outputs.trackStarted(track);
        }
        _tracker()->onPlaybackStarted(track.id);
    } catch (...) {
        _setOperationError(generation, std::current_exception());
    }
}

// On the backend chain.
QCoro::Task<void> PlayerController::_restartNow(quint64 generation) {
    auto self = shared_from_this();
    // Checked at its turn on the chain and again after the rewind, since either wait can let a
    // newer operation in.
    if (_isStale(generation)) co_return;
    auto rewind = _rewindOrReopen(generation);
    co_await std::move(rewind);
    if (_isStale(generation)) co_return;
    auto playing = _backend->play();
    co_await std::move(playing);
}

// The engine unloads a track that played to its end, so a seek to its start
// fails then: the same source is opened again (paused; the caller plays).
// On the backend chain.
QCoro::Task<void> PlayerController::_rewindOrReopen(quint64 generation) {
    auto self = shared_from_this();
    // Carries the failure out of the handler, because C++ does not allow co_await inside a catch
    // block and the reopening has to await.
    std::exception_ptr failure;
    try {
        auto seeking = _backend->seek(0ms);
        co_await std::move(seeking);
    } catch (...) {
        failure = std::current_exception();
    }
    // A stale failure ends quietly: the callers check the generation again after this returns and
    // then stop without playing.
    if (!failure || _isStale(generation)) co_return;
    // With no address to reopen, the original seek failure goes to the caller, where it becomes
    // the published error.
    if (!_opener.source().uri) std::rethrow_exception(failure);
    debugLine(QStringLiteral("rewind failed, reopening trackId=%1 errorType=%2")
                  .arg(_state.currentTrack ? _state.currentTrack->id : QString(), errorTypeName(failure)));
    auto reopen = _opener.openNow(false, generation, *_opener.source().uri, std::nullopt, _opener.source().originOffsetMs);
    co_await std::move(reopen);
}

// ---- queue position --------------------------------------------------------------------

int PlayerController::_resolvedCurrentIndex() const {
    // A stored index within range wins, which also keeps duplicates of a track apart. Otherwise
    // the current track is looked up by id, at its first occurrence: in a queue a, b, c with index
    // 7 and current track c the result is 2. A track that is not in the queue gives 0, and so does
    // an empty queue, where 0 is no valid index.
    const QStringList ids = _state.effectiveQueueTrackIds();
    if (_state.currentIndex >= 0 && _state.currentIndex < ids.size()) return _state.currentIndex;
    if (!_state.currentTrack) return 0;
    return std::max(0, int(ids.indexOf(_state.currentTrack->id)));
}

void PlayerController::_checkQueueIndex(int index, int length) {
    // With length 3 the indexes 0 to 2 pass. An empty queue refuses every index, and the reported
    // range is then 0 to -1.
    if (index < 0 || index >= length) throw PlayerRangeError(QStringLiteral("index"), index, 0, length - 1);
}

// Call it after the new state is published: the order is reset from _state, so an earlier call
// would use the old index and length.
void PlayerController::_markQueueChanged() {
    ++_queueGeneration;
    _order.reset(_state.currentIndex, int(_state.effectiveQueueTrackIds().size()));
}

// ---- errors ------------------------------------------------------------------------------

void PlayerController::_setError(const QString &message, const QString &errorType) {
    // Logged ahead of the guard below, so an error without a current track, or after dispose(),
    // still leaves a trace.
    debugLine(QStringLiteral("playback error trackId=%1 index=%2 queueLength=%3 status=%4 errorType=%5 message=%6")
                  .arg(_state.currentTrack ? _state.currentTrack->id : QString())
                  .arg(_resolvedCurrentIndex())
                  .arg(_state.effectiveQueueTrackIds().size())
                  .arg(playbackStatusName(_state.status), errorType, message));
    if (_disposed || !_state.currentTrack) return;
    _tracker()->onPlaybackStopped();
    // For a source that is not local, an offline sign-in explains the failure better than the
    // engine's wording, so the track's offline message is shown. Any other message goes through
    // redaction before it is published.
    const QString text = !_opener.source().local && _deps.readOfflineAuthenticated()
                             ? OfflinePlaybackUnavailableException::messageFor(*_state.currentTrack)
                             : redactSensitive(message);
    // The position is left as it is, which lets play() reopen a failed track where it broke off.
    _publish(_state.copyWith({.status = PlaybackStatus::error, .isBuffering = false, .errorMessage = text}));
}

void PlayerController::_setOperationError(quint64 generation, const std::exception_ptr &error) {
    // Drops errors of an earlier open. A late failure from generation 4 would otherwise mark the
    // track opened as generation 5 as broken.
    if (_disposed || _openGeneration() != generation) return;
    _setError(errorText(error), errorTypeName(error));
}

// ---- remote-output listener ----------------------------------------------------------------

void PlayerController::onRemoteOutputChanged(const QString &output, bool wasActive, bool isActive,
                                             bool speakerChanged) {
    if (_disposed) return;
    // Without a switch on or off only a new speaker matters: if the output is active and music is
    // playing, the current track is pushed again so that the new speaker gets it.
    if (wasActive == isActive) {
        if (output == QLatin1String("xiaoai") && isActive && speakerChanged && isPlaying() && _state.currentTrack)
            _outputs.pushToXiaoAi(*_state.currentTrack);
        return;
    }
    // Runs in both directions: syncVolume() sends 0 once an output is active and the requested
    // volume when none is left. A plain void method cannot await it, hence the detached task.
    detached(syncVolume(), QStringLiteral("sync_volume"));
    // What happens to the output itself (the forced stop, switching the other
    // outputs' auto-push off, the push of the playing track) is done by the
    // provider, which holds the outputs.
}

}  // namespace moravine
