#pragma once
// The player's side of queue and resume persistence: the ordered, de-
// duplicated queue writes, the single pending resume slot with its one
// drain, and the rules that turn player state into a resume point and a
// stored resume point back into what to select. PlayerController owns one
// QueuePersistence and one ResumePersistence; both keep their shared state
// in a block that their running jobs hold, so the controller may go while a
// write is still under way.

#include "features/player/data/playback_resume_repository.h"
#include "features/player/data/queue_repository.h"
#include "features/player/domain/playback_resume_snapshot.h"

#include "core/async/completer.h"
#include "core/async/serial_queue.h"

#include <QCoroTask>
#include <QHash>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace moravine {

class QueuePersistence {
public:
    using RepositoryReader = std::function<std::shared_ptr<QueueRepository>()>;
    using TrackLookup = std::function<std::optional<Track>(const QString &id)>;

    explicit QueuePersistence(RepositoryReader repository);

    // Saves the queue (ids, then the records of the ids the lookup knows)
    // for the scope after every earlier write; the same ids for the same
    // scope as last time write nothing. Completes when the write (or the
    // last earlier one) has ended; failures are logged and swallowed.
    QCoro::Task<void> persist(const QStringList &ids, const TrackLookup &cachedTrack, PersistenceScopeKey scope);
    // Forgets the last saved queue and clears the scope's stored queue after
    // every earlier write.
    QCoro::Task<void> clear(PersistenceScopeKey scope);
    // Completes once every write asked for so far has ended.
    QCoro::Task<void> settled();

    struct Stored {
        QStringList ids;
        QList<Track> tracks;
    };
    // The scope's stored queue; a failed read counts as empty. Without stored
    // ids the ids of the stored records are used.
    QCoro::Task<Stored> load(PersistenceScopeKey scope);

    // Whether two id lists are equal element by element (none never is).
    static bool sameTrackIds(const std::optional<QStringList> &a, const QStringList &b);

private:
    RepositoryReader _repository;
    SerialQueue _writes{QStringLiteral("queue_save")};
    std::optional<QStringList> _lastSavedIds;
    std::optional<PersistenceScopeKey> _lastSavedScope;
};

// Where a restore goes: the queue to select in, the index of the resume
// track and the position to open it at (none: from the start).
struct ResumeRestorePlan {
    QStringList ids;
    int index = -1;
    std::optional<std::chrono::milliseconds> position;
};

class ResumePersistence {
public:
    using RepositoryReader = std::function<std::shared_ptr<PlaybackResumeRepository>()>;

    explicit ResumePersistence(RepositoryReader repository);

    // Within 3 s of a known duration.
    static bool isPositionAtEndOfTrack(std::chrono::milliseconds position, std::chrono::milliseconds duration);

    // The resume point of the current track: none without a track, or at
    // its end (logged as resume_snapshot_skipped_at_eof). A queue that lacks
    // the track gets it in front; an index that does not point at the track
    // is replaced by the track's first position.
    static std::optional<PlaybackResumeSnapshot> snapshotFor(const std::optional<QString> &trackId,
                                                             std::chrono::milliseconds position,
                                                             std::chrono::milliseconds duration,
                                                             const QStringList &queueIds, int currentIndex);

    // Puts the snapshot in the pending slot (replacing any waiting one) and
    // starts the drain unless it runs; completes when the drain has ended.
    // Saves never overlap, and a save never overtakes a clear asked for
    // before it.
    QCoro::Task<void> persist(std::optional<PlaybackResumeSnapshot> snapshot, PersistenceScopeKey scope);
    // After the running drain or clear: empties the pending slot and clears
    // the scope's resume point (failures swallowed).
    QCoro::Task<void> clear(PersistenceScopeKey scope);
    // The running or last drain or clear.
    QCoro::Task<void> settled();
    // Forgets a waiting snapshot (the account is going).
    void dropPending();

    // The scope's stored point as a plan for `ids` (the player's effective
    // queue), given the duration the player shows now. None when the load
    // fails; a plan with index -1 without a stored point.
    QCoro::Task<std::optional<ResumeRestorePlan>> planRestore(QStringList ids, PersistenceScopeKey scope,
                                                               std::chrono::milliseconds currentDuration);
    // The pure part of planRestore.
    static ResumeRestorePlan planFor(const std::optional<PlaybackResumeSnapshot> &snapshot, QStringList ids,
                                     std::chrono::milliseconds currentDuration);

private:
    struct Pending {
        PlaybackResumeSnapshot snapshot;
        PersistenceScopeKey scope;
    };
    struct State {
        RepositoryReader repository;
        // The newest snapshot not yet taken by a drain.
        std::optional<Pending> pending;
        // A drain is queued or running and will still take `pending`.
        bool drainScheduled = false;
        // Raised by every clear: a running drain stops taking snapshots
        // that were put after the clear was asked for.
        int clearEpoch = 0;
        std::shared_ptr<Completer<void>> drainDone;
        // Drains and clears, one after another.
        SerialQueue jobs{QStringLiteral("resume_save")};
    };
    static QCoro::Task<void> drain(std::shared_ptr<State> state, std::shared_ptr<Completer<void>> done);
    static QCoro::Task<void> clearJob(std::shared_ptr<State> state, PersistenceScopeKey scope);

    std::shared_ptr<State> _state;
};

}  // namespace moravine
