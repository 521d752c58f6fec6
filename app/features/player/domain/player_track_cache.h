#pragma once
// PlayerTrackCache: the tracks a player knows by id, for the queue it holds
// as ids. Least recently remembered tracks fall out once it holds more than
// its limit; remembering a track again moves it to the newest end.

#include "features/player/domain/playback_state.h"

#include <QHash>
#include <QStringList>

#include <list>
#include <optional>

namespace moravine {

class PlayerTrackCache {
public:
    explicit PlayerTrackCache(int limit) : _limit(limit) {}

    // Newer records of the same id replace older ones.
    void remember(const QList<Track> &tracks);
    void clear();

    bool contains(const QString &id) const { return _index.contains(id); }
    std::optional<Track> find(const QString &id) const;
    // The known tracks of `ids`, in that order; unknown ids are left out.
    QList<Track> resolve(const QStringList &ids) const;
    // The ids of `ids` the cache does not know.
    QStringList missing(const QStringList &ids) const;
    // A copy for the published state.
    QueueTrackCache snapshot() const;
    // Oldest first.
    QStringList ids() const;
    int size() const { return int(_order.size()); }

private:
    int _limit;
    std::list<Track> _order;  // oldest first
    QHash<QString, std::list<Track>::iterator> _index;
};

}  // namespace moravine
