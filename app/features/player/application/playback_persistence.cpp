/*
 * Saves, erases and loads the play queue and the resume point, each under a scope. Queue writes
 * run on _queueChain with ids, tracks and scope fixed at the call, while resume points pass
 * through the coalescing writer and look up their repository only when written. The static
 * coroutines catch failed repository operations: saves and erases log them, loads answer empty.
 */
#include "features/player/application/playback_persistence.h"

#include "core/diagnostics/diag_log.h"
#include "features/player/application/player_controller_internal.h"

namespace moravine {

using namespace player_internal;

// The write function captures the shared context and not the object, so a running write survives
// it. This relies on _context being declared before _resume: in the other order the lambda would
// copy a pointer not yet initialised. The repositories can be filled in afterwards because the
// block is shared.
PlaybackPersistence::PlaybackPersistence(std::shared_ptr<QueueRepository> queueRepository,
                                         ResumeRepositoryAccessor resumeRepository)
    : _resume(QStringLiteral("player.resume"), [context = _context](ScopedSnapshot pending) {
          return writeResume(context, std::move(pending));
      }) {
    _context->queueRepository = std::move(queueRepository);
    // An empty accessor would throw when called; replaced by one that returns null, it needs only
    // the null checks made at each use.
    _context->resumeRepository = resumeRepository
                                     ? std::move(resumeRepository)
                                     : [] { return std::shared_ptr<PlaybackResumeRepository>(); };
}

// ---- queue -------------------------------------------------------------------------------

QCoro::Task<void> PlaybackPersistence::saveQueue(const QStringList &items, const PlayerTrackCache &cache) {
    QStringList ids;
    for (const QString &item : items)
        if (!item.trimmed().isEmpty()) ids << item;
    const std::optional<QString> scope = _context->scope;
    // The outer optional tells "nothing saved yet" from "saved under no scope", which is itself a
    // valid scope value.
    if (_lastSavedScope && *_lastSavedScope == scope && _lastSavedIds && *_lastSavedIds == ids)
        return _queueChain.drain();
    // Remembered when the save is queued, not when it finishes, so an identical call made
    // meanwhile just waits for it.
    _lastSavedIds = ids;
    _lastSavedScope = scope;
    // Resolved now, because the cache is only borrowed for this call and may have changed or gone
    // when the chain reaches the write.
    const QList<Track> tracks = cache.resolve(ids);
    auto repository = _context->queueRepository;
    return _queueChain.run<void>([repository, ids, tracks, scope]() -> QCoro::Task<void> {
        // The values are passed on as parameters, which the writeQueue() coroutine owns, so it
        // does not depend on this lambda's captures while it waits.
        return writeQueue(repository, ids, tracks, scope);
    });
}

QCoro::Task<void> PlaybackPersistence::writeQueue(std::shared_ptr<QueueRepository> repository, QStringList ids,
                                                  QList<Track> tracks, std::optional<QString> scope) {
    if (!repository) co_return;
    try {
        // Ids go first; if that fails, the track records are not written either.
        auto savingIds = repository->saveQueueTrackIds(ids, scope);
        co_await std::move(savingIds);
        auto savingTracks = repository->saveQueue(tracks, scope);
        co_await std::move(savingTracks);
    } catch (...) {
        DiagLog::warn(kModule, QStringLiteral("queue_save_failed"), {}, std::current_exception());
    }
}

QCoro::Task<void> PlaybackPersistence::clearQueue() {
    // Without this, saving the same ids again after a clear would look unchanged and be skipped,
    // leaving the stored queue empty.
    _lastSavedIds.reset();
    _lastSavedScope.reset();
    auto repository = _context->queueRepository;
    const std::optional<QString> scope = _context->scope;
    return _queueChain.run<void>([repository, scope]() -> QCoro::Task<void> { return eraseQueue(repository, scope); });
}

QCoro::Task<void> PlaybackPersistence::eraseQueue(std::shared_ptr<QueueRepository> repository,
                                                  std::optional<QString> scope) {
    if (!repository) co_return;
    try {
        auto clearing = repository->clearQueue(scope);
        co_await std::move(clearing);
    } catch (...) {
        DiagLog::warn(kModule, QStringLiteral("queue_clear_failed"), {}, std::current_exception());
    }
}

// Tracks and ids are read in separate try blocks, so losing one still returns the other. A caller
// may therefore get ids with no track records.
QCoro::Task<PlaybackPersistence::StoredQueue> PlaybackPersistence::loadQueue(
    std::shared_ptr<QueueRepository> repository, std::optional<QString> scope) {
    StoredQueue stored;
    if (repository) {
        try {
            auto loadingTracks = repository->loadQueue(scope);
            stored.tracks = co_await std::move(loadingTracks);
        } catch (...) {
            stored.tracks.clear();
        }
        try {
            auto loadingIds = repository->loadQueueTrackIds(scope);
            stored.ids = co_await std::move(loadingIds);
        } catch (...) {
            stored.ids.clear();
        }
    }
    // With no stored ids, tracks A and B give the ids A, B in the same order.
    if (stored.ids.isEmpty())
        for (const Track &t : std::as_const(stored.tracks)) stored.ids << t.id;
    co_return stored;
}

// ---- resume point ------------------------------------------------------------------------

QCoro::Task<void> PlaybackPersistence::saveResume(PlaybackResumeSnapshot snapshot) {
    // The scope is stamped on the snapshot here so that writeResume() can tell whether it changed
    // while the snapshot waited.
    return _resume.save(ScopedSnapshot{std::move(snapshot), _context->scope});
}

QCoro::Task<void> PlaybackPersistence::writeResume(std::shared_ptr<Context> context, ScopedSnapshot pending) {
    // A snapshot of a scope that is no longer current is never written:
    // the repository read now belongs to the current session.
    if (pending.scope != context->scope) {
        DiagLog::diagnostic(kModule, QStringLiteral("resume_snapshot_dropped_scope_changed"),
                            {{QStringLiteral("track_id"), pending.snapshot.trackId}});
        co_return;
    }
    // Nothing is awaited between the scope check and this lookup, so both see the same moment.
    auto repository = context->resumeRepository();
    if (!repository) co_return;
    try {
        auto saving = repository->save(pending.snapshot, pending.scope);
        co_await std::move(saving);
    } catch (...) {
        DiagLog::warn(kModule, QStringLiteral("resume_snapshot_save_failed"), {}, std::current_exception());
    }
}

QCoro::Task<void> PlaybackPersistence::clearResume() {
    // Going through the writer puts the erase after a write already running, which could otherwise
    // store the point again after it was cleared.
    return _resume.clear([context = _context]() { return eraseResume(context); });
}

QCoro::Task<void> PlaybackPersistence::eraseResume(std::shared_ptr<Context> context) {
    auto repository = context->resumeRepository();
    if (!repository) co_return;
    try {
        // The scope is read when the erase runs, not when clearResume() was called.
        auto clearing = repository->clear(context->scope);
        co_await std::move(clearing);
    } catch (...) {
        DiagLog::warn(kModule, QStringLiteral("resume_clear_failed"), {}, std::current_exception());
    }
}

QCoro::Task<std::optional<PlaybackResumeSnapshot>> PlaybackPersistence::loadResume(std::optional<QString> scope) const {
    // The accessor is called here, before the coroutine starts, so the returned task holds its
    // repository and does not need this object.
    return readResume(_context->resumeRepository(), std::move(scope));
}

QCoro::Task<std::optional<PlaybackResumeSnapshot>> PlaybackPersistence::readResume(
    std::shared_ptr<PlaybackResumeRepository> repository, std::optional<QString> scope) {
    if (!repository) co_return std::nullopt;
    try {
        auto loading = repository->load(scope);
        co_return co_await std::move(loading);
    } catch (...) {
        co_return std::nullopt;
    }
}

}  // namespace moravine
