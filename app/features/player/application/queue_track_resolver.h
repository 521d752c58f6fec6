#pragma once
// QueueTrackResolver: the track records behind a queue of ids. It keeps
// them in a PlayerTrackCache and asks the library for the ones it does not
// know (or knows only thinly: without audio format, or without bitrate and
// size), one request per call, so a queue of thousands of ids needs only the
// records around the position that plays.
//
// Owned by a std::shared_ptr: its coroutines keep it alive while they wait.

#include "features/player/domain/player_track_cache.h"

#include <QStringList>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace moravine {

class QueueTrackResolver : public std::enable_shared_from_this<QueueTrackResolver> {
public:
    // The library's records of the ids, in their order; unknown ids left out.
    using LoadTracks = std::function<QCoro::Task<QList<Track>>(QStringList)>;

    // Without `load`, nothing beyond the cache is known.
    QueueTrackResolver(int cacheLimit, LoadTracks load);

    PlayerTrackCache &cache() { return _cache; }
    const PlayerTrackCache &cache() const { return _cache; }

    // The record of `id`: the cached one (refreshed from the library when it
    // is thin, the cached one when that fails), else the library's. Throws
    // the library's failure, or PlayerStateError when it does not know the id.
    QCoro::Task<Track> resolve(QString id);
    // Loads the unknown records within `radius` positions of `index` in
    // `ids`; throws the library's failure.
    QCoro::Task<void> loadAround(QStringList ids, int index, int radius);
    // The same, but a failure is logged and forgotten.
    QCoro::Task<void> prefetchAround(QStringList ids, int index, int radius);

private:
    QCoro::Task<QList<Track>> _load(QStringList ids);
    QStringList _missingAround(const QStringList &ids, int index, int radius) const;

    PlayerTrackCache _cache;
    LoadTracks _loadTracks;
};

}  // namespace moravine
