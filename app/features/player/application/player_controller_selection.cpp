// PlayerController: selecting tracks (the open itself is TrackOpenSequence's),
// and the track cache the queue of ids is resolved from.

#include "features/player/application/player_controller.h"

#include "core/diagnostics/diag_log.h"
#include "core/diagnostics/redaction.h"
#include "features/player/application/listening_playback_tracker.h"
#include "features/player/application/player_controller_internal.h"
#include "features/player/domain/audio_format.h"
#include "features/player/domain/player_errors.h"

#include <QLoggingCategory>

#include <algorithm>

namespace moravine {

using namespace std::chrono_literals;
using Duration = PlayerController::Duration;
using namespace player_internal;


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
    ++_selectionsAsked;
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
    _opener.setPauseRequestedWhileLoading(false);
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
    // A finished transcoded stream cannot be seeked back to its start: a play
    // of it opens it again instead.
    const bool replayTranscoded =
        autoplay && _state.status == PlaybackStatus::completed && _state.isTranscoding;
    // While a cast session leads, the pick is loaded here without playing
    // and plays on the session's target (not waited for: a cast settles for
    // seconds, and the next pick may not wait behind it).
    const std::shared_ptr<CastSession> session = autoplay ? activeCastSession() : nullptr;
    if (session) {
        selection.autoplay = false;
        const bool whole = selection.queue.size() == ids.size();
        const QList<Track> list = whole ? selection.queue : QList<Track>{selection.track};
        const int at = whole ? index : 0;
        _commandCastSession(session, [list, at](CastSession &s) { return s.playTracks(list, at); });
    }
    if (_isReselection(selection.track, o.forceReload || replayTranscoded)) {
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
// resume point is seeked to, and the queue is saved. A play asked for
// (autoplay) plays a paused or finished track: a listener who presses play on
// a list that begins with the track standing paused (the one restored at
// sign-in, say) hears it, instead of nothing happening.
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
    // A finished transcoded track was opened again instead (see the
    // selection); one that finished during the waits above is left for the
    // queue's advance: playing it here would reopen it through the selection
    // chain this selection still holds.
    const bool playable = _state.status == PlaybackStatus::paused ||
                          (_state.status == PlaybackStatus::completed && !_state.isTranscoding);
    if (s.autoplay && !_disposed && playable) {
        auto playing = play();
        co_await std::move(playing);
    }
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
    if (differentTrack) _pauseGate.suppressFor(1200ms, QStringLiteral("select:") + s.track.id);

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
        auto opening = _opener.open({.track = s.track,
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

}  // namespace moravine
