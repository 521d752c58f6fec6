#pragma once
// Where the music player keeps its resume point (track, position, queue),
// per persistence scope. The stored and server-synced implementations come
// with resume persistence; until they are bound the provider holds none and
// the player saves no resume point.
//
// The player reads the provider at every save, load and clear, so a save
// always goes to the repository of the session that is current then.

#include "core/providers/provider.h"
#include "features/player/data/queue_repository.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

struct PlaybackResumeSnapshot {
    QString trackId;
    std::chrono::milliseconds position{0};
    QStringList queueTrackIds;
    int currentIndex = -1;
    std::optional<QDateTime> updatedAt;  // UTC
    std::optional<std::chrono::milliseconds> duration;
};

class PlaybackResumeRepository {
public:
    virtual ~PlaybackResumeRepository() = default;
    virtual QCoro::Task<std::optional<PlaybackResumeSnapshot>> load(PersistenceScopeKey scope) = 0;
    virtual QCoro::Task<void> save(PlaybackResumeSnapshot snapshot, PersistenceScopeKey scope) = 0;
    virtual QCoro::Task<void> clear(PersistenceScopeKey scope) = 0;
};

// None until resume persistence is bound.
extern const Provider<PlaybackResumeRepository> playbackResumeRepositoryProvider;

}  // namespace moravine
