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

namespace {

std::optional<int> positiveSampleRate(const Track &track) {
    if (track.sampleRateHz && *track.sampleRateHz >= 1) return track.sampleRateHz;
    return std::nullopt;
}

}  // namespace

std::chrono::milliseconds _clampPosition(std::chrono::milliseconds position, std::chrono::milliseconds bound) {
    if (position < 0ms) return 0ms;
    if (position > bound) return bound;
    return position;
}

// ---- construction ----------------------------------------------------------------

PlayerController::PlayerController(std::shared_ptr<AudioPlayerBackend> backend, PlayerControllerDependencies deps)
    : _backend(std::move(backend)), _deps(std::move(deps)) {
    auto &d = _deps;
    if (!d.resumeRepository) d.resumeRepository = [] { return std::shared_ptr<PlaybackResumeRepository>(); };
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
    if (!d.loadTracksByIds) d.loadTracksByIds = [](QStringList) -> QCoro::Task<QList<Track>> { co_return {}; };
    if (!d.probeStreamOrigin)
        d.probeStreamOrigin = [](QUrl) -> QCoro::Task<std::optional<qint64>> { co_return std::nullopt; };
    if (!d.cancelStreamOriginRequests) d.cancelStreamOriginRequests = [] {};
    if (!d.playerHttpHeaders) d.playerHttpHeaders = [](QUrl) { return std::optional<PlayerHttpHeaders>(); };
    if (!d.isXiaoAiAutoPushActive) d.isXiaoAiAutoPushActive = [] { return false; };
    if (!d.autoPushXiaoAiTrack) d.autoPushXiaoAiTrack = [](Track) { return done(); };
    if (!d.controlXiaoAi) d.controlXiaoAi = [](XiaoAiControlAction) { return done(); };
    if (!d.isLocalOutputAutoPushActive) d.isLocalOutputAutoPushActive = [] { return false; };
    if (!d.autoPushLocalOutputTrack) d.autoPushLocalOutputTrack = [](Track) { return done(); };
    if (!d.controlLocalOutput) d.controlLocalOutput = [](QString) { return done(); };
    if (!d.seekLocalOutput) d.seekLocalOutput = [](double) { return done(); };
    if (!d.isAirPlayAutoPushActive) d.isAirPlayAutoPushActive = [] { return false; };
    if (!d.autoPushAirPlayTrack) d.autoPushAirPlayTrack = [](Track) { return done(); };
    if (!d.controlAirPlay) d.controlAirPlay = [](QString) { return done(); };
    if (!d.seekAirPlay) d.seekAirPlay = [](qint64) { return done(); };
    if (!d.reportPlaybackFailure) d.reportPlaybackFailure = [](Track, QString) { return done(); };
    if (!d.clock) d.clock = std::make_shared<PlayerClock>();

    // The initial record: idle, empty queue, repeatAll.
    _state = PlaybackState();

    auto *b = _backend.get();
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

std::shared_ptr<ListeningPlaybackTracker> PlayerController::_tracker() const {
    auto tracker = _deps.listeningTracker();
    if (tracker) return tracker;
    static const auto noop = std::make_shared<NoopListeningPlaybackTracker>();
    return noop;
}

std::shared_ptr<PlaybackResumeRepository> PlayerController::_resumeRepository() const {
    return _deps.resumeRepository();
}

// ---- lifecycle ---------------------------------------------------------------------

void PlayerController::dispose() {
    if (_disposed) return;
    // The last resume point, taken while the state is still readable.
    auto save = _persistResumeSnapshot();
    _disposed = true;
    _cancelPendingSeeks();
    _cancelPendingEofPauseConfirmation();
    _disarmAdvanceWatchdog();
    if (auto timer = std::exchange(_stallTimer, nullptr)) timer->cancel();
    detached(std::move(save), QStringLiteral("dispose_resume_snapshot"));
    _tracker()->onPlaybackStopped();
    for (const auto &connection : std::as_const(_backendSubscriptions)) disconnect(connection);
    _backendSubscriptions.clear();
    detached(_backend->dispose(), QStringLiteral("backend_dispose"));
}

QCoro::Task<void> PlayerController::_waitBounded(QCoro::Task<void> task) {
    try {
        auto limited = withTimeout(std::move(task), boundedWait);
        co_await std::move(limited);
    } catch (...) {
        // A stuck or failed wait only delays the caller by its bound.
    }
}

QCoro::Task<void> PlayerController::_waitForChain(SerialQueue &chain) { return chain.drain(); }

// The resume snapshot of the current track, then the resume and queue-save
// chains, each waited for at most boundedWait.
QCoro::Task<void> PlayerController::_waitForPendingSaves() {
    auto self = shared_from_this();
    auto snapshot = _persistResumeSnapshot();
    co_await _waitBounded(std::move(snapshot));
    auto resume = _waitForChain(_resumeChain);
    co_await _waitBounded(std::move(resume));
    auto queue = _waitForChain(_queueSaveChain);
    co_await _waitBounded(std::move(queue));
}

QCoro::Task<void> PlayerController::_stopBackendBounded() {
    auto self = shared_from_this();
    const BackendOperation operation = [self]() { return self->_backend->stop(); };
    auto stop = _runBackendOperation(operation);
    co_await _waitBounded(std::move(stop));
}

QCoro::Task<void> PlayerController::detachSessionRuntime() {
    auto self = shared_from_this();
    _cancelPendingSeeks();
    co_await _waitForPendingSaves();
    _persistenceScopeKey.reset();
    _pendingSnapshot.reset();
    ++_openGeneration;
    _tracker()->onPlaybackStopped();
    _trackCache.clear();
    _trackCacheOrder.clear();
    _lastProgressBucket = -1;
    _cancelPendingEofPauseConfirmation();
    _disarmAdvanceWatchdog();
    _publish(_freshIdleState());
    _markQueueChanged();
    // A backend that hangs in an earlier command must not hold the stop.
    _backendChain = SerialQueue(QStringLiteral("player.backend"));
    co_await _stopBackendBounded();
}

QCoro::Task<void> PlayerController::switchPersistenceScope(std::optional<QString> key) {
    auto self = shared_from_this();
    if (key == _persistenceScopeKey) co_return;
    _cancelPendingSeeks();
    co_await _waitForPendingSaves();
    _persistenceScopeKey = key;
    ++_openGeneration;
    _tracker()->onPlaybackStopped();
    _cancelPendingEofPauseConfirmation();
    _disarmAdvanceWatchdog();
    _publish(_freshIdleState());
    _markQueueChanged();
    co_await _stopBackendBounded();
    co_await restoreQueue();
}

// ---- publishing and the track cache --------------------------------------------------

void PlayerController::_publish(PlaybackState state) {
    _state = std::move(state);
    emit stateChanged();
}

PlaybackState PlayerController::_freshIdleState() const {
    PlaybackState fresh;
    fresh.playbackMode = _state.playbackMode;
    return fresh;
}

void PlayerController::_rememberTracks(const QList<Track> &tracks) {
    for (const Track &track : tracks) {
        if (auto it = _trackCache.find(track.id); it != _trackCache.end()) _trackCacheOrder.erase(it.value());
        _trackCacheOrder.push_back(track);
        _trackCache.insert(track.id, std::prev(_trackCacheOrder.end()));
    }
    while (int(_trackCacheOrder.size()) > trackCacheLimit) {
        _trackCache.remove(_trackCacheOrder.front().id);
        _trackCacheOrder.pop_front();
    }
}

QStringList PlayerController::trackCacheIds() const {
    QStringList ids;
    for (const Track &track : _trackCacheOrder) ids << track.id;
    return ids;
}

QueueTrackCache PlayerController::_cacheSnapshot() const {
    QueueTrackCache copy;
    copy.reserve(qsizetype(_trackCacheOrder.size()));
    for (const Track &track : _trackCacheOrder) copy.insert(track.id, track);
    return copy;
}

std::optional<Track> PlayerController::_cachedTrack(const QString &id) const {
    auto it = _trackCache.constFind(id);
    if (it == _trackCache.constEnd()) return std::nullopt;
    return *it.value();
}

QList<Track> PlayerController::_resolvedQueue(const QStringList &ids) const {
    QList<Track> queue;
    for (const QString &id : ids) {
        auto it = _trackCache.constFind(id);
        if (it != _trackCache.constEnd()) queue << *it.value();
    }
    return queue;
}

QStringList PlayerController::_normalizedTrackIds(const QStringList &ids) {
    QStringList result;
    QSet<QString> seen;
    for (const QString &raw : ids) {
        const QString id = raw.trimmed();
        if (id.isEmpty() || seen.contains(id)) continue;
        seen.insert(id);
        result << id;
    }
    return result;
}

Duration PlayerController::_trackDuration(const Track &track) {
    if (track.cueDurationMs && *track.cueDurationMs > 0) return Duration(*track.cueDurationMs);
    if (track.durationSeconds && *track.durationSeconds > 0) return std::chrono::seconds(*track.durationSeconds);
    return 0ms;
}

QCoro::Task<QList<Track>> PlayerController::_loadTracksByIds(QStringList ids) {
    return _deps.loadTracksByIds(std::move(ids));
}

QCoro::Task<Track> PlayerController::_resolveQueueTrack(QString id) {
    auto self = shared_from_this();
    QElapsedTimer stopwatch;
    stopwatch.start();
    const std::optional<Track> cached = _cachedTrack(id);
    const QStringList justThis(id);
    if (!cached) {
        debugLine(QStringLiteral("resolveQueueTrack cacheMiss trackId=") + id);
        debugLine(QStringLiteral("resolveQueueTrack request trackId=") + id);
        QList<Track> answer;
        try {
            answer = co_await _loadTracksByIds(justThis);
        } catch (...) {
            const auto error = std::current_exception();
            debugLine(QStringLiteral("resolveQueueTrack exception trackId=%1 errorType=%2 message=%3")
                          .arg(id, errorTypeName(error), errorText(error)));
            throw;
        }
        auto found = std::find_if(answer.cbegin(), answer.cend(), [&](const Track &t) { return t.id == id; });
        if (found == answer.cend()) {
            const QString message = QStringLiteral("Unable to resolve queue track: ") + id;
            debugLine(QStringLiteral("resolveQueueTrack failed trackId=%1 errorType=PlayerStateError message=%2")
                          .arg(id, message));
            throw PlayerStateError(message);
        }
        const Track result = *found;
        _rememberTracks(answer);
        debugLine(QStringLiteral("resolveQueueTrack success trackId=%1 elapsedMs=%2").arg(id).arg(stopwatch.elapsed()));
        co_return result;
    }
    debugLine(QStringLiteral("resolveQueueTrack cacheHit trackId=%1 format=%2")
                  .arg(id, trackAudioFormat(*cached).value_or(QStringLiteral("unknown"))));
    _rememberTracks({*cached});
    const bool thin = !trackAudioFormat(*cached) ||
                      (!authoritativeBitrateKbps(*cached) && !(cached->sizeBytes && *cached->sizeBytes > 0));
    if (thin) {
        try {
            const QList<Track> answer = co_await _loadTracksByIds(justThis);
            auto found = std::find_if(answer.cbegin(), answer.cend(), [&](const Track &t) { return t.id == id; });
            if (found != answer.cend()) {
                const Track result = *found;
                _rememberTracks(answer);
                co_return result;
            }
        } catch (...) {
            debugLine(QStringLiteral("resolveQueueTrack metadata refresh failed trackId=%1 errorType=%2")
                          .arg(id, errorTypeName(std::current_exception())));
        }
    }
    co_return *cached;
}

QCoro::Task<void> PlayerController::_prefetchQueueNeighbors(QStringList ids, int index) {
    auto self = shared_from_this();
    QStringList missing;
    for (int i = std::max(0, index - 2); i <= std::min(int(ids.size()) - 1, index + 2); ++i)
        if (!_trackCache.contains(ids[i])) missing << ids[i];
    if (missing.isEmpty()) co_return;
    try {
        const QList<Track> answer = co_await _loadTracksByIds(missing);
        _rememberTracks(answer);
    } catch (...) {
        const auto error = std::current_exception();
        debugLine(QStringLiteral("prefetchQueueNeighbors failed index=%1 missing=%2 errorType=%3 message=%4")
                      .arg(index)
                      .arg(missing.size())
                      .arg(errorTypeName(error), errorText(error)));
    }
}

QCoro::Task<void> PlayerController::hydrateQueueRange(int index) {
    auto self = shared_from_this();
    const QStringList ids = _state.effectiveQueueTrackIds();
    if (index < 0 || index >= ids.size()) co_return;
    QStringList missing;
    for (int i = std::max(0, index - 8); i <= std::min(int(ids.size()) - 1, index + 8); ++i)
        if (!_trackCache.contains(ids[i])) missing << ids[i];
    try {
        if (!missing.isEmpty()) {
            const QList<Track> loaded = co_await _loadTracksByIds(missing);
            _rememberTracks(loaded);
        }
        if (_disposed) co_return;
        const QStringList now = _state.effectiveQueueTrackIds();
        if (now.size() != ids.size() || now.value(index) != ids[index]) co_return;
        _publish(_state.copyWith({.queue = _resolvedQueue(ids), .queueTrackCache = _cacheSnapshot()}));
    } catch (...) {
        // The row stays as it is; the panel asks again when it builds it.
    }
}

// ---- selecting ---------------------------------------------------------------------------

QCoro::Task<void> PlayerController::select(Track track, std::optional<QList<Track>> queue,
                                           std::optional<Duration> resumePosition) {
    auto self = shared_from_this();
    QList<Track> remember{track};
    if (queue) remember += *queue;
    _rememberTracks(remember);
    QStringList ids;
    if (queue) {
        for (const Track &t : *queue) ids << t.id;
        // The selection works on normalised ids: find the position there, so
        // a repeated id in the given queue cannot shift the index.
        ids = _normalizedTrackIds(ids);
    } else {
        ids = _state.effectiveQueueTrackIds();
    }
    int index = ids.indexOf(track.id);
    if (index >= 0) {
        _rememberTracks({track});
    } else if (!queue && !ids.isEmpty() && _state.currentTrack) {
        index = std::min(_resolvedCurrentIndex() + 1, int(ids.size()));
        ids.insert(index, track.id);
    } else {
        index = int(ids.size());
        ids.append(track.id);
    }
    const SelectOptions options{.queueTrackIds = ids, .resumePosition = resumePosition};
    co_await _selectQueueTrack(true, index, true, options);
}

QCoro::Task<void> PlayerController::playNow(Track track, std::optional<QList<Track>> queue) {
    return select(std::move(track), std::move(queue));
}

QCoro::Task<void> PlayerController::setQueue(QList<Track> tracks, int index) {
    auto self = shared_from_this();
    if (tracks.isEmpty()) {
        co_await clearQueue();
        co_return;
    }
    _checkQueueIndex(index, int(tracks.size()));
    // The selection normalises the queue's ids; the chosen track keeps its
    // place among them even when the list repeats an earlier id.
    QStringList ids;
    for (const Track &t : tracks) ids << t.id;
    const QStringList normalized = _normalizedTrackIds(ids);
    const int target = std::max(0, int(normalized.indexOf(tracks[index].id.trimmed())));
    const SelectOptions options{.queue = tracks};
    co_await _selectQueueTrack(true, target, true, options);
}

QCoro::Task<void> PlayerController::setQueueTrackIds(QStringList ids, QString initialTrackId, QList<Track> tracks,
                                                     bool autoplay) {
    auto self = shared_from_this();
    _rememberTracks(tracks);
    const QStringList normalized = _normalizedTrackIds(ids);
    const int index = int(normalized.indexOf(initialTrackId));
    if (index < 0) throw PlayerArgumentError(QStringLiteral("initialTrackId"), QStringLiteral("Not in the queue."));
    const SelectOptions options{.queueTrackIds = normalized};
    co_await _selectQueueTrack(autoplay, index, true, options);
}

QCoro::Task<void> PlayerController::selectQueueIndex(int index) {
    auto self = shared_from_this();
    const QStringList ids = _state.effectiveQueueTrackIds();
    _checkQueueIndex(index, int(ids.size()));
    const SelectOptions options{.queueTrackIds = ids};
    co_await _selectQueueTrack(true, index, true, options);
}

QCoro::Task<void> PlayerController::_selectQueueTrack(bool autoplay, int index, bool resetShuffle,
                                                      const SelectOptions &options) {
    auto self = shared_from_this();
    return _selectionChain.run<void>([self, autoplay, index, resetShuffle, options]() {
        return self->_runSelection(autoplay, index, resetShuffle, options);
    });
}

QCoro::Task<void> PlayerController::_runSelection(bool autoplay, int index, bool resetShuffle, SelectOptions o) {
    auto self = shared_from_this();
    const qsizetype givenLength = o.queueTrackIds ? o.queueTrackIds->size() : o.queue ? o.queue->size() : 0;
    debugLine(QStringLiteral("selectQueueTrack start index=%1 queueLength=%2 autoplay=%3")
                  .arg(index)
                  .arg(givenLength)
                  .arg(autoplay ? QStringLiteral("true") : QStringLiteral("false")));
    std::exception_ptr failure;
    try {
        co_await _selection(autoplay, index, resetShuffle, o);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        debugLine(QStringLiteral("selectQueueTrack failed index=%1 errorType=%2 message=%3")
                      .arg(index)
                      .arg(errorTypeName(failure), errorText(failure)));
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> PlayerController::_selection(bool autoplay, int index, bool resetShuffle, SelectOptions o) {
    auto self = shared_from_this();
    if (_disposed) co_return;
    _pauseRequestedWhileLoading = false;
    _cancelPendingSeeks();
    if (o.queue) _rememberTracks(*o.queue);

    QStringList ids;
    if (o.queueTrackIds) {
        ids = _normalizedTrackIds(*o.queueTrackIds);
    } else if (o.queue) {
        for (const Track &t : *o.queue) ids << t.id;
        ids = _normalizedTrackIds(ids);
    }
    _checkQueueIndex(index, int(ids.size()));
    const QString id = ids[index];
    debugLine(QStringLiteral("resolve current index=%1 trackId=%2 queueLength=%3").arg(index).arg(id).arg(ids.size()));

    std::optional<Track> resolved;
    std::exception_ptr resolveFailure;
    try {
        resolved = co_await _resolveQueueTrack(id);
    } catch (...) {
        resolveFailure = std::current_exception();
    }
    if (resolveFailure) {
        debugLine(QStringLiteral("selectQueueTrack resolve failed trackId=%1 index=%2 queueLength=%3 errorType=%4 "
                                 "message=%5")
                      .arg(id)
                      .arg(index)
                      .arg(ids.size())
                      .arg(errorTypeName(resolveFailure), errorText(resolveFailure)));
        _setError(errorText(resolveFailure), errorTypeName(resolveFailure));
        co_return;
    }
    const Track track = *resolved;

    co_await _prefetchQueueNeighbors(ids, index);
    if (_disposed) co_return;
    const QList<Track> queue = _resolvedQueue(ids);

    std::optional<Duration> resume = o.resumePosition;
    if (resume) {
        const Duration duration = _trackDuration(track);
        if (duration > 0ms && *resume >= duration - 3s) {
            DiagLog::diagnostic(kModule, QStringLiteral("resume_position_at_end_discarded"),
                                {{QStringLiteral("track_id"), track.id},
                                 {QStringLiteral("resume_ms"), ms(*resume)},
                                 {QStringLiteral("duration_ms"), ms(duration)}});
            resume.reset();
        }
    }

    const auto status = _state.status;
    const bool sameTrack = !o.forceReload && _state.currentTrack && _state.currentTrack->id == track.id &&
                           (status == PlaybackStatus::loading || status == PlaybackStatus::playing ||
                            status == PlaybackStatus::paused || status == PlaybackStatus::completed);
    if (sameTrack) {
        ++_queueGeneration;
        if (resetShuffle) _resetShuffleHistory(index, int(ids.size()));
        _publish(_state.copyWith({.currentTrack = track,
                                  .queue = queue,
                                  .queueTrackIds = ids,
                                  .queueTrackCache = _cacheSnapshot(),
                                  .currentIndex = index}));
        if (resume && !_state.isTranscoding) {
            const Duration target = std::max(*resume, 0ms);
            _progressPersistenceSuppressed = true;
            std::exception_ptr seekFailure;
            try {
                const BackendOperation operation = [self, target]() { return self->_backend->seek(target); };
                co_await _runBackendOperation(operation);
            } catch (...) {
                seekFailure = std::current_exception();
            }
            _progressPersistenceSuppressed = false;
            if (seekFailure) std::rethrow_exception(seekFailure);
            if (!_disposed) {
                _publish(_state.copyWith({.position = target}));
                _lastProgressBucket = int(target.count() / 1000 / 5);
            }
        }
        co_await _persistQueue(ids);
        co_return;
    }

    // A new open.
    const quint64 generation = ++_openGeneration;
    _disarmAdvanceWatchdog();
    _lastCompletionKey.reset();
    const bool differentTrack = _state.currentTrack && _state.currentTrack->id != track.id;
    if (differentTrack) _tracker()->onPlaybackStopped();
    ++_queueGeneration;
    if (resetShuffle) _resetShuffleHistory(index, int(ids.size()));
    if (differentTrack) _suppressBackendPauseFor(1200ms, QStringLiteral("select:") + track.id);

    PlaybackState fresh;
    fresh.currentTrack = track;
    fresh.queue = queue;
    fresh.queueTrackIds = ids;
    fresh.queueTrackCache = _cacheSnapshot();
    fresh.currentIndex = index;
    fresh.playbackMode = _state.playbackMode;
    fresh.status = PlaybackStatus::loading;
    fresh.duration = _trackDuration(track);
    fresh.audioFormat = trackAudioFormat(track);
    fresh.sampleRateHz = positiveSampleRate(track);
    _publish(std::move(fresh));

    QCoro::Task<void> queueSave = _persistQueue(ids);
    if (resume) _progressPersistenceSuppressed = true;

    std::exception_ptr openFailure;
    try {
        co_await _openSelectedTrack(track, generation, autoplay, resume, differentTrack, o.forceReload);
    } catch (...) {
        openFailure = std::current_exception();
    }
    if (openFailure && !_disposed && _openGeneration == generation) _setOperationError(generation, openFailure);

    if (resume) _progressPersistenceSuppressed = false;
    co_await std::move(queueSave);
}

QCoro::Task<void> PlayerController::_openSelectedTrack(Track track, quint64 generation, bool autoplay,
                                                       std::optional<Duration> resume, bool differentTrack,
                                                       bool resumeOnServer) {
    auto self = shared_from_this();
    std::optional<QUrl> local;
    try {
        local = co_await _deps.offlineSourceResolver->resolve(track.id);
    } catch (...) {
        local.reset();
    }
    if (_isStale(generation)) co_return;
    if (!local && _deps.readOfflineAuthenticated()) throw OfflinePlaybackUnavailableException(track);
    // A local file that cannot be played from disk is never asked of the
    // server: its id names a path on this computer.
    if (!local && track.id.startsWith(QLatin1String("local:")))
        throw PlayerStateError(
            AppLocalizations::of().text(QStringLiteral("player.localFileMissing"), {{QStringLiteral("title"), track.title}}));
    _usingLocalSource = local.has_value();
    _streamOriginOffsetMs = 0;
    if (!local) {
        co_await _deps.ensureReachableServer();
        if (_isStale(generation)) co_return;
    }

    const Duration start = resume && *resume >= 0ms ? *resume : 0ms;
    QUrl uri = local ? *local : _buildStreamUri(track);
    QUrlQuery query(uri);
    const bool transcoding = query.hasQueryItem(QStringLiteral("transcode"));
    const QString transcode = query.queryItemValue(QStringLiteral("transcode"), QUrl::FullyDecoded);
    {
        PlaybackState::Changes changes;
        changes.clearAudioMetadata = true;
        changes.audioFormat = transcoding ? std::optional<QString>(transcode) : trackAudioFormat(track);
        if (!transcoding) changes.sampleRateHz = positiveSampleRate(track);
        changes.bitrateKbps =
            transcoding ? transcodeTargetBitrate(transcode, query.queryItemValue(QStringLiteral("bitrate"), QUrl::FullyDecoded))
                        : authoritativeBitrate(track);
        changes.isTranscoding = transcoding;
        _publish(_state.copyWith(changes));
    }
    const std::optional<Duration> startPosition = (!transcoding && resume) ? std::optional<Duration>(start)
                                                                           : std::nullopt;
    // A reload of a transcoded stream (another quality, another server)
    // continues where the listener was: the server starts the new stream there.
    std::optional<qint64> serverOrigin;
    if (transcoding && resumeOnServer && start > 0ms) {
        uri = _buildStreamUri(track, {.startMs = ms(start)});
        const qint64 origin = co_await _probeOrigin(uri, ms(start));
        if (_isStale(generation)) co_return;
        serverOrigin = origin;
    }

    bool openedPlaying = autoplay && !_pauseRequestedWhileLoading;
    std::exception_ptr firstFailure;
    try {
        co_await _openForOperation(openedPlaying, generation, uri, startPosition, serverOrigin);
    } catch (...) {
        firstFailure = std::current_exception();
    }
    if (firstFailure) {
        if (local) std::rethrow_exception(firstFailure);
        const bool changed = co_await _deps.failoverEndpoint();
        if (!changed) std::rethrow_exception(firstFailure);
        if (_isStale(generation)) co_return;
        uri = serverOrigin ? _buildStreamUri(track, {.startMs = *serverOrigin}) : _buildStreamUri(track);
        openedPlaying = autoplay && !_pauseRequestedWhileLoading;
        co_await _openForOperation(openedPlaying, generation, uri, startPosition, serverOrigin);
    }

    if (_isStale(generation) || _state.status == PlaybackStatus::error) co_return;
    if (resume && !transcoding) {
        const BackendOperation operation = [self, generation, start]() -> QCoro::Task<void> {
            if (self->_isStale(generation)) return done();
            return self->_backend->seek(start);
        };
        co_await _runBackendOperation(operation);
        if (_isStale(generation)) co_return;
    }

    const bool playing = autoplay && !_pauseRequestedWhileLoading;
    // A play asked for while the track loaded paused: the engine was opened
    // paused, so it has to be told to play.
    if (playing && !openedPlaying) {
        const BackendOperation operation = [self, generation]() -> QCoro::Task<void> {
            if (self->_isStale(generation)) return done();
            return self->_backend->play();
        };
        co_await _runBackendOperation(operation);
        if (_isStale(generation)) co_return;
    }
    if (playing && differentTrack) _suppressBackendPauseFor(600ms, QStringLiteral("opened:") + track.id);
    const Duration shown = serverOrigin ? _clampPosition(Duration(*serverOrigin), _state.duration)
                           : transcoding ? 0ms
                                         : start;
    _publish(_state.copyWith({.status = playing ? PlaybackStatus::playing : PlaybackStatus::paused,
                              .position = shown,
                              .clearError = true}));

    if (playing) {
        if (_isExternalOutputActive()) {
            detached(_backend->setVolume(0), QStringLiteral("mute_for_remote_output"));
            _notifyExternalTrackStarted(track);
        }
        _tracker()->onPlaybackStarted(track.id);
    } else if (_isExternalOutputActive()) {
        detached(_backend->setVolume(0), QStringLiteral("mute_for_remote_output"));
    }
    _pauseRequestedWhileLoading = false;
    if (!resume || (transcoding && !serverOrigin)) {
        // The snapshot saved here covers the start: the first position
        // reports of the same 5-second bucket must not save (and upload)
        // it a second time.
        _lastProgressBucket = int(_state.position.count() / 1000 / 5);
        detached(_persistResumeSnapshot(), QStringLiteral("resume_snapshot"));
    } else {
        _lastProgressBucket = int(shown.count() / 1000 / 5);
    }
    if (!_usingLocalSource) {
        if (_deps.isAutoDownloadEnabled()) {
            detached(_deps.autoDownloadTrack(track), QStringLiteral("auto_download"));
        } else if (_deps.isAutoCacheEnabled()) {
            if (transcoding && !_deps.isLanConnection()) {
                DiagLog::diagnostic(kModule, QStringLiteral("auto_cache_skipped_for_transcoding"),
                                    {{QStringLiteral("track_id"), track.id}, {QStringLiteral("format"), transcode}});
            } else {
                detached(_deps.autoCacheTrack(track), QStringLiteral("auto_cache"));
            }
        }
    }
}

QUrl PlayerController::_buildStreamUri(const Track &track, const TrackStreamOptions &options) const {
    return buildTrackStreamUri(_deps.readServerBaseUrl(), _deps.isLanConnection(), track.extension, track.id,
                               _deps.readTranscodingSettings(), options);
}

QCoro::Task<void> PlayerController::_runBackendOperation(const BackendOperation &operation) {
    return _backendChain.run<void>(operation);
}

QCoro::Task<void> PlayerController::_openForOperation(bool autoplay, quint64 generation, QUrl uri,
                                                      std::optional<Duration> startPosition,
                                                      std::optional<qint64> streamOriginMs) {
    auto self = shared_from_this();
    return _runBackendOperation([self, autoplay, generation, uri, startPosition,
                                 streamOriginMs]() -> QCoro::Task<void> {
        return self->_openNow(autoplay, generation, uri, startPosition, streamOriginMs);
    });
}

QCoro::Task<void> PlayerController::_openNow(bool autoplay, quint64 generation, QUrl uri,
                                             std::optional<Duration> startPosition,
                                             std::optional<qint64> streamOriginMs) {
    auto self = shared_from_this();
    if (_isStale(generation)) co_return;
    co_await _backend->stop();
    if (_isStale(generation)) co_return;

    const QUrlQuery query(uri);
    const bool transcoding = query.hasQueryItem(QStringLiteral("transcode"));
    std::optional<qint64> startMs;
    if (query.hasQueryItem(QStringLiteral("start_ms"))) {
        bool ok = false;
        const qint64 value = query.queryItemValue(QStringLiteral("start_ms")).toLongLong(&ok);
        if (ok) startMs = value;
    }
    const auto &current = _state.currentTrack;
    const bool cue = current && (current->cueOffsetMs || current->cueDurationMs);
    const bool strm = current && current->extension && current->extension->toLower() == QLatin1String("strm");
    qint64 origin = 0;
    if (transcoding || ((cue || strm) && startMs)) origin = std::max<qint64>(0, streamOriginMs.value_or(startMs.value_or(0)));
    _streamOriginOffsetMs = origin;

    co_await _backend->setStreamSeekable(!transcoding && !cue && !strm);
    const PlayerHttpHeaders headers = _deps.playerHttpHeaders(uri).value_or(PlayerHttpHeaders());
    co_await _backend->setHttpHeaders(headers);
    _beginStartupDiagnostics(generation, transcoding);
    _currentSource = uri;
    _engineDuration = 0ms;
    // The stream is known to the sound server by the track's title, never
    // by its address.
    _backend->setMediaTitle(current ? current->title : QString());
    co_await _backend->open(uri, autoplay, startPosition);
    _openedAt = _deps.clock->now();
    _logStartupMilestone(QStringLiteral("open_returned"));
}

void PlayerController::_beginStartupDiagnostics(quint64 generation, bool transcoding) {
    _startupStopwatch.emplace();
    _startupStopwatch->start();
    _startupGeneration = qint64(generation);
    _startupFirstPositionLogged = false;
    _startupFirstDurationLogged = false;
    _startupNonBufferingSeen = false;
    _startupLastBufferingLogged.reset();
    DiagLog::diagnostic(kModule, QStringLiteral("playback_startup_begin"),
                        {{QStringLiteral("track_id"), _state.currentTrack ? _state.currentTrack->id : QString()},
                         {QStringLiteral("network"), !_usingLocalSource},
                         {QStringLiteral("transcoding"), transcoding}});
}

void PlayerController::_logStartupMilestone(const QString &milestone) {
    if (!_startupStopwatch || qint64(_openGeneration) != _startupGeneration) return;
    DiagLog::diagnostic(kModule, QStringLiteral("playback_startup_milestone"),
                        {{QStringLiteral("track_id"), _state.currentTrack ? _state.currentTrack->id : QString()},
                         {QStringLiteral("milestone"), milestone},
                         {QStringLiteral("elapsed_ms"), _startupStopwatch->elapsed()}});
}

// ---- transport -------------------------------------------------------------------------

QCoro::Task<void> PlayerController::play() {
    auto self = shared_from_this();
    const auto &track = _state.currentTrack;
    debugLine(QStringLiteral("play requested trackId=%1 status=%2")
                  .arg(track ? track->id : QString(), playbackStatusName(_state.status)));
    if (!track || _disposed) co_return;
    const auto status = _state.status;
    if (status == PlaybackStatus::loading) {
        _pauseRequestedWhileLoading = false;
        co_return;
    }
    if (status == PlaybackStatus::stopped || status == PlaybackStatus::error) {
        const Duration position = _state.position;
        const Track again = *track;
        const std::optional<Duration> resume = position > 0ms ? std::optional<Duration>(position) : std::nullopt;
        co_await select(again, std::nullopt, resume);
        co_return;
    }
    const quint64 generation = _openGeneration;
    _lastCompletionKey.reset();
    const bool completed = status == PlaybackStatus::completed;
    const bool transcoding = _state.isTranscoding;
    if (completed && transcoding) {
        // The engine cannot seek a transcoded stream back to its start once
        // it ended: open it again from the beginning.
        co_await _restartCurrentTrack();
        co_return;
    }
    const bool cue = isCueTrack(*track);
    const Duration position = _state.position;
    try {
        const BackendOperation operation = [self, generation, completed, transcoding, cue, position]() -> QCoro::Task<void> {
            return self->_playNow(generation, completed, transcoding, cue, position);
        };
        co_await _runBackendOperation(operation);
        if (_isStale(generation)) co_return;
        PlaybackState::Changes changes{.status = PlaybackStatus::playing, .clearError = true};
        if (completed) changes.position = 0ms;
        _publish(_state.copyWith(changes));
        _tracker()->onPlaybackStarted(track->id);
        if (_isExternalOutputActive()) _notifyExternalControl(QStringLiteral("play"));
    } catch (...) {
        _setOperationError(generation, std::current_exception());
    }
}

QCoro::Task<void> PlayerController::_playNow(quint64 generation, bool completed, bool transcoding, bool cue,
                                             Duration position) {
    auto self = shared_from_this();
    if (_isStale(generation)) co_return;
    if (completed && !transcoding) {
        co_await _rewindOrReopen(generation);
        if (_isStale(generation)) co_return;
    } else if (!completed && !transcoding && !cue && position > 0ms) {
        co_await _backend->seek(position);
    }
    if (_isExternalOutputActive()) co_await _backend->setVolume(0);
    co_await _backend->play();
}

QCoro::Task<void> PlayerController::pause() {
    auto self = shared_from_this();
    if (!_state.currentTrack || _disposed) co_return;
    if (_state.status == PlaybackStatus::loading) {
        _pauseRequestedWhileLoading = true;
        try {
            const BackendOperation operation = [self]() { return self->_backend->pause(); };
            co_await _runBackendOperation(operation);
        } catch (...) {
        }
        co_return;
    }
    if (_state.status != PlaybackStatus::playing) co_return;
    _cancelPendingEofPauseConfirmation();
    const quint64 generation = _openGeneration;
    try {
        const BackendOperation operation = [self, generation]() -> QCoro::Task<void> {
            if (self->_isStale(generation)) return done();
            return self->_backend->pause();
        };
        co_await _runBackendOperation(operation);
        if (_isStale(generation)) co_return;
        _publish(_state.copyWith({.status = PlaybackStatus::paused}));
        _tracker()->onPlaybackPaused();
        co_await _persistResumeSnapshot();
        if (_isExternalOutputActive()) _notifyExternalControl(QStringLiteral("pause"));
    } catch (...) {
        _setOperationError(generation, std::current_exception());
    }
}

QCoro::Task<void> PlayerController::stop() {
    auto self = shared_from_this();
    _cancelPendingSeeks();
    if (!_state.currentTrack || _disposed) co_return;
    _cancelPendingEofPauseConfirmation();
    co_await _persistResumeSnapshot();
    const quint64 generation = ++_openGeneration;
    _tracker()->onPlaybackStopped();
    _progressPersistenceSuppressed = true;
    try {
        const BackendOperation operation = [self, generation]() -> QCoro::Task<void> {
            if (self->_isStale(generation)) return done();
            return self->_backend->stop();
        };
        co_await _runBackendOperation(operation);
        if (!_isStale(generation)) {
            _publish(_state.copyWith({.status = PlaybackStatus::stopped,
                                      .position = 0ms,
                                      .buffer = 0ms,
                                      .isBuffering = false,
                                      .clearError = true}));
            if (_isExternalOutputActive()) _notifyExternalControl(QStringLiteral("stop"));
        }
    } catch (...) {
        _setOperationError(generation, std::current_exception());
    }
    _progressPersistenceSuppressed = false;
}

QCoro::Task<void> PlayerController::next() {
    auto self = shared_from_this();
    // A press while the track's natural end is moving on to the next track,
    // or just after it did (the press was meant for the track that ended),
    // is that same advance: one advance per end or press.
    if (_advancingToNext ||
        (_automaticAdvanceAt && _deps.clock->now() - *_automaticAdvanceAt < automaticAdvancePressWindow)) {
        DiagLog::diagnostic(kModule, QStringLiteral("next_merged_with_automatic_advance"),
                            {{QStringLiteral("track_id"), _state.currentTrack ? _state.currentTrack->id : QString()}});
        co_return;
    }
    co_await _stepToNext();
}

QCoro::Task<void> PlayerController::_stepToNext() {
    auto self = shared_from_this();
    const QStringList ids = _state.effectiveQueueTrackIds();
    const int resolved = _resolvedCurrentIndex();
    const SelectOptions options{.queueTrackIds = ids};
    debugLine(QStringLiteral("next requested trackId=%1 index=%2 mode=%3")
                  .arg(_state.currentTrack ? _state.currentTrack->id : QString())
                  .arg(resolved)
                  .arg(playbackModeName(_state.playbackMode)));
    if (ids.isEmpty()) co_return;
    if (!_state.currentTrack) {
        co_await _selectQueueTrack(true, 0, true, options);
        co_return;
    }
    const auto target = _nextIndex(resolved, int(ids.size()), _state.playbackMode == PlaybackMode::repeatAll);
    if (!target || *target == resolved) co_return;
    co_await _selectQueueTrack(true, *target, false, options);
}

QCoro::Task<void> PlayerController::previous() {
    auto self = shared_from_this();
    const QStringList ids = _state.effectiveQueueTrackIds();
    const int resolved = _resolvedCurrentIndex();
    const SelectOptions options{.queueTrackIds = ids};
    debugLine(QStringLiteral("previous requested trackId=%1 index=%2 mode=%3")
                  .arg(_state.currentTrack ? _state.currentTrack->id : QString())
                  .arg(resolved)
                  .arg(playbackModeName(_state.playbackMode)));
    if (ids.isEmpty()) co_return;
    if (!_state.currentTrack) {
        co_await _selectQueueTrack(true, 0, true, options);
        co_return;
    }
    const auto target = _previousIndex(resolved, int(ids.size()));
    if (target && *target != resolved) {
        co_await _selectQueueTrack(true, *target, false, options);
        co_return;
    }
    if (!target && _state.position > 0ms) co_await _restartCurrentTrack();
}

void PlayerController::setPlaybackMode(PlaybackMode mode) {
    if (_disposed || mode == _state.playbackMode) return;
    _publish(_state.copyWith({.playbackMode = mode}));
    _resetShuffleHistory(_state.currentIndex, int(_state.effectiveQueueTrackIds().size()));
}

PlaybackMode PlayerController::cyclePlaybackMode() {
    const PlaybackMode mode = nextPlaybackMode(_state.playbackMode);
    setPlaybackMode(mode);
    return mode;
}

QCoro::Task<void> PlayerController::setVolume(double volume) {
    _requestedVolume = volume;
    return syncVolume();
}

QCoro::Task<void> PlayerController::syncVolume() {
    if (_disposed) return done();
    const double value = _isExternalOutputActive() ? 0.0 : std::clamp(_requestedVolume, 0.0, 100.0);
    return _backend->setVolume(value);
}

QCoro::Task<void> PlayerController::applyAudioEffects() {
    auto self = shared_from_this();
    try {
        const AudioEffectsSettings effects = _deps.readAudioEffects();
        co_await _backend->setGaplessPlayback(effects.gapless);
        const QString mode = replayGainModeName(effects.replayGain);
        co_await _backend->setReplayGain(mode);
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
        co_await _selectQueueTrack(true, _resolvedCurrentIndex(), false, options);
        co_return;
    }
    const quint64 generation = ++_openGeneration;
    try {
        const BackendOperation operation = [self, generation]() -> QCoro::Task<void> {
            return self->_restartNow(generation);
        };
        co_await _runBackendOperation(operation);
        if (_isStale(generation)) co_return;
        _publish(_state.copyWith(
            {.status = PlaybackStatus::playing, .position = 0ms, .isBuffering = false, .clearError = true}));
        const Track track = *_state.currentTrack;
        if (_isExternalOutputActive()) {
            detached(_backend->setVolume(0), QStringLiteral("mute_for_remote_output"));
            _notifyExternalTrackStarted(track);
        }
        _tracker()->onPlaybackStarted(track.id);
    } catch (...) {
        _setOperationError(generation, std::current_exception());
    }
}

QCoro::Task<void> PlayerController::_restartNow(quint64 generation) {
    auto self = shared_from_this();
    if (_isStale(generation)) co_return;
    co_await _rewindOrReopen(generation);
    if (_isStale(generation)) co_return;
    co_await _backend->play();
}

// The engine unloads a track that played to its end, so a seek to its start
// fails then: the same source is opened again (paused; the caller plays).
QCoro::Task<void> PlayerController::_rewindOrReopen(quint64 generation) {
    auto self = shared_from_this();
    std::exception_ptr failure;
    try {
        co_await _backend->seek(0ms);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || _isStale(generation)) co_return;
    if (!_currentSource) std::rethrow_exception(failure);
    debugLine(QStringLiteral("rewind failed, reopening trackId=%1 errorType=%2")
                  .arg(_state.currentTrack ? _state.currentTrack->id : QString(), errorTypeName(failure)));
    co_await _openNow(false, generation, *_currentSource, std::nullopt, _streamOriginOffsetMs);
}

// ---- remote outputs ----------------------------------------------------------------------

bool PlayerController::_isExternalOutputActive() const {
    return _deps.isXiaoAiAutoPushActive() || _deps.isLocalOutputAutoPushActive() || _deps.isAirPlayAutoPushActive();
}

void PlayerController::_notifyExternalTrackStarted(const Track &track) {
    if (_deps.isXiaoAiAutoPushActive()) detached(_deps.autoPushXiaoAiTrack(track), QStringLiteral("xiaoai_push"));
    if (_deps.isLocalOutputAutoPushActive())
        detached(_deps.autoPushLocalOutputTrack(track), QStringLiteral("local_output_push"));
    if (_deps.isAirPlayAutoPushActive()) detached(_deps.autoPushAirPlayTrack(track), QStringLiteral("airplay_push"));
}

void PlayerController::_notifyExternalControl(const QString &action) {
    if (_deps.isXiaoAiAutoPushActive())
        detached(_deps.controlXiaoAi(xiaoAiControlActionFor(action)), QStringLiteral("xiaoai_control"));
    if (_deps.isLocalOutputAutoPushActive())
        detached(_deps.controlLocalOutput(action), QStringLiteral("local_output_control"));
    if (_deps.isAirPlayAutoPushActive()) detached(_deps.controlAirPlay(action), QStringLiteral("airplay_control"));
}

void PlayerController::_notifyExternalSeek(Duration position) {
    if (_deps.isLocalOutputAutoPushActive())
        detached(_deps.seekLocalOutput(double(position.count()) / 1000.0), QStringLiteral("local_output_seek"));
    if (_deps.isAirPlayAutoPushActive())
        detached(_deps.seekAirPlay(position.count()), QStringLiteral("airplay_seek"));
}

// ---- queue order and shuffle -------------------------------------------------------------

int PlayerController::_resolvedCurrentIndex() const {
    const QStringList ids = _state.effectiveQueueTrackIds();
    if (_state.currentIndex >= 0 && _state.currentIndex < ids.size()) return _state.currentIndex;
    if (!_state.currentTrack) return 0;
    return std::max(0, int(ids.indexOf(_state.currentTrack->id)));
}

void PlayerController::_checkQueueIndex(int index, int length) {
    if (index < 0 || index >= length) throw PlayerRangeError(QStringLiteral("index"), index, 0, length - 1);
}

std::optional<int> PlayerController::_nextIndex(int current, int length, bool wrap) {
    if (_state.playbackMode == PlaybackMode::shuffle) return _nextShuffleIndex(length, current);
    if (current < length - 1) return current + 1;
    if (wrap && length >= 2) return 0;
    return std::nullopt;
}

std::optional<int> PlayerController::_previousIndex(int current, int length) {
    if (_state.playbackMode == PlaybackMode::shuffle) return _previousShuffleIndex(length, current);
    if (current > 0) return current - 1;
    if (_state.playbackMode == PlaybackMode::repeatAll && length >= 2) return length - 1;
    return std::nullopt;
}

void PlayerController::_resetShuffleHistory(int index, int length) {
    _shuffleHistory.clear();
    if (index >= 0 && index < length) {
        _shuffleHistory << index;
        _shuffleCursor = 0;
    } else {
        _shuffleCursor = -1;
    }
}

void PlayerController::_ensureShuffleHistory(int current, int length) {
    if (_shuffleCursor >= 0 && _shuffleCursor < _shuffleHistory.size() && _shuffleHistory[_shuffleCursor] == current)
        return;
    _resetShuffleHistory(current, length);
}

std::optional<int> PlayerController::_nextShuffleIndex(int length, int current) {
    if (length < 2) return std::nullopt;
    _ensureShuffleHistory(current, length);
    std::optional<int> avoid;
    if (_shuffleCursor >= 0 && _shuffleCursor < _shuffleHistory.size() - 1) {
        avoid = _shuffleHistory[_shuffleCursor + 1];
        _shuffleHistory.resize(_shuffleCursor + 1);
    }
    if (length < 3) avoid.reset();
    const auto drawn = _randomExcluding(length, current, avoid);
    if (!drawn) return std::nullopt;
    _shuffleHistory << *drawn;
    ++_shuffleCursor;
    if (_shuffleHistory.size() > shuffleHistoryLimit) {
        _shuffleHistory.removeFirst();
        --_shuffleCursor;
    }
    return drawn;
}

std::optional<int> PlayerController::_previousShuffleIndex(int length, int current) {
    if (length < 2) return std::nullopt;
    _ensureShuffleHistory(current, length);
    if (_shuffleCursor > 0) {
        --_shuffleCursor;
        return _shuffleHistory[_shuffleCursor];
    }
    return std::nullopt;
}

std::optional<int> PlayerController::_randomExcluding(int length, int current, std::optional<int> avoid) {
    if (length < 2) return std::nullopt;
    const bool avoidCounts = avoid && *avoid != current && *avoid >= 0 && *avoid < length;
    const int eligible = length - 1 - (avoidCounts ? 1 : 0);
    if (eligible <= 0) return std::nullopt;
    auto isEligible = [&](int i) { return i != current && !(avoidCounts && i == *avoid); };
    auto lowest = [&]() -> std::optional<int> {
        for (int i = 0; i < length; ++i)
            if (isEligible(i)) return i;
        return std::nullopt;
    };
    if (eligible == 1) return lowest();
    std::uniform_int_distribution<int> uniform(0, length - 1);
    for (int attempt = 0; attempt < shuffleDrawAttempts; ++attempt) {
        const int draw = uniform(_random);
        if (isEligible(draw)) return draw;
    }
    return lowest();
}

void PlayerController::_markQueueChanged() {
    ++_queueGeneration;
    _resetShuffleHistory(_state.currentIndex, int(_state.effectiveQueueTrackIds().size()));
}

// ---- queue editing -----------------------------------------------------------------------

QCoro::Task<bool> PlayerController::addToQueue(Track track) {
    auto self = shared_from_this();
    _rememberTracks({track});
    QStringList ids = _state.effectiveQueueTrackIds();
    const int found = int(ids.indexOf(track.id));
    PlaybackState::Changes changes;
    if (found < 0) ids.append(track.id);
    else if (found == _state.currentIndex) changes.currentTrack = track;
    changes.queue = _resolvedQueue(ids);
    changes.queueTrackIds = ids;
    changes.queueTrackCache = _cacheSnapshot();
    _publish(_state.copyWith(changes));
    _markQueueChanged();
    co_await _persistQueue(ids);
    co_return found < 0;
}

QCoro::Task<bool> PlayerController::playNext(Track track) {
    auto self = shared_from_this();
    _rememberTracks({track});
    QStringList ids = _state.effectiveQueueTrackIds();
    int current = _state.currentTrack ? _resolvedCurrentIndex() : -1;
    const int found = int(ids.indexOf(track.id));
    if (found >= 0 && found == current) {
        _publish(_state.copyWith({.currentTrack = track, .queueTrackCache = _cacheSnapshot()}));
        _markQueueChanged();
        co_await _persistQueue(ids);
        co_return false;
    }
    if (found >= 0) {
        ids.removeAt(found);
        if (found < current) --current;
    }
    const int at = current >= 0 ? std::min(current + 1, int(ids.size())) : 0;
    ids.insert(at, track.id);
    _publish(_state.copyWith({.queue = _resolvedQueue(ids),
                              .queueTrackIds = ids,
                              .queueTrackCache = _cacheSnapshot(),
                              .currentIndex = current}));
    _markQueueChanged();
    co_await _persistQueue(ids);
    co_return true;
}

QCoro::Task<bool> PlayerController::moveQueueItem(int oldIndex, int newIndex) {
    auto self = shared_from_this();
    _rememberTracks(_state.queue);
    QStringList ids = _state.effectiveQueueTrackIds();
    const int length = int(ids.size());
    _checkQueueIndex(oldIndex, length);
    if (newIndex < 0 || newIndex > length) throw PlayerRangeError(QStringLiteral("newIndex"), newIndex, 0, length);
    const int target = std::min(newIndex, length - 1);
    if (target == oldIndex) co_return false;
    ids.move(oldIndex, target);
    const int current = _state.currentTrack ? int(ids.indexOf(_state.currentTrack->id)) : -1;
    PlaybackState next = _state;
    if (current >= 0) {
        if (auto cached = _cachedTrack(ids[current])) next.currentTrack = *cached;
    } else {
        next.currentTrack.reset();
    }
    next.queue = _resolvedQueue(ids);
    next.queueTrackIds = ids;
    next.queueTrackCache = _cacheSnapshot();
    next.currentIndex = current;
    _publish(std::move(next));
    _markQueueChanged();
    co_await _persistQueue(ids);
    co_return true;
}

QCoro::Task<void> PlayerController::clearQueue() {
    auto self = shared_from_this();
    _cancelPendingSeeks();
    _cancelPendingEofPauseConfirmation();
    ++_openGeneration;
    _tracker()->onPlaybackStopped();
    _publish(_freshIdleState());
    _markQueueChanged();
    auto stop = _runBackendOperation([self]() { return self->_backend->stop(); });
    auto queue = _clearPersistedQueue();
    auto resume = _clearPersistedResume();
    bool failed = false;
    try {
        co_await std::move(stop);
    } catch (...) {
        failed = true;
    }
    try {
        co_await std::move(queue);
    } catch (...) {
        failed = true;
    }
    try {
        co_await std::move(resume);
    } catch (...) {
        failed = true;
    }
    if (failed && !_disposed) _publish(_freshIdleState());
}

// ---- backend events ----------------------------------------------------------------------

void PlayerController::_handlePlaying(bool playing) {
    if (_disposed || !_state.currentTrack) return;
    if (playing) {
        _cancelPendingEofPauseConfirmation();
        _unplayableStreak = 0;
        _decodeFailureTrackId.clear();
        _decodeFailureCount = 0;
        _publish(_state.copyWith({.status = PlaybackStatus::playing, .clearError = true}));
        _tracker()->onPlaybackStarted(_state.currentTrack->id);
        return;
    }
    if (_state.status != PlaybackStatus::playing) return;
    const QString id = _state.currentTrack->id;
    const bool suppressed = _isBackendPauseSuppressed();
    const bool atBoundary = _isAtEofBoundary();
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
        _scheduleEofPauseConfirmation(QStringLiteral("eof"));
        return;
    }
    debugLine(QStringLiteral("playing=false mid-track trackId=%1 positionMs=%2; confirming before pausing")
                  .arg(id)
                  .arg(ms(_state.position)));
    _scheduleEofPauseConfirmation(QStringLiteral("backend"));
}

bool PlayerController::_isBackendPauseSuppressed() {
    if (!_pauseSuppressionDeadline) return false;
    if (_deps.clock->now() <= *_pauseSuppressionDeadline) return true;
    _pauseSuppressionDeadline.reset();
    return false;
}

void PlayerController::_suppressBackendPauseFor(Duration duration, const QString &reason) {
    _pauseSuppressionDeadline = _deps.clock->now() + duration;
    debugLine(QStringLiteral("suppressing backend pause events for %1ms reason=%2").arg(ms(duration)).arg(reason));
}

bool PlayerController::_isAtEofBoundary() const {
    if (_advancing) return true;
    if (_state.status == PlaybackStatus::completed || _state.status == PlaybackStatus::loading) return true;
    return _state.duration >= 1ms && _state.duration - _state.position <= 1s;
}

void PlayerController::_scheduleEofPauseConfirmation(const QString &reason) {
    _cancelPendingEofPauseConfirmation();
    _pauseConfirmationTimer = _startTimer(pauseConfirmationDelay, [reason](PlayerController &self) {
        self._pauseConfirmationTimer.reset();
        self._confirmBackendPause(reason);
    });
}

void PlayerController::_confirmBackendPause(const QString &reason) {
    if (_disposed || !_state.currentTrack || _state.status != PlaybackStatus::playing) return;
    if (_isAtEofBoundary() && _willAdvanceAfterCompletion()) {
        const QString key = _completionKeyForCurrentTrack();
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
        _publish(_state.copyWith(
            {.status = PlaybackStatus::loading, .position = _state.duration, .isBuffering = false}));
        _tracker()->onPlaybackCompleted();
        _armAdvanceWatchdog();
        detached(_advanceAfterCompletion(), QStringLiteral("advance_after_completion"));
        return;
    }
    if (_isBackendPauseSuppressed()) {
        debugLine(QStringLiteral("playing=false confirmation skipped inside suppression window trackId=%1 reason=%2")
                      .arg(_state.currentTrack->id, reason));
        return;
    }
    DiagLog::diagnostic(kModule, QStringLiteral("pause_confirmed"),
                        {{QStringLiteral("track_id"), _state.currentTrack->id}, {QStringLiteral("reason"), reason}});
    _markPausedFromBackend();
}

void PlayerController::_cancelPendingEofPauseConfirmation() {
    if (auto timer = std::exchange(_pauseConfirmationTimer, nullptr)) timer->cancel();
}

void PlayerController::_markPausedFromBackend() {
    _cancelPendingEofPauseConfirmation();
    _publish(_state.copyWith({.status = PlaybackStatus::paused}));
    _tracker()->onPlaybackPaused();
    detached(_persistResumeSnapshot(), QStringLiteral("resume_snapshot"));
}

void PlayerController::_handleBuffering(bool buffering) {
    if (_disposed || !_state.currentTrack) return;
    if (qint64(_openGeneration) == _startupGeneration && _startupLastBufferingLogged != buffering) {
        _startupLastBufferingLogged = buffering;
        _logStartupMilestone(QStringLiteral("buffering=") + (buffering ? QStringLiteral("true") : QStringLiteral("false")));
        if (buffering && !_startupNonBufferingSeen) _startStallTimer(_openGeneration);
        if (!buffering && !_startupNonBufferingSeen) {
            _startupNonBufferingSeen = true;
            _logStartupMilestone(QStringLiteral("first_non_buffering"));
        }
    }
    if (_state.isBuffering != buffering) _publish(_state.copyWith({.isBuffering = buffering}));
}

void PlayerController::_handlePosition(Duration raw) {
    if (_disposed || !_state.currentTrack) return;
    if (raw > 0ms && qint64(_openGeneration) == _startupGeneration && !_startupFirstPositionLogged) {
        _startupFirstPositionLogged = true;
        _logStartupMilestone(QStringLiteral("first_position positionMs=%1").arg(ms(raw)));
    }
    const Duration position = _clampPosition(raw + Duration(_streamOriginOffsetMs), _state.duration);
    if (_pendingSeekTarget) {
        // Positions of the stream before a server-side seek must not pull
        // the seek bar back.
        const Duration target = *_pendingSeekTarget;
        const bool near = std::chrono::abs(position - target) <= 1s;
        const bool justPast = _state.status == PlaybackStatus::playing && position >= target && position - target <= 15s;
        if (!near && !justPast) return;
        _pendingSeekTarget.reset();
    }
    if (_state.status != PlaybackStatus::playing && raw == 0ms && _state.position > 0ms) return;
    if (position != _state.position) _publish(_state.copyWith({.position = position}));
    // Listening time is the position's advance while playing.
    if (_state.status == PlaybackStatus::playing) _tracker()->onPlaybackPosition(ms(position), ms(_state.duration));
    if (_recoveryAttempts != 0 && position > 0ms) _recoveryAttempts = 0;
    // The engine reports playing only when its pause state changes, which
    // it does not between two opens that both play: a track that moves has
    // started, so the skip streak and the decode failures end here too.
    if (raw > 0ms) {
        _unplayableStreak = 0;
        _decodeFailureTrackId.clear();
        _decodeFailureCount = 0;
    }
    if (!_progressPersistenceSuppressed) {
        const int bucket = int(position.count() / 1000 / 5);
        if (bucket != _lastProgressBucket) {
            _lastProgressBucket = bucket;
            detached(_persistResumeSnapshot(), QStringLiteral("resume_snapshot"));
        }
    }
}

void PlayerController::_handleDuration(Duration d) {
    if (_disposed || !_state.currentTrack || d <= 0ms) return;
    if (qint64(_openGeneration) == _startupGeneration && !_startupFirstDurationLogged) {
        _startupFirstDurationLogged = true;
        _logStartupMilestone(QStringLiteral("first_duration durationMs=%1").arg(ms(d)));
    }
    _engineDuration = d;
    const Duration own = _trackDuration(*_state.currentTrack);
    const Duration duration = own > 0ms ? own : d;
    _publish(_state.copyWith({.position = _clampPosition(_state.position, duration),
                              .duration = duration,
                              .buffer = _clampPosition(_state.buffer, duration)}));
}

void PlayerController::_handleBuffer(Duration b) {
    if (_disposed || !_state.currentTrack) return;
    const Duration buffer =
        _state.duration < 1ms ? 0ms : _clampPosition(b + Duration(_streamOriginOffsetMs), _state.duration);
    if (buffer != _state.buffer) _publish(_state.copyWith({.buffer = buffer}));
}

void PlayerController::_handleAudioBitrate(std::optional<double> bitsPerSecond) {
    if (_disposed || _state.isTranscoding || !_state.currentTrack) return;
    if (authoritativeBitrateKbps(*_state.currentTrack)) return;
    const auto kbps = sanitizeInstantBitrate(bitsPerSecond, _state.currentTrack->extension, _state.audioFormat);
    if (kbps && kbps != _state.bitrateKbps) _publish(_state.copyWith({.bitrateKbps = kbps}));
}

void PlayerController::_handleAudioCodec(std::optional<QString> codec) {
    if (_disposed || !codec || codec->trimmed().isEmpty()) return;
    if (!_state.isTranscoding && _state.audioFormat) return;
    if (auto format = normalizeAudioFormat(codec)) _publish(_state.copyWith({.audioFormat = format}));
}

void PlayerController::_handleAudioSampleRate(std::optional<int> hz) {
    if (_disposed || !_state.isTranscoding || !hz || *hz <= 0) return;
    _publish(_state.copyWith({.sampleRateHz = hz}));
}

QString PlayerController::_completionKeyForCurrentTrack() const {
    return (_state.currentTrack ? _state.currentTrack->id : QString()) + QLatin1Char('#') +
           QString::number(_openGeneration);
}

bool PlayerController::_willAdvanceAfterCompletion() const {
    const QStringList ids = _state.effectiveQueueTrackIds();
    if (!_state.currentTrack || ids.isEmpty()) return false;
    if (_state.playbackMode != PlaybackMode::sequential) return true;
    return _resolvedCurrentIndex() < ids.size() - 1;
}

void PlayerController::_handleCompleted(bool completed) {
    DiagLog::diagnostic(kModule, QStringLiteral("completed_received"),
                        {{QStringLiteral("completed"), completed},
                         {QStringLiteral("track_id"), _state.currentTrack ? _state.currentTrack->id : QString()},
                         {QStringLiteral("index"), _resolvedCurrentIndex()},
                         {QStringLiteral("mode"), playbackModeName(_state.playbackMode)}});
    if (_disposed || !completed) return;
    _cancelPendingEofPauseConfirmation();
    const auto status = _state.status;
    if (!_state.currentTrack || status == PlaybackStatus::loading || status == PlaybackStatus::completed ||
        status == PlaybackStatus::stopped || status == PlaybackStatus::error)
        return;
    if (_openedAt) {
        const auto since = std::chrono::duration_cast<Duration>(_deps.clock->now() - *_openedAt);
        if (since < 1500ms)
            DiagLog::diagnostic(kModule, QStringLiteral("completed_soon_after_open"),
                                {{QStringLiteral("track_id"), _state.currentTrack->id},
                                 {QStringLiteral("since_open_ms"), ms(since)},
                                 {QStringLiteral("position_ms"), ms(_state.position)},
                                 {QStringLiteral("duration_ms"), ms(_state.duration)}});
    }
    if (_isPrematureStreamEnd() && _recoverFromEarlyEnd()) return;
    const QString key = _completionKeyForCurrentTrack();
    if (_lastCompletionKey == key) {
        DiagLog::diagnostic(kModule, QStringLiteral("completed_duplicate_ignored"), {{QStringLiteral("key"), key}});
        return;
    }
    _lastCompletionKey = key;
    const bool willAdvance = _willAdvanceAfterCompletion();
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

QCoro::Task<void> PlayerController::_advanceAfterCompletion() {
    auto self = shared_from_this();
    debugLine(QStringLiteral("advanceAfterCompletion start trackId=%1 mode=%2")
                  .arg(_state.currentTrack ? _state.currentTrack->id : QString(), playbackModeName(_state.playbackMode)));
    if (_disposed || !_state.currentTrack || _advancing) co_return;
    _advancing = true;
    std::exception_ptr failure;
    try {
        const int length = int(_state.effectiveQueueTrackIds().size());
        switch (_state.playbackMode) {
        case PlaybackMode::repeatOne: co_await _restartCurrentTrack(); break;
        case PlaybackMode::sequential:
            if (_resolvedCurrentIndex() < length - 1) {
                _advancingToNext = true;
                _automaticAdvanceAt = _deps.clock->now();
                co_await _stepToNext();
                co_await _skipFailedAutomaticTrack();
            }
            break;
        case PlaybackMode::shuffle:
        case PlaybackMode::repeatAll:
            if (length >= 2) {
                _advancingToNext = true;
                _automaticAdvanceAt = _deps.clock->now();
                co_await _stepToNext();
            } else {
                co_await _restartCurrentTrack();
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
        co_await _stepToNext();
    }
}

void PlayerController::_armAdvanceWatchdog() {
    _disarmAdvanceWatchdog();
    const quint64 generation = _openGeneration;
    _advanceWatchdog = _startTimer(advanceWatchdogDelay, [generation](PlayerController &self) {
        self._advanceWatchdog.reset();
        self._onAdvanceWatchdog(generation);
    });
}

void PlayerController::_onAdvanceWatchdog(quint64 generation) {
    if (_disposed || _openGeneration != generation || _state.status != PlaybackStatus::loading) return;
    debugLine(QStringLiteral("advance watchdog fired but still loading trackId=%1 index=%2; settling to completed")
                  .arg(_state.currentTrack ? _state.currentTrack->id : QString())
                  .arg(_resolvedCurrentIndex()));
    _publish(_state.copyWith(
        {.status = PlaybackStatus::completed, .position = _state.duration, .isBuffering = false}));
}

// The callback gets the controller only while it lives.
std::shared_ptr<PlayerTimer> PlayerController::_startTimer(Duration delay,
                                                           std::function<void(PlayerController &)> callback) {
    std::weak_ptr<PlayerController> weak = weak_from_this();
    return _deps.clock->startTimer(delay, [weak, callback = std::move(callback)]() {
        if (auto self = weak.lock()) callback(*self);
    });
}

void PlayerController::_disarmAdvanceWatchdog() {
    if (auto timer = std::exchange(_advanceWatchdog, nullptr)) timer->cancel();
}

// ---- errors ------------------------------------------------------------------------------

void PlayerController::_setError(const QString &message, const QString &errorType) {
    debugLine(QStringLiteral("playback error trackId=%1 index=%2 queueLength=%3 status=%4 errorType=%5 message=%6")
                  .arg(_state.currentTrack ? _state.currentTrack->id : QString())
                  .arg(_resolvedCurrentIndex())
                  .arg(_state.effectiveQueueTrackIds().size())
                  .arg(playbackStatusName(_state.status), errorType, message));
    if (_disposed || !_state.currentTrack) return;
    _tracker()->onPlaybackStopped();
    const QString text = !_usingLocalSource && _deps.readOfflineAuthenticated()
                             ? OfflinePlaybackUnavailableException::messageFor(*_state.currentTrack)
                             : redactSensitive(message);
    _publish(_state.copyWith({.status = PlaybackStatus::error, .isBuffering = false, .errorMessage = text}));
}

void PlayerController::_setOperationError(quint64 generation, const std::exception_ptr &error) {
    if (_disposed || _openGeneration != generation) return;
    _setError(errorText(error), errorTypeName(error));
}

// ---- remote-output listener ----------------------------------------------------------------

void PlayerController::onRemoteOutputChanged(const QString &output, bool wasActive, bool isActive,
                                             bool speakerChanged) {
    if (_disposed) return;
    if (wasActive == isActive) {
        if (output == QLatin1String("xiaoai") && isActive && speakerChanged && isPlaying() && _state.currentTrack)
            detached(_deps.autoPushXiaoAiTrack(*_state.currentTrack), QStringLiteral("xiaoai_push"));
        return;
    }
    detached(syncVolume(), QStringLiteral("sync_volume"));
    // What happens to the output itself (the forced stop, switching the other
    // outputs' auto-push off, the push of the playing track) is done by the
    // provider, which holds the outputs.
}

// ---- persistence ---------------------------------------------------------------------------

QCoro::Task<void> PlayerController::_persistQueue(QStringList items) {
    QStringList ids;
    for (const QString &item : items)
        if (!item.trimmed().isEmpty()) ids << item;
    const std::optional<QString> scope = _persistenceScopeKey;
    if (_lastSavedScope && *_lastSavedScope == scope && _lastSavedIds && *_lastSavedIds == ids)
        return _queueSaveChain.drain();
    _lastSavedIds = ids;
    _lastSavedScope = scope;
    const QList<Track> tracks = _resolvedQueue(ids);
    auto repository = _deps.queueRepository;
    return _queueSaveChain.run<void>([repository, ids, tracks, scope]() -> QCoro::Task<void> {
        return _saveQueueNow(repository, ids, tracks, scope);
    });
}

QCoro::Task<void> PlayerController::_saveQueueNow(std::shared_ptr<QueueRepository> repository, QStringList ids,
                                                     QList<Track> tracks, std::optional<QString> scope) {
    if (!repository) co_return;
    try {
        co_await repository->saveQueueTrackIds(ids, scope);
        co_await repository->saveQueue(tracks, scope);
    } catch (...) {
        DiagLog::warn(kModule, QStringLiteral("queue_save_failed"), {}, std::current_exception());
    }
}

QCoro::Task<void> PlayerController::_clearPersistedQueue() {
    _lastSavedIds.reset();
    _lastSavedScope.reset();
    auto repository = _deps.queueRepository;
    const std::optional<QString> scope = _persistenceScopeKey;
    return _queueSaveChain.run<void>([repository, scope]() -> QCoro::Task<void> {
        return _clearQueueNow(repository, scope);
    });
}

QCoro::Task<void> PlayerController::_clearQueueNow(std::shared_ptr<QueueRepository> repository,
                                                      std::optional<QString> scope) {
    if (!repository) co_return;
    try {
        co_await repository->clearQueue(scope);
    } catch (...) {
        DiagLog::warn(kModule, QStringLiteral("queue_clear_failed"), {}, std::current_exception());
    }
}

bool PlayerController::_isPositionAtEndOfTrack() const {
    return _state.duration > 0ms && _state.duration - _state.position <= 3s;
}

QCoro::Task<void> PlayerController::_persistResumeSnapshot() {
    if (!_state.currentTrack || _disposed) return done();
    const Track &track = *_state.currentTrack;
    if (_isPositionAtEndOfTrack()) {
        DiagLog::diagnostic(kModule, QStringLiteral("resume_snapshot_skipped_at_eof"),
                            {{QStringLiteral("track_id"), track.id},
                             {QStringLiteral("position_ms"), ms(_state.position)},
                             {QStringLiteral("duration_ms"), ms(_state.duration)}});
        return done();
    }
    QStringList ids = _state.effectiveQueueTrackIds();
    int index = _state.currentIndex;
    // The index is checked first: searching 100,000 ids at every save costs.
    if (index < 0 || index >= ids.size() || ids.at(index) != track.id) index = int(ids.indexOf(track.id));
    if (index < 0) {
        ids.prepend(track.id);
        index = 0;
    }
    PlaybackResumeSnapshot snapshot;
    snapshot.trackId = track.id;
    snapshot.position = _state.position;
    snapshot.queueTrackIds = ids;
    snapshot.currentIndex = std::max(0, index);
    if (_state.duration >= 1ms) snapshot.duration = _state.duration;
    // Not owned by a shared pointer any more (being destroyed): nothing to drain with.
    auto self = weak_from_this().lock();
    if (!self) return done();
    _pendingSnapshot = PendingSnapshot{snapshot, _persistenceScopeKey};
    if (_drainRunning) return _resumeChain.drain();
    _drainRunning = true;
    return _resumeChain.run<void>([self]() { return self->_drainResumeSnapshots(); });
}

QCoro::Task<void> PlayerController::_drainResumeSnapshots() {
    auto self = shared_from_this();
    while (_pendingSnapshot) {
        const PendingSnapshot pending = *_pendingSnapshot;
        _pendingSnapshot.reset();
        // A snapshot of a scope that is no longer current is never written:
        // the repository read now belongs to the current session.
        if (pending.scope != _persistenceScopeKey) {
            DiagLog::diagnostic(kModule, QStringLiteral("resume_snapshot_dropped_scope_changed"),
                                {{QStringLiteral("track_id"), pending.snapshot.trackId}});
            continue;
        }
        auto repository = _resumeRepository();
        if (!repository) continue;
        try {
            co_await repository->save(pending.snapshot, pending.scope);
        } catch (...) {
            DiagLog::warn(kModule, QStringLiteral("resume_snapshot_save_failed"), {}, std::current_exception());
        }
    }
    _drainRunning = false;
}

QCoro::Task<void> PlayerController::_clearPersistedResume() {
    auto self = shared_from_this();
    return _resumeChain.run<void>([self]() -> QCoro::Task<void> { return self->_clearResumeNow(); });
}

QCoro::Task<void> PlayerController::_clearResumeNow() {
    auto self = shared_from_this();
    _pendingSnapshot.reset();
    auto repository = _resumeRepository();
    if (!repository) co_return;
    try {
        co_await repository->clear(_persistenceScopeKey);
    } catch (...) {
        DiagLog::warn(kModule, QStringLiteral("resume_clear_failed"), {}, std::current_exception());
    }
}

QCoro::Task<void> PlayerController::restoreQueue() {
    auto self = shared_from_this();
    const quint64 generation = _queueGeneration;
    const std::optional<QString> scope = _persistenceScopeKey;
    QList<Track> tracks;
    QStringList ids;
    if (auto repository = _deps.queueRepository) {
        try {
            tracks = co_await repository->loadQueue(scope);
        } catch (...) {
            tracks.clear();
        }
        try {
            ids = co_await repository->loadQueueTrackIds(scope);
        } catch (...) {
            ids.clear();
        }
    }
    if (ids.isEmpty())
        for (const Track &t : tracks) ids << t.id;
    if (_disposed || _queueGeneration != generation) co_return;
    if (!_state.effectiveQueueTrackIds().isEmpty()) co_return;
    if (!ids.isEmpty()) {
        _rememberTracks(tracks);
        PlaybackState restored = _freshIdleState();
        restored.queue = _resolvedQueue(ids);
        restored.queueTrackIds = ids;
        restored.queueTrackCache = _cacheSnapshot();
        _publish(std::move(restored));
        _shuffleHistory.clear();
        _shuffleCursor = -1;
    }
    const QStringList restoredIds = _state.effectiveQueueTrackIds();
    co_await _restorePlaybackProgressForQueue(restoredIds, scope);
}

QCoro::Task<void> PlayerController::restorePlaybackProgress() {
    auto self = shared_from_this();
    if (_disposed || isPlaying()) co_return;
    const QStringList ids = _state.effectiveQueueTrackIds();
    const std::optional<QString> scope = _persistenceScopeKey;
    co_await _restorePlaybackProgressForQueue(ids, scope);
}

QCoro::Task<void> PlayerController::_restorePlaybackProgressForQueue(QStringList ids, std::optional<QString> scope) {
    auto self = shared_from_this();
    auto repository = _resumeRepository();
    if (!repository) co_return;
    std::optional<PlaybackResumeSnapshot> snapshot;
    try {
        snapshot = co_await repository->load(scope);
    } catch (...) {
        co_return;
    }
    if (!snapshot) co_return;
    if (!snapshot->queueTrackIds.isEmpty() && ids.isEmpty()) ids = _normalizedTrackIds(snapshot->queueTrackIds);
    if (!ids.contains(snapshot->trackId)) ids.prepend(snapshot->trackId);
    const int index = int(ids.indexOf(snapshot->trackId));
    const Duration saved = snapshot->position;
    const bool usable = saved > 0ms && (!snapshot->duration || saved < *snapshot->duration - 3s) &&
                        (_state.duration == 0ms || _state.duration > saved + 3s);
    if (!usable)
        DiagLog::diagnostic(kModule, QStringLiteral("resume_snapshot_discarded_at_eof"),
                            {{QStringLiteral("track_id"), snapshot->trackId},
                             {QStringLiteral("position_ms"), ms(saved)}});
    if (index < 0 || _disposed || isPlaying()) co_return;
    const SelectOptions options{.queueTrackIds = ids,
                                .resumePosition = usable ? std::optional<Duration>(saved) : std::nullopt};
    co_await _selectQueueTrack(false, index, true, options);
}

}  // namespace moravine
