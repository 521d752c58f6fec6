#pragma once
// The music player's queue in the key-value preference store, as track ids
// and as full track records, under keys of one persistence scope (a server
// and user):
//
//   scope none or blank   "player.queue.v1"      "player.queue.ids.v1"
//   scope s               "player.queue.v2.<s>"  "player.queue.ids.v2.<s>"
//                          (s trimmed)
//
// The ids value is a text list (the JSON text of an array of id strings in
// older versions, still read), handed to the store as it is so that the
// store's writer thread encodes it; the records value is the JSON text of
// an array of track objects whose keys and key order are fixed
// (queueTrackRecordJson), read back by Track::fromJson. The records are
// handed to the store as they are too, and made into that text on its
// writer thread (a deferred text; see preference_value.h).
//
// Reading is lenient: damaged text reads as an empty queue, and one bad
// element of a records array is skipped (and logged) without costing the
// others. Writes throw when the store cannot write.

#include "library/domain/track.h"

#include "core/providers/provider.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace moravine {

class PreferenceStore;

using PersistenceScopeKey = std::optional<QString>;

class QueueRepository {
public:
    virtual ~QueueRepository() = default;
    virtual QCoro::Task<QList<Track>> loadQueue(PersistenceScopeKey scope) = 0;
    virtual QCoro::Task<void> saveQueue(QList<Track> tracks, PersistenceScopeKey scope) = 0;
    virtual QCoro::Task<QStringList> loadQueueTrackIds(PersistenceScopeKey scope) = 0;
    virtual QCoro::Task<void> saveQueueTrackIds(QStringList ids, PersistenceScopeKey scope) = 0;
    // Removes the records value, then the ids value.
    virtual QCoro::Task<void> clearQueue(PersistenceScopeKey scope) = 0;
};

class StoredQueueRepository : public QueueRepository {
public:
    explicit StoredQueueRepository(std::shared_ptr<PreferenceStore> store);

    QCoro::Task<QList<Track>> loadQueue(PersistenceScopeKey scope) override;
    QCoro::Task<void> saveQueue(QList<Track> tracks, PersistenceScopeKey scope) override;
    QCoro::Task<QStringList> loadQueueTrackIds(PersistenceScopeKey scope) override;
    QCoro::Task<void> saveQueueTrackIds(QStringList ids, PersistenceScopeKey scope) override;
    QCoro::Task<void> clearQueue(PersistenceScopeKey scope) override;

    static QString recordsKey(const PersistenceScopeKey &scope);
    static QString idsKey(const PersistenceScopeKey &scope);

    // What the store keeps of the values (pure; the load operations use them).
    static QStringList decodeTrackIds(const QString &text);
    // The stored text list: trimmed, blanks and repeats dropped.
    static QStringList normalizeTrackIds(const QStringList &stored);
    static QList<Track> decodeTracks(const QString &text);
    // The records value's text for these tracks.
    static QString encodeTracks(const QList<Track> &tracks);

private:
    std::shared_ptr<PreferenceStore> _store;
};

// One queued track as stored: id, title, artist?, album?, genres,
// durationSeconds?, streamUrl?, artworkUrl?, fileName?, extension?, path?,
// sampleRateHz?, sizeBytes?, bitrateKbps?, cue_offset_ms?, cue_duration_ms?,
// parent_path? in that order (? = only when the track has the value).
QString queueTrackRecordJson(const Track &track);

// Over the process's preference store.
extern const Provider<QueueRepository> queueRepositoryProvider;

}  // namespace moravine
