#include "features/player/application/playback_persistence.h"

#include "core/diagnostics/diag_log.h"

namespace moravine {

namespace {

QCoro::Task<void> done() { co_return; }

const QString kModule = QStringLiteral("player");

}  // namespace

// ---- queue -----------------------------------------------------------------------

QueuePersistence::QueuePersistence(RepositoryReader repository) : _repository(std::move(repository)) {}

bool QueuePersistence::sameTrackIds(const std::optional<QStringList> &a, const QStringList &b) {
    return a && *a == b;
}

namespace {

QCoro::Task<void> saveQueueJob(std::shared_ptr<QueueRepository> repository, QStringList ids, QList<Track> tracks,
                               PersistenceScopeKey scope) {
    try {
        auto awaited1 = repository->saveQueueTrackIds(ids, scope);
        co_await std::move(awaited1);
        auto awaited2 = repository->saveQueue(tracks, scope);
        co_await std::move(awaited2);
    } catch (const std::exception &error) {
        DiagLog::warn(kModule, QStringLiteral("queue_save_failed"), {{QStringLiteral("count"), int(ids.size())}},
                      error);
    }
}

QCoro::Task<void> clearQueueJob(std::shared_ptr<QueueRepository> repository, PersistenceScopeKey scope) {
    try {
        auto awaited3 = repository->clearQueue(scope);
        co_await std::move(awaited3);
    } catch (const std::exception &error) {
        DiagLog::warn(kModule, QStringLiteral("queue_clear_failed"), {}, error);
    }
}

}  // namespace

QCoro::Task<void> QueuePersistence::persist(const QStringList &items, const TrackLookup &cachedTrack,
                                            PersistenceScopeKey scope) {
    QStringList ids;
    for (const QString &item : items)
        if (!item.trimmed().isEmpty()) ids << item;
    if (_lastSavedScope && *_lastSavedScope == scope && sameTrackIds(_lastSavedIds, ids)) return _writes.drain();
    _lastSavedIds = ids;
    _lastSavedScope = scope;
    QList<Track> tracks;
    if (cachedTrack) {
        for (const QString &id : ids)
            if (auto track = cachedTrack(id)) tracks << *track;
    }
    auto repository = _repository();
    if (!repository) return _writes.drain();
    return _writes.run<void>([repository, ids, tracks, scope]() { return saveQueueJob(repository, ids, tracks, scope); });
}

QCoro::Task<void> QueuePersistence::clear(PersistenceScopeKey scope) {
    _lastSavedIds.reset();
    _lastSavedScope.reset();
    auto repository = _repository();
    if (!repository) return _writes.drain();
    return _writes.run<void>([repository, scope]() { return clearQueueJob(repository, scope); });
}

QCoro::Task<void> QueuePersistence::settled() { return _writes.drain(); }

QCoro::Task<QueuePersistence::Stored> QueuePersistence::load(PersistenceScopeKey scope) {
    auto repository = _repository();
    Stored stored;
    if (!repository) co_return stored;
    try {
        auto awaited4 = repository->loadQueue(scope);
        stored.tracks = co_await std::move(awaited4);
    } catch (const std::exception &error) {
        DiagLog::warn(kModule, QStringLiteral("queue_load_failed"), {}, error);
    }
    try {
        auto awaited5 = repository->loadQueueTrackIds(scope);
        stored.ids = co_await std::move(awaited5);
    } catch (const std::exception &error) {
        DiagLog::warn(kModule, QStringLiteral("queue_ids_load_failed"), {}, error);
    }
    if (stored.ids.isEmpty())
        for (const Track &track : stored.tracks) stored.ids << track.id;
    co_return stored;
}

// ---- resume ----------------------------------------------------------------------

ResumePersistence::ResumePersistence(RepositoryReader repository) : _state(std::make_shared<State>()) {
    _state->repository = std::move(repository);
}

bool ResumePersistence::isPositionAtEndOfTrack(std::chrono::milliseconds position, std::chrono::milliseconds duration) {
    return duration > std::chrono::milliseconds(0) && duration - position <= resumeEndOfTrackMargin;
}

std::optional<PlaybackResumeSnapshot> ResumePersistence::snapshotFor(const std::optional<QString> &trackId,
                                                                     std::chrono::milliseconds position,
                                                                     std::chrono::milliseconds duration,
                                                                     const QStringList &queueIds, int currentIndex) {
    if (!trackId) return std::nullopt;
    if (isPositionAtEndOfTrack(position, duration)) {
        DiagLog::diagnostic(kModule, QStringLiteral("resume_snapshot_skipped_at_eof"),
                            {{QStringLiteral("track_id"), *trackId},
                             {QStringLiteral("position_ms"), qint64(position.count())},
                             {QStringLiteral("duration_ms"), qint64(duration.count())}});
        return std::nullopt;
    }
    QStringList ids = queueIds;
    int index = currentIndex;
    if (!ids.contains(*trackId)) {
        ids.prepend(*trackId);
        index = 0;
    } else if (index < 0 || index >= ids.size() || ids.at(index) != *trackId) {
        index = int(ids.indexOf(*trackId));
    }
    PlaybackResumeSnapshot snapshot;
    snapshot.trackId = *trackId;
    snapshot.position = position;
    snapshot.queueTrackIds = ids;
    snapshot.currentIndex = std::max(index, 0);
    if (duration >= std::chrono::milliseconds(1)) snapshot.duration = duration;
    return snapshot;
}

QCoro::Task<void> ResumePersistence::persist(std::optional<PlaybackResumeSnapshot> snapshot, PersistenceScopeKey scope) {
    if (!snapshot) return done();
    auto state = _state;
    state->pending = Pending{std::move(*snapshot), std::move(scope)};
    if (state->drainScheduled && state->drainDone) return state->drainDone->future();
    state->drainScheduled = true;
    auto finished = std::make_shared<Completer<void>>();
    state->drainDone = finished;
    state->jobs.enqueue(QStringLiteral("drain"), [state, finished]() { return drain(state, finished); });
    return finished->future();
}

QCoro::Task<void> ResumePersistence::drain(std::shared_ptr<State> state, std::shared_ptr<Completer<void>> finished) {
    const int epoch = state->clearEpoch;
    while (state->pending && state->clearEpoch == epoch) {
        const Pending taken = *state->pending;
        state->pending.reset();
        auto repository = state->repository ? state->repository() : nullptr;
        if (!repository) continue;
        try {
            auto awaited6 = repository->save(taken.snapshot, taken.scope);
            co_await std::move(awaited6);
        } catch (const std::exception &error) {
            DiagLog::warn(kModule, QStringLiteral("resume_snapshot_save_failed"),
                          {{QStringLiteral("track_id"), taken.snapshot.trackId}}, error);
        }
    }
    // After a clear the slot belongs to the drain queued behind it.
    if (state->clearEpoch == epoch) state->drainScheduled = false;
    finished->complete();
}

QCoro::Task<void> ResumePersistence::clear(PersistenceScopeKey scope) {
    auto state = _state;
    state->pending.reset();
    ++state->clearEpoch;
    state->drainScheduled = false;
    return state->jobs.run<void>([state, scope]() { return clearJob(state, scope); });
}

QCoro::Task<void> ResumePersistence::clearJob(std::shared_ptr<State> state, PersistenceScopeKey scope) {
    auto repository = state->repository ? state->repository() : nullptr;
    if (!repository) co_return;
    try {
        auto awaited7 = repository->clear(scope);
        co_await std::move(awaited7);
    } catch (const std::exception &error) {
        DiagLog::warn(kModule, QStringLiteral("resume_snapshot_clear_failed"), {}, error);
    }
}

QCoro::Task<void> ResumePersistence::settled() { return _state->jobs.drain(); }

void ResumePersistence::dropPending() { _state->pending.reset(); }

ResumeRestorePlan ResumePersistence::planFor(const std::optional<PlaybackResumeSnapshot> &snapshot, QStringList ids,
                                             std::chrono::milliseconds currentDuration) {
    ResumeRestorePlan plan;
    if (!snapshot) {
        plan.ids = ids;
        return plan;
    }
    if (!snapshot->queueTrackIds.isEmpty() && ids.isEmpty()) ids = normalizeQueueTrackIds(snapshot->queueTrackIds);
    if (!ids.contains(snapshot->trackId)) ids.prepend(snapshot->trackId);
    plan.ids = ids;
    plan.index = int(ids.indexOf(snapshot->trackId));
    const auto position = snapshot->position;
    const bool beforeStoredEnd = !snapshot->duration || position < *snapshot->duration - resumeEndOfTrackMargin;
    const bool beforeCurrentEnd =
        currentDuration == std::chrono::milliseconds(0) || currentDuration - position > resumeEndOfTrackMargin;
    if (position > std::chrono::milliseconds(0) && beforeStoredEnd && beforeCurrentEnd) {
        plan.position = position;
    } else {
        DiagLog::diagnostic(kModule, QStringLiteral("resume_snapshot_discarded_at_eof"),
                            {{QStringLiteral("track_id"), snapshot->trackId},
                             {QStringLiteral("position_ms"), qint64(position.count())}});
    }
    return plan;
}

QCoro::Task<std::optional<ResumeRestorePlan>> ResumePersistence::planRestore(QStringList ids, PersistenceScopeKey scope,
                                                                              std::chrono::milliseconds currentDuration) {
    auto state = _state;
    auto repository = state->repository ? state->repository() : nullptr;
    if (!repository) co_return std::nullopt;
    std::optional<PlaybackResumeSnapshot> snapshot;
    try {
        auto awaited8 = repository->load(scope);
        snapshot = co_await std::move(awaited8);
    } catch (const std::exception &error) {
        DiagLog::warn(kModule, QStringLiteral("resume_snapshot_load_failed"), {}, error);
        co_return std::nullopt;
    }
    co_return planFor(snapshot, std::move(ids), currentDuration);
}

}  // namespace moravine
