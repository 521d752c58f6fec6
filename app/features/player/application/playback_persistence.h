#pragma once
// PlaybackPersistence: where a player keeps its queue and its resume point
// for the signed-in server and user (the persistence scope). Queue saves run
// one after another and an unchanged queue of the same scope is not written
// again; resume points are coalesced (only the newest one waiting is
// written) and one that belongs to a scope that is no longer current is
// dropped. Loads answer empty for a missing repository or a failed read.
//
// The repositories are reached at the moment of use (the resume repository
// through its accessor), so a save after an account switch goes to the new
// session's repository. Everything a save or load needs across a wait is
// held in a shared block, so the object may go while its saves finish.

#include "features/player/application/latest_value_writer.h"
#include "features/player/data/playback_resume_repository.h"
#include "features/player/data/queue_repository.h"
#include "features/player/domain/player_track_cache.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

class PlaybackPersistence {
public:
    using ResumeRepositoryAccessor = std::function<std::shared_ptr<PlaybackResumeRepository>()>;

    // A queue as it was stored: the ids (from the track records when only
    // those were stored) and the track records.
    struct StoredQueue {
        QStringList ids;
        QList<Track> tracks;
    };

    PlaybackPersistence(std::shared_ptr<QueueRepository> queueRepository, ResumeRepositoryAccessor resumeRepository);

    const std::optional<QString> &scopeKey() const { return _context->scope; }
    void setScopeKey(std::optional<QString> key) { _context->scope = std::move(key); }

    // ---- queue ----
    // Saves the queue's ids (empty ones left out) and the tracks `cache`
    // knows of them under the current scope, after earlier saves. The same
    // ids of the same scope as the last save only wait for the saves before.
    QCoro::Task<void> saveQueue(const QStringList &ids, const PlayerTrackCache &cache);
    QCoro::Task<void> clearQueue();
    QCoro::Task<void> drainQueueSaves() { return _queueChain.drain(); }
    static QCoro::Task<StoredQueue> loadQueue(std::shared_ptr<QueueRepository> repository,
                                              std::optional<QString> scope);
    const std::shared_ptr<QueueRepository> &queueRepository() const { return _context->queueRepository; }

    // ---- resume point ----
    // Saves `snapshot` under the current scope (coalesced, see above);
    // completes once it or a newer one is written.
    QCoro::Task<void> saveResume(PlaybackResumeSnapshot snapshot);
    // After the resume saves asked for so far: clears the stored point of
    // the scope current then.
    QCoro::Task<void> clearResume();
    void dropPendingResume() { _resume.dropPending(); }
    QCoro::Task<void> drainResumeSaves() { return _resume.drain(); }
    // The stored point of `scope`; none without a repository or on a failed read.
    QCoro::Task<std::optional<PlaybackResumeSnapshot>> loadResume(std::optional<QString> scope) const;

private:
    struct Context {
        std::shared_ptr<QueueRepository> queueRepository;
        ResumeRepositoryAccessor resumeRepository;
        std::optional<QString> scope;
    };
    struct ScopedSnapshot {
        PlaybackResumeSnapshot snapshot;
        std::optional<QString> scope;
    };

    static QCoro::Task<void> writeQueue(std::shared_ptr<QueueRepository> repository, QStringList ids,
                                        QList<Track> tracks, std::optional<QString> scope);
    static QCoro::Task<void> eraseQueue(std::shared_ptr<QueueRepository> repository, std::optional<QString> scope);
    static QCoro::Task<void> writeResume(std::shared_ptr<Context> context, ScopedSnapshot pending);
    static QCoro::Task<void> eraseResume(std::shared_ptr<Context> context);
    static QCoro::Task<std::optional<PlaybackResumeSnapshot>> readResume(
        std::shared_ptr<PlaybackResumeRepository> repository, std::optional<QString> scope);

    std::shared_ptr<Context> _context = std::make_shared<Context>();
    SerialQueue _queueChain{QStringLiteral("player.queue_save")};
    LatestValueWriter<ScopedSnapshot> _resume;
    std::optional<QStringList> _lastSavedIds;
    std::optional<std::optional<QString>> _lastSavedScope;
};

}  // namespace moravine
