// PlayerController: editing the queue, and saving and restoring the queue
// and the resume point.

#include "features/player/application/player_controller.h"

#include "core/diagnostics/diag_log.h"
#include "features/player/application/listening_playback_tracker.h"
#include "features/player/application/player_controller_internal.h"
#include "features/player/domain/player_errors.h"

#include <algorithm>

namespace moravine {

using namespace std::chrono_literals;
using Duration = PlayerController::Duration;
using namespace player_internal;

// ---- queue editing -----------------------------------------------------------------------

QCoro::Task<bool> PlayerController::addToQueue(Track track) {
    // Held in the coroutine's frame, so the controller stays alive through the await below even if
    // its last other owner lets go meanwhile.
    auto self = shared_from_this();
    _tracks.remember({track});
    QStringList ids = _state.effectiveQueueTrackIds();
    const int found = int(ids.indexOf(track.id));
    PlaybackState::Changes changes;
    // An id already queued keeps its place and is not added twice. If it is the current one, the
    // published current track is replaced by the version passed in: with [a, b] and current index
    // 1, adding b refreshes b and the result is false.
    if (found < 0) ids.append(track.id);
    else if (found == _state.currentIndex) changes.currentTrack = track;
    changes.queue = _tracks.resolve(ids);
    changes.queueTrackIds = ids;
    changes.queueTrackCache = _tracks.snapshot();
    // The new queue is published before the save is awaited, so code that runs during the save
    // already sees it.
    _publish(_state.copyWith(changes));
    _markQueueChanged();
    auto saving = _persistQueue(ids);
    co_await std::move(saving);
    co_return found < 0;
}

// Puts the track right after the current one, moving it there if it is already queued. The result
// is false only when the track is the current one.
QCoro::Task<bool> PlayerController::playNext(Track track) {
    auto self = shared_from_this();
    _tracks.remember({track});
    QStringList ids = _state.effectiveQueueTrackIds();
    int current = _state.currentTrack ? _resolvedCurrentIndex() : -1;
    const int found = int(ids.indexOf(track.id));
    // The current track cannot follow itself: its data is refreshed and the order stays as it was.
    if (found >= 0 && found == current) {
        _publish(_state.copyWith({.currentTrack = track, .queueTrackCache = _tracks.snapshot()}));
        _markQueueChanged();
        auto saving = _persistQueue(ids);
        co_await std::move(saving);
        co_return false;
    }
    if (found >= 0) {
        ids.removeAt(found);
        // Removing an entry ahead of the current track shifts that track down by one. With [a, b,
        // c, d] and c current (2), a is removed, current becomes 1, and a goes in at 2: [b, c, a,
        // d].
        if (found < current) --current;
    }
    // Without a current track the new entry goes to the front. The minimum keeps the insertion
    // point within the list, for instance at 0 when the list is empty.
    const int at = current >= 0 ? std::min(current + 1, int(ids.size())) : 0;
    ids.insert(at, track.id);
    // The index goes out together with the ids, because the removal above may have shifted it.
    _publish(_state.copyWith({.queue = _tracks.resolve(ids),
                              .queueTrackIds = ids,
                              .queueTrackCache = _tracks.snapshot(),
                              .currentIndex = current}));
    _markQueueChanged();
    auto saving = _persistQueue(ids);
    co_await std::move(saving);
    co_return true;
}

QCoro::Task<bool> PlayerController::moveQueueItem(int oldIndex, int newIndex) {
    auto self = shared_from_this();
    _tracks.remember(_state.queue);
    QStringList ids = _state.effectiveQueueTrackIds();
    const int length = int(ids.size());
    _checkQueueIndex(oldIndex, length);
    // newIndex may equal the length, unlike an index that must name an entry; the next step turns
    // that into the last place.
    if (newIndex < 0 || newIndex > length) throw PlayerRangeError(QStringLiteral("newIndex"), newIndex, 0, length);
    // The target is the place the entry has after the move. In a queue of 4, newIndex 4 becomes 3,
    // so moving entry 3 there changes nothing and gives false.
    const int target = std::min(newIndex, length - 1);
    if (target == oldIndex) co_return false;
    ids.move(oldIndex, target);
    // Looked up by id after the move, so the index follows the track: with [a, b, c] and a
    // current, moving 0 to 2 gives [b, c, a] and index 2.
    const int current = _state.currentTrack ? int(ids.indexOf(_state.currentTrack->id)) : -1;
    PlaybackState next = _state;
    if (current >= 0) {
        if (auto cached = _tracks.find(ids[current])) next.currentTrack = *cached;
    } else {
        // Reached without a current track, or with one whose id is not in the queue; the index
        // published with it is -1.
        next.currentTrack.reset();
    }
    next.queue = _tracks.resolve(ids);
    next.queueTrackIds = ids;
    next.queueTrackCache = _tracks.snapshot();
    next.currentIndex = current;
    _publish(std::move(next));
    _markQueueChanged();
    auto saving = _persistQueue(ids);
    co_await std::move(saving);
    co_return true;
}

QCoro::Task<void> PlayerController::clearQueue() {
    auto self = shared_from_this();
    _cancelPendingSeeks();
    _pauseGate.cancelConfirmation();
    _sequencer.advance();
    _tracker()->onPlaybackStopped();
    _publish(_freshIdleState());
    _markQueueChanged();
    // The stop and both storage clears are created before the first await, so neither clear waits
    // for the backend to finish stopping.
    auto stop = _runBackendOperation([self]() { return self->_backend->stop(); });
    auto queue = _persistence.clearQueue();
    auto resume = _persistence.clearResume();
    bool failed = false;
    // Each task has its own try block, so a failure in one does not keep the others from being
    // awaited.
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
    // Failures are not passed on to the caller; the idle state is published once more instead,
    // unless the controller was disposed meanwhile.
    if (failed && !_disposed) _publish(_freshIdleState());
}

// ---- persistence ---------------------------------------------------------------------------

bool PlayerController::_isPositionAtEndOfTrack() const {
    // A duration of zero never counts as the end. For a track of 200 s the end begins at exactly
    // 197 s, and a position past the duration counts too.
    return _state.duration > 0ms && _state.duration - _state.position <= 3s;
}

// The resume point of the current track, saved under the current scope
// (coalesced with the saves still waiting).
QCoro::Task<void> PlayerController::_persistResumeSnapshot() {
    // This is a plain function, not a coroutine: the checks run and the state is copied during the
    // call itself.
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
    // A current track missing from the queue is put first in the snapshot's copy only; the
    // published queue is not touched.
    if (index < 0) {
        ids.prepend(track.id);
        index = 0;
    }
    PlaybackResumeSnapshot snapshot;
    snapshot.trackId = track.id;
    snapshot.position = _state.position;
    snapshot.queueTrackIds = ids;
    snapshot.currentIndex = std::max(0, index);
    // A duration below 1 ms is left unset, and the restore then skips its comparison with the
    // saved duration.
    if (_state.duration >= 1ms) snapshot.duration = _state.duration;
    // Not owned by a shared pointer any more (being destroyed): nothing is saved.
    if (!weak_from_this().lock()) return done();
    return _persistence.saveResume(std::move(snapshot));
}

QCoro::Task<void> PlayerController::restoreQueue() {
    auto self = shared_from_this();
    // Both counters are read before the load so that they can be compared after it. The scope is
    // also read once, so queue and resume point are loaded for the same one.
    const quint64 generation = _queueGeneration;
    const quint64 asked = _selectionsAsked;
    const std::optional<QString> scope = _persistence.scopeKey();
    auto loading = PlaybackPersistence::loadQueue(_persistence.queueRepository(), scope);
    const PlaybackPersistence::StoredQueue stored = co_await std::move(loading);
    // A selection asked meanwhile is the listener's: nothing stored goes over it.
    if (_disposed || _queueGeneration != generation || _selectionsAsked != asked) co_return;
    // A queue that is already there wins, and the stored resume point is then not applied either.
    if (!_state.effectiveQueueTrackIds().isEmpty()) co_return;
    // An empty stored queue does not end the restore: the resume snapshot may bring its own ids.
    if (!stored.ids.isEmpty()) {
        _tracks.remember(stored.tracks);
        PlaybackState restored = _freshIdleState();
        restored.queue = _tracks.resolve(stored.ids);
        restored.queueTrackIds = stored.ids;
        restored.queueTrackCache = _tracks.snapshot();
        _publish(std::move(restored));
        _order.clear();
    }
    const QStringList restoredIds = _state.effectiveQueueTrackIds();
    // Passing on the count read at the start makes a selection asked during either load stop the
    // restore.
    auto progress = _restorePlaybackProgressForQueue(restoredIds, scope, asked);
    co_await std::move(progress);
}

QCoro::Task<void> PlayerController::restorePlaybackProgress() {
    auto self = shared_from_this();
    if (_disposed || isPlaying()) co_return;
    const QStringList ids = _state.effectiveQueueTrackIds();
    const std::optional<QString> scope = _persistence.scopeKey();
    auto progress = _restorePlaybackProgressForQueue(ids, scope, _selectionsAsked);
    co_await std::move(progress);
}

// Selects the stored resume point's track, paused, at its position when
// that is not at the track's end.
QCoro::Task<void> PlayerController::_restorePlaybackProgressForQueue(QStringList ids, std::optional<QString> scope,
                                                                    quint64 asked) {
    auto self = shared_from_this();
    auto loading = _persistence.loadResume(scope);
    const std::optional<PlaybackResumeSnapshot> snapshot = co_await std::move(loading);
    if (!snapshot) co_return;
    // The snapshot's own queue is used only when the caller has none.
    if (!snapshot->queueTrackIds.isEmpty() && ids.isEmpty()) ids = _normalizedTrackIds(snapshot->queueTrackIds);
    if (!ids.contains(snapshot->trackId)) ids.prepend(snapshot->trackId);
    const int index = int(ids.indexOf(snapshot->trackId));
    const Duration saved = snapshot->position;
    // The position must be above zero and more than 3 s before each known end. With a saved
    // duration of 200 s, 196 s is usable and 197 s is not; an unset saved duration or a zero
    // current one sets no limit.
    const bool usable = saved > 0ms && (!snapshot->duration || saved < *snapshot->duration - 3s) &&
                        (_state.duration == 0ms || _state.duration > saved + 3s);
    if (!usable)
        DiagLog::diagnostic(kModule, QStringLiteral("resume_snapshot_discarded_at_eof"),
                            {{QStringLiteral("track_id"), snapshot->trackId},
                             {QStringLiteral("position_ms"), ms(saved)}});
    // Checked again after the load, since playback or another selection may have begun while it
    // was awaited.
    if (index < 0 || _disposed || isPlaying() || _selectionsAsked != asked) co_return;
    // An unusable position does not drop the track: it is still selected, only without a resume
    // position.
    const SelectOptions options{.queueTrackIds = ids,
                                .resumePosition = usable ? std::optional<Duration>(saved) : std::nullopt};
    // The first argument is the autoplay choice, as in reloadCurrentRemoteSource; false selects
    // the track without starting it.
    auto selecting = _selectQueueTrack(false, index, true, options);
    co_await std::move(selecting);
}

}  // namespace moravine
