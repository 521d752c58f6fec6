#pragma once
// Where the music player's resume point is kept.
//
// StoredPlaybackResumeRepository: this device, one preference-store value
// per field under
//   "player.resume.track_id.v1", "player.resume.position_ms.v1",
//   "player.resume.updated_at.v1", "player.resume.queue_track_ids.v1",
//   "player.resume.current_index.v1", "player.resume.duration_ms.v1"
// and, for a persistence scope s that is not blank, under
// "player.resume.v2.<s trimmed>.<base key>". The queue is a text list (the
// JSON text of an older version still reads), encoded on the store's writer
// thread.
//
// Given a position store, the save every few seconds while a track plays
// rewrites only that small file (the small fields: all but the queue). A
// save with another queue writes a whole pair to the main store (the queue
// with its fields) and the fields to the position store; both carry the
// pair's number ("player.resume.pair.v1"), and the position store keeps the
// previous pair's fields ("player.resume.previous_pair.v1"). The two files
// are written apart, so a restart may find either one a save behind: it
// reads the position store's fields only with the queue they were written
// for, else the previous pair's, else the main store's own pair, and so
// never joins a queue with fields of another one.
//
// HttpPlaybackResumeRepository: the server's copy of the user's resume point,
//   PUT /api/v1/me/playback-progress {"track_id", "position_ms",
//       "queue_track_ids", "current_index"} (queue cut to 1,000 ids around the
//       track); a 413 pauses uploads for 10 minutes;
//   GET  the same object, optionally with "updated_at";
//   DELETE.
// The scope is ignored: the server keeps one resume point per user.
//
// SyncedPlaybackResumeRepository: this device first, then the server. Saves
// always upload; the server's copy is read only while seamless roaming is on.

#include "features/player/data/queue_repository.h"
#include "features/player/domain/playback_resume_snapshot.h"

#include "core/providers/provider.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace moravine {

class HttpClient;
class PreferenceStore;

using UtcClock = std::function<QDateTime()>;

class PlaybackResumeRepository {
public:
    virtual ~PlaybackResumeRepository() = default;
    virtual QCoro::Task<std::optional<PlaybackResumeSnapshot>> load(PersistenceScopeKey scope) = 0;
    virtual QCoro::Task<void> save(PlaybackResumeSnapshot snapshot, PersistenceScopeKey scope) = 0;
    virtual QCoro::Task<void> clear(PersistenceScopeKey scope) = 0;
};

class StoredPlaybackResumeRepository : public PlaybackResumeRepository {
public:
    explicit StoredPlaybackResumeRepository(std::shared_ptr<PreferenceStore> store, UtcClock clock = {},
                                            std::shared_ptr<PreferenceStore> positionStore = {});

    QCoro::Task<std::optional<PlaybackResumeSnapshot>> load(PersistenceScopeKey scope) override;
    // All fields in one write of each store (the position store first): a
    // failed save leaves the old snapshot whole. The main store is written
    // only when the queue is another list than at the last save.
    QCoro::Task<void> save(PlaybackResumeSnapshot snapshot, PersistenceScopeKey scope) override;
    QCoro::Task<void> clear(PersistenceScopeKey scope) override;

    // The key of one field ("player.resume.track_id.v1", ...) for the scope.
    static QString keyFor(const QString &baseKey, const PersistenceScopeKey &scope);

    std::optional<PlaybackResumeSnapshot> read(const PersistenceScopeKey &scope) const;

private:
    struct SavedQueue {
        QStringList ids;
        qint64 generation = 0;
    };

    std::shared_ptr<PreferenceStore> _store;
    std::shared_ptr<PreferenceStore> _positionStore;
    UtcClock _clock;
    // Per queue key: the queue of the last save and its pair number.
    QHash<QString, SavedQueue> _savedQueues;
};

// Always owned by a shared_ptr (a save keeps it alive across its request).
class HttpPlaybackResumeRepository : public PlaybackResumeRepository,
                                     public std::enable_shared_from_this<HttpPlaybackResumeRepository> {
public:
    static const QString path;
    static constexpr std::chrono::seconds payloadRejectedCooldown{600};

    explicit HttpPlaybackResumeRepository(std::shared_ptr<HttpClient> client, UtcClock clock = {});

    QCoro::Task<std::optional<PlaybackResumeSnapshot>> load(PersistenceScopeKey scope) override;
    QCoro::Task<void> save(PlaybackResumeSnapshot snapshot, PersistenceScopeKey scope) override;
    QCoro::Task<void> clear(PersistenceScopeKey scope) override;

    // Uploads are skipped until this time after the server refused one as too
    // large (kept in memory only).
    const std::optional<QDateTime> &uploadPausedUntil() const { return _pausedUntil; }

    // The snapshot the server's answer describes, if any.
    static std::optional<PlaybackResumeSnapshot> snapshotFromJson(const QJsonValue &body);

private:
    std::shared_ptr<HttpClient> _client;
    UtcClock _clock;
    std::optional<QDateTime> _pausedUntil;
};

class SyncedPlaybackResumeRepository : public PlaybackResumeRepository {
public:
    SyncedPlaybackResumeRepository(std::shared_ptr<PlaybackResumeRepository> local,
                                   std::shared_ptr<PlaybackResumeRepository> remote,
                                   std::function<bool()> roamingEnabled, UtcClock clock = {});

    // Local, then merged with the server's copy while roaming is on; the
    // merged point is written back locally with the local queue.
    QCoro::Task<std::optional<PlaybackResumeSnapshot>> load(PersistenceScopeKey scope) override;
    // Stamps the time when missing, saves locally (failure propagates), then
    // uploads (failure swallowed).
    QCoro::Task<void> save(PlaybackResumeSnapshot snapshot, PersistenceScopeKey scope) override;
    QCoro::Task<void> clear(PersistenceScopeKey scope) override;

private:
    std::shared_ptr<PlaybackResumeRepository> _local;
    std::shared_ptr<PlaybackResumeRepository> _remote;
    std::function<bool()> _roamingEnabled;
    UtcClock _clock;
};

// The synced repository over the process's preference store, the shared HTTP
// client (watched) and the loaded preferences' effective seamless roaming
// (off while the preferences load).
extern const Provider<PlaybackResumeRepository> playbackResumeRepositoryProvider;

}  // namespace moravine
