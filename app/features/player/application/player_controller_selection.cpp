// PlayerController: selecting and opening tracks, and the track cache the
// queue of ids is resolved from.

#include "features/player/application/player_controller.h"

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

// ---- the queue's tracks -----------------------------------------------------------------------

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

QCoro::Task<void> PlayerController::hydrateQueueRange(int index) {
    auto self = shared_from_this();
    const QStringList ids = _state.effectiveQueueTrackIds();
    if (index < 0 || index >= ids.size()) co_return;
    try {
        auto loading = _resolver->loadAround(ids, index, 8);
        co_await std::move(loading);
        if (_disposed) co_return;
        const QStringList now = _state.effectiveQueueTrackIds();
        if (now.size() != ids.size() || now.value(index) != ids[index]) co_return;
        _publish(_state.copyWith({.queue = _tracks.resolve(ids), .queueTrackCache = _tracks.snapshot()}));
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
    _tracks.remember(remember);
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
        _tracks.remember({track});
    } else if (!queue && !ids.isEmpty() && _state.currentTrack) {
        index = std::min(_resolvedCurrentIndex() + 1, int(ids.size()));
        ids.insert(index, track.id);
    } else {
        index = int(ids.size());
        ids.append(track.id);
    }
    const SelectOptions options{.queueTrackIds = ids, .resumePosition = resumePosition};
    auto selecting = _selectQueueTrack(true, index, true, options);
    co_await std::move(selecting);
}

QCoro::Task<void> PlayerController::playNow(Track track, std::optional<QList<Track>> queue) {
    return select(std::move(track), std::move(queue));
}

QCoro::Task<void> PlayerController::setQueue(QList<Track> tracks, int index) {
    auto self = shared_from_this();
    if (tracks.isEmpty()) {
        auto clearing = clearQueue();
        co_await std::move(clearing);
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
    auto selecting = _selectQueueTrack(true, target, true, options);
    co_await std::move(selecting);
}

QCoro::Task<void> PlayerController::setQueueTrackIds(QStringList ids, QString initialTrackId, QList<Track> tracks,
                                                     bool autoplay) {
    auto self = shared_from_this();
    _tracks.remember(tracks);
    const QStringList normalized = _normalizedTrackIds(ids);
    const int index = int(normalized.indexOf(initialTrackId));
    if (index < 0) throw PlayerArgumentError(QStringLiteral("initialTrackId"), QStringLiteral("Not in the queue."));
    const SelectOptions options{.queueTrackIds = normalized};
    auto selecting = _selectQueueTrack(autoplay, index, true, options);
    co_await std::move(selecting);
}

QCoro::Task<void> PlayerController::selectQueueIndex(int index) {
    auto self = shared_from_this();
    const QStringList ids = _state.effectiveQueueTrackIds();
    _checkQueueIndex(index, int(ids.size()));
    const SelectOptions options{.queueTrackIds = ids};
    auto selecting = _selectQueueTrack(true, index, true, options);
    co_await std::move(selecting);
}

// ---- the selection chain -------------------------------------------------------------------

// Not a coroutine: `options` is copied into the queued job before it returns.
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
        auto selecting = _selection(autoplay, index, resetShuffle, o);
        co_await std::move(selecting);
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

// One selection: resolve the track, then either show it again (the same
// track already loaded or playing) or open it.
QCoro::Task<void> PlayerController::_selection(bool autoplay, int index, bool resetShuffle, SelectOptions o) {
    auto self = shared_from_this();
    if (_disposed) co_return;
    _pauseRequestedWhileLoading = false;
    _cancelPendingSeeks();
    if (o.queue) _tracks.remember(*o.queue);

    const QStringList ids = _selectionIds(o);
    _checkQueueIndex(index, int(ids.size()));
    const QString id = ids[index];
    debugLine(QStringLiteral("resolve current index=%1 trackId=%2 queueLength=%3").arg(index).arg(id).arg(ids.size()));

    auto resolving = _resolveSelectedTrack(id, index, int(ids.size()));
    const std::optional<Track> resolved = co_await std::move(resolving);
    if (!resolved) co_return;
    auto prefetch = _resolver->prefetchAround(ids, index, 2);
    co_await std::move(prefetch);
    if (_disposed) co_return;

    Selection selection{.track = *resolved,
                        .queue = _tracks.resolve(ids),
                        .ids = ids,
                        .index = index,
                        .autoplay = autoplay,
                        .resetShuffle = resetShuffle,
                        .forceReload = o.forceReload,
                        .resume = _usableResumePosition(*resolved, o.resumePosition)};
    if (_isReselection(selection.track, o.forceReload)) {
        auto reselect = _reselectCurrentTrack(std::move(selection));
        co_await std::move(reselect);
        co_return;
    }
    auto opening = _openNewSelection(std::move(selection));
    co_await std::move(opening);
}

// The normalised ids of the queue the selection gives (its ids, else its tracks').
QStringList PlayerController::_selectionIds(const SelectOptions &options) {
    if (options.queueTrackIds) return _normalizedTrackIds(*options.queueTrackIds);
    QStringList ids;
    if (options.queue) {
        for (const Track &t : *options.queue) ids << t.id;
        ids = _normalizedTrackIds(ids);
    }
    return ids;
}

// The track's metadata; none when it cannot be resolved (the error is shown).
QCoro::Task<std::optional<Track>> PlayerController::_resolveSelectedTrack(QString id, int index, int length) {
    auto self = shared_from_this();
    std::optional<Track> resolved;
    std::exception_ptr failure;
    try {
        auto resolving = _resolver->resolve(id);
        resolved = co_await std::move(resolving);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        debugLine(QStringLiteral("selectQueueTrack resolve failed trackId=%1 index=%2 queueLength=%3 errorType=%4 "
                                 "message=%5")
                      .arg(id)
                      .arg(index)
                      .arg(length)
                      .arg(errorTypeName(failure), errorText(failure)));
        _setError(errorText(failure), errorTypeName(failure));
        co_return std::nullopt;
    }
    co_return resolved;
}

// A resume point in the last 3 seconds of the track is dropped: the track
// starts from its beginning instead of ending at once.
std::optional<Duration> PlayerController::_usableResumePosition(const Track &track,
                                                                std::optional<Duration> resume) const {
    if (!resume) return std::nullopt;
    const Duration duration = _trackDuration(track);
    if (duration > 0ms && *resume >= duration - 3s) {
        DiagLog::diagnostic(kModule, QStringLiteral("resume_position_at_end_discarded"),
                            {{QStringLiteral("track_id"), track.id},
                             {QStringLiteral("resume_ms"), ms(*resume)},
                             {QStringLiteral("duration_ms"), ms(duration)}});
        return std::nullopt;
    }
    return resume;
}

// The track is the current one and still loaded: it is not opened again.
bool PlayerController::_isReselection(const Track &track, bool forceReload) const {
    const auto status = _state.status;
    return !forceReload && _state.currentTrack && _state.currentTrack->id == track.id &&
           (status == PlaybackStatus::loading || status == PlaybackStatus::playing ||
            status == PlaybackStatus::paused || status == PlaybackStatus::completed);
}

// The current track selected again: the queue around it is published, a
// resume point is seeked to, and the queue is saved.
QCoro::Task<void> PlayerController::_reselectCurrentTrack(Selection s) {
    auto self = shared_from_this();
    ++_queueGeneration;
    if (s.resetShuffle) _order.reset(s.index, int(s.ids.size()));
    _publish(_state.copyWith({.currentTrack = s.track,
                              .queue = s.queue,
                              .queueTrackIds = s.ids,
                              .queueTrackCache = _tracks.snapshot(),
                              .currentIndex = s.index}));
    if (s.resume && !_state.isTranscoding) {
        const Duration target = std::max(*s.resume, 0ms);
        _progressPersistenceSuppressed = true;
        std::exception_ptr seekFailure;
        try {
            const BackendOperation operation = [self, target]() { return self->_backend->seek(target); };
            auto seeking = _runBackendOperation(operation);
            co_await std::move(seeking);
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
    auto saving = _persistQueue(s.ids);
    co_await std::move(saving);
}

// A new open: a new generation, the loading state of the new track, the
// queue saved meanwhile. A failure of the open is shown unless a newer
// operation took over.
QCoro::Task<void> PlayerController::_openNewSelection(Selection s) {
    auto self = shared_from_this();
    const quint64 generation = _sequencer.advance();
    _disarmAdvanceWatchdog();
    _lastCompletionKey.reset();
    const bool differentTrack = _state.currentTrack && _state.currentTrack->id != s.track.id;
    if (differentTrack) _tracker()->onPlaybackStopped();
    ++_queueGeneration;
    if (s.resetShuffle) _order.reset(s.index, int(s.ids.size()));
    if (differentTrack) _suppressBackendPauseFor(1200ms, QStringLiteral("select:") + s.track.id);

    PlaybackState fresh;
    fresh.currentTrack = s.track;
    fresh.queue = s.queue;
    fresh.queueTrackIds = s.ids;
    fresh.queueTrackCache = _tracks.snapshot();
    fresh.currentIndex = s.index;
    fresh.playbackMode = _state.playbackMode;
    fresh.status = PlaybackStatus::loading;
    fresh.duration = _trackDuration(s.track);
    fresh.audioFormat = trackAudioFormat(s.track);
    fresh.sampleRateHz = positiveSampleRate(s.track);
    _publish(std::move(fresh));

    QCoro::Task<void> queueSave = _persistQueue(s.ids);
    if (s.resume) _progressPersistenceSuppressed = true;

    std::exception_ptr openFailure;
    try {
        auto opening = _openSelectedTrack({.track = s.track,
                                           .generation = generation,
                                           .autoplay = s.autoplay,
                                           .resume = s.resume,
                                           .differentTrack = differentTrack,
                                           .resumeOnServer = s.forceReload});
        co_await std::move(opening);
    } catch (...) {
        openFailure = std::current_exception();
    }
    if (openFailure && !_disposed && _openGeneration() == generation) _setOperationError(generation, openFailure);

    if (s.resume) _progressPersistenceSuppressed = false;
    co_await std::move(queueSave);
}

// ---- opening a track ---------------------------------------------------------------------

// Chooses the source, opens it (failing over to another endpoint once),
// settles the engine's position and play state, then starts what follows a
// start. Every step gives up once the generation is stale.
QCoro::Task<void> PlayerController::_openSelectedTrack(OpenRequest request) {
    auto self = shared_from_this();
    auto choosing = _chooseSource(request);
    const std::optional<OpenedStream> chosen = co_await std::move(choosing);
    if (!chosen) co_return;
    auto opening = _openWithFailover(request, *chosen);
    const std::optional<OpenedStream> opened = co_await std::move(opening);
    if (!opened || _isStale(request.generation) || _state.status == PlaybackStatus::error) co_return;
    auto settling = _settleOpenedTrack(request, *opened);
    const std::optional<OpenedStream> started = co_await std::move(settling);
    if (!started) co_return;
    _afterTrackOpened(request, *started);
}

// A local or downloaded file, else the server's stream (after the server
// is reachable); publishes the stream's format. None when stale.
QCoro::Task<std::optional<PlayerController::OpenedStream>> PlayerController::_chooseSource(OpenRequest request) {
    auto self = shared_from_this();
    const Track &track = request.track;
    std::optional<QUrl> local;
    try {
        auto resolving = _deps.offlineSourceResolver->resolve(track.id);
        local = co_await std::move(resolving);
    } catch (...) {
        local.reset();
    }
    if (_isStale(request.generation)) co_return std::nullopt;
    if (!local && _deps.readOfflineAuthenticated()) throw OfflinePlaybackUnavailableException(track);
    // A local file that cannot be played from disk is never asked of the
    // server: its id names a path on this computer.
    if (!local && track.id.startsWith(QLatin1String("local:")))
        throw PlayerStateError(
            AppLocalizations::of().text(QStringLiteral("player.localFileMissing"), {{QStringLiteral("title"), track.title}}));
    _usingLocalSource = local.has_value();
    _streamOriginOffsetMs = 0;
    if (!local) {
        auto reaching = _deps.ensureReachableServer();
        co_await std::move(reaching);
        if (_isStale(request.generation)) co_return std::nullopt;
    }

    OpenedStream stream;
    stream.local = local.has_value();
    stream.start = request.resume && *request.resume >= 0ms ? *request.resume : 0ms;
    stream.uri = local ? *local : _buildStreamUri(track);
    QUrlQuery query(stream.uri);
    stream.transcoding = query.hasQueryItem(QStringLiteral("transcode"));
    stream.transcode = query.queryItemValue(QStringLiteral("transcode"), QUrl::FullyDecoded);
    {
        PlaybackState::Changes changes;
        changes.clearAudioMetadata = true;
        changes.audioFormat = stream.transcoding ? std::optional<QString>(stream.transcode) : trackAudioFormat(track);
        if (!stream.transcoding) changes.sampleRateHz = positiveSampleRate(track);
        changes.bitrateKbps = stream.transcoding
                                  ? transcodeTargetBitrate(stream.transcode, query.queryItemValue(QStringLiteral("bitrate"),
                                                                                                  QUrl::FullyDecoded))
                                  : authoritativeBitrate(track);
        changes.isTranscoding = stream.transcoding;
        _publish(_state.copyWith(changes));
    }
    if (!stream.transcoding && request.resume) stream.startPosition = stream.start;
    // A reload of a transcoded stream (another quality, another server)
    // continues where the listener was: the server starts the new stream there.
    if (stream.transcoding && request.resumeOnServer && stream.start > 0ms) {
        stream.uri = _buildStreamUri(track, {.startMs = ms(stream.start)});
        auto probing = _probeOrigin(stream.uri, ms(stream.start));
        const qint64 origin = co_await std::move(probing);
        if (_isStale(request.generation)) co_return std::nullopt;
        stream.serverOrigin = origin;
    }
    co_return stream;
}

// Opens the stream; a server stream that fails to open is tried once more on
// another endpoint when the failover found one. None when stale.
QCoro::Task<std::optional<PlayerController::OpenedStream>> PlayerController::_openWithFailover(OpenRequest request,
                                                                                              OpenedStream stream) {
    auto self = shared_from_this();
    stream.openedPlaying = request.autoplay && !_pauseRequestedWhileLoading;
    std::exception_ptr firstFailure;
    try {
        auto opening =
            _openForOperation(stream.openedPlaying, request.generation, stream.uri, stream.startPosition, stream.serverOrigin);
        co_await std::move(opening);
    } catch (...) {
        firstFailure = std::current_exception();
    }
    if (!firstFailure) co_return stream;
    if (stream.local) std::rethrow_exception(firstFailure);
    auto failover = _deps.failoverEndpoint();
    const bool changed = co_await std::move(failover);
    if (!changed) std::rethrow_exception(firstFailure);
    if (_isStale(request.generation)) co_return std::nullopt;
    stream.uri = stream.serverOrigin ? _buildStreamUri(request.track, {.startMs = *stream.serverOrigin})
                                     : _buildStreamUri(request.track);
    stream.openedPlaying = request.autoplay && !_pauseRequestedWhileLoading;
    auto reopening =
        _openForOperation(stream.openedPlaying, request.generation, stream.uri, stream.startPosition, stream.serverOrigin);
    co_await std::move(reopening);
    co_return stream;
}

// Seeks to the resume point, plays when a play was asked for while the
// track loaded paused, and publishes playing or paused. None when stale.
QCoro::Task<std::optional<PlayerController::OpenedStream>> PlayerController::_settleOpenedTrack(OpenRequest request,
                                                                                               OpenedStream stream) {
    auto self = shared_from_this();
    const quint64 generation = request.generation;
    if (request.resume && !stream.transcoding) {
        const Duration start = stream.start;
        auto seeking = _runIfCurrent(generation, [self, start]() { return self->_backend->seek(start); });
        co_await std::move(seeking);
        if (_isStale(generation)) co_return std::nullopt;
    }

    const bool playing = request.autoplay && !_pauseRequestedWhileLoading;
    // A play asked for while the track loaded paused: the engine was opened
    // paused, so it has to be told to play.
    if (playing && !stream.openedPlaying) {
        auto starting = _runIfCurrent(generation, [self]() { return self->_backend->play(); });
        co_await std::move(starting);
        if (_isStale(generation)) co_return std::nullopt;
    }
    if (playing && request.differentTrack)
        _suppressBackendPauseFor(600ms, QStringLiteral("opened:") + request.track.id);
    const Duration shown = stream.serverOrigin ? _clampPosition(Duration(*stream.serverOrigin), _state.duration)
                           : stream.transcoding ? 0ms
                                                : stream.start;
    _publish(_state.copyWith({.status = playing ? PlaybackStatus::playing : PlaybackStatus::paused,
                              .position = shown,
                              .clearError = true}));
    stream.playing = playing;
    stream.shown = shown;
    co_return stream;
}

// What follows a start: the remote outputs, the listening tracker, the
// first resume snapshot and an automatic download or cache.
void PlayerController::_afterTrackOpened(const OpenRequest &request, const OpenedStream &stream) {
    const Track &track = request.track;
    if (stream.playing) {
        if (_outputs.isActive()) {
            detached(_backend->setVolume(0), QStringLiteral("mute_for_remote_output"));
            _outputs.trackStarted(track);
        }
        _tracker()->onPlaybackStarted(track.id);
    } else if (_outputs.isActive()) {
        detached(_backend->setVolume(0), QStringLiteral("mute_for_remote_output"));
    }
    _pauseRequestedWhileLoading = false;
    if (!request.resume || (stream.transcoding && !stream.serverOrigin)) {
        // The snapshot saved here covers the start: the first position
        // reports of the same 5-second bucket must not save (and upload)
        // it a second time.
        _lastProgressBucket = int(_state.position.count() / 1000 / 5);
        detached(_persistResumeSnapshot(), QStringLiteral("resume_snapshot"));
    } else {
        _lastProgressBucket = int(stream.shown.count() / 1000 / 5);
    }
    if (_usingLocalSource) return;
    if (_deps.isAutoDownloadEnabled()) {
        detached(_deps.autoDownloadTrack(track), QStringLiteral("auto_download"));
    } else if (_deps.isAutoCacheEnabled()) {
        if (stream.transcoding && !_deps.isLanConnection()) {
            DiagLog::diagnostic(kModule, QStringLiteral("auto_cache_skipped_for_transcoding"),
                                {{QStringLiteral("track_id"), track.id}, {QStringLiteral("format"), stream.transcode}});
        } else {
            detached(_deps.autoCacheTrack(track), QStringLiteral("auto_cache"));
        }
    }
}

QUrl PlayerController::_buildStreamUri(const Track &track, const TrackStreamOptions &options) const {
    return buildTrackStreamUri(_deps.readServerBaseUrl(), _deps.isLanConnection(), track.extension, track.id,
                               _deps.readTranscodingSettings(), options);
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

// On the backend chain: stops the engine, sets it up for the stream and opens it.
QCoro::Task<void> PlayerController::_openNow(bool autoplay, quint64 generation, QUrl uri,
                                             std::optional<Duration> startPosition,
                                             std::optional<qint64> streamOriginMs) {
    auto self = shared_from_this();
    if (_isStale(generation)) co_return;
    auto stopping = _backend->stop();
    co_await std::move(stopping);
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

    auto seekable = _backend->setStreamSeekable(!transcoding && !cue && !strm);
    co_await std::move(seekable);
    const PlayerHttpHeaders headers = _deps.playerHttpHeaders(uri).value_or(PlayerHttpHeaders());
    auto setHeaders = _backend->setHttpHeaders(headers);
    co_await std::move(setHeaders);
    _startup.begin(generation, _currentTrackId(), !_usingLocalSource, transcoding);
    _currentSource = uri;
    _engineDuration = 0ms;
    // The stream is known to the sound server by the track's title, never
    // by its address.
    _backend->setMediaTitle(current ? current->title : QString());
    auto opening = _backend->open(uri, autoplay, startPosition);
    co_await std::move(opening);
    _openedAt = _deps.clock->now();
    _logStartupMilestone(QStringLiteral("open_returned"));
}

}  // namespace moravine
