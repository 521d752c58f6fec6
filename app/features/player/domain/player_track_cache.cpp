/*
 * Keeps the tracks in a list ordered by when they were last remembered, and a hash from id to list
 * position so that lookups need no scan. The two must change together: a hash entry left behind by
 * an erased node would point at freed memory. Lookups leave the order alone.
 */
#include "features/player/domain/player_track_cache.h"

namespace moravine {

void PlayerTrackCache::remember(const QList<Track> &tracks) {
    for (const Track &track : tracks) {
        if (auto it = _index.find(track.id); it != _index.end()) _order.erase(it.value());
        _order.push_back(track);
        _index.insert(track.id, std::prev(_order.end()));
    }
    // Trimming waits until the whole batch is in: with a limit of 2, remembering a, b, c leaves b
    // and c. The id is read before pop_front destroys the track that holds it.
    while (int(_order.size()) > _limit) {
        _index.remove(_order.front().id);
        _order.pop_front();
    }
}

void PlayerTrackCache::clear() {
    _index.clear();
    _order.clear();
}

std::optional<Track> PlayerTrackCache::find(const QString &id) const {
    auto it = _index.constFind(id);
    if (it == _index.constEnd()) return std::nullopt;
    return *it.value();
}

QList<Track> PlayerTrackCache::resolve(const QStringList &ids) const {
    QList<Track> tracks;
    for (const QString &id : ids) {
        auto it = _index.constFind(id);
        if (it != _index.constEnd()) tracks << *it.value();
    }
    return tracks;
}

QStringList PlayerTrackCache::missing(const QStringList &ids) const {
    QStringList unknown;
    for (const QString &id : ids)
        if (!_index.contains(id)) unknown << id;
    return unknown;
}

QueueTrackCache PlayerTrackCache::snapshot() const {
    QueueTrackCache copy;
    copy.reserve(qsizetype(_order.size()));
    for (const Track &track : _order) copy.insert(track.id, track);
    return copy;
}

QStringList PlayerTrackCache::ids() const {
    QStringList result;
    for (const Track &track : _order) result << track.id;
    return result;
}

}  // namespace moravine
