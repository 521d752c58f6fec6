#pragma once
// Where the music player keeps its queue, per persistence scope (the
// storage key of one server and user; none while signed out). The stored
// implementation comes with queue persistence; until it is bound the
// provider holds none and the player keeps its queue in memory only.

#include "core/providers/provider.h"
#include "features/tracks/domain/track.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

using PersistenceScopeKey = std::optional<QString>;

class QueueRepository {
public:
    virtual ~QueueRepository() = default;
    virtual QCoro::Task<QList<Track>> loadQueue(PersistenceScopeKey scope) = 0;
    virtual QCoro::Task<void> saveQueue(QList<Track> tracks, PersistenceScopeKey scope) = 0;
    virtual QCoro::Task<QStringList> loadQueueTrackIds(PersistenceScopeKey scope) = 0;
    virtual QCoro::Task<void> saveQueueTrackIds(QStringList ids, PersistenceScopeKey scope) = 0;
    virtual QCoro::Task<void> clearQueue(PersistenceScopeKey scope) = 0;
};

// None until queue persistence is bound.
extern const Provider<QueueRepository> queueRepositoryProvider;

}  // namespace moravine
