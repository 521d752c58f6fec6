#pragma once
// DiscoveryData: the track lists the server computes for the listener
// (GET /api/v1/discovery), and how the discovery page fills the lists the
// server left empty from the listener's own library.

#include "library/domain/track.h"

#include <QJsonValue>
#include <QList>
#include <QString>

namespace moravine {

// Each list in reply order, duplicates kept, possibly empty. The empty value
// stands in whenever there is none yet.
struct DiscoveryData {
    QList<Track> guessYouLike;
    QList<Track> dailyRecommendations;
    QList<Track> recentListeningRecommendations;
    QList<Track> recentlyAdded;
    QList<Track> moreRecommendations;

    // `body` is the map of lists or a map whose "data" is that map; anything
    // else gives five empty lists. Each list is read from the first of its
    // keys that holds a list (even an empty one) or a map with a "tracks"
    // (else "items") list. Members that are not maps, or whose track has no
    // usable id, are dropped; a member may wrap its track in "track".
    static DiscoveryData fromJson(const QJsonValue &body);
};

// The lists the discovery page shows. Lists the server left empty are filled
// from the library pool (only its first 30 tracks are used); the server's
// recently added tracks have no stand-in. Only the daily list is capped.
struct DiscoveryRecommendations {
    static constexpr int dailyLimit = 30;
    static constexpr int poolLimit = 30;

    QList<Track> madeForYou;
    QList<Track> daily;
    QList<Track> basedOnRecent;
    QList<Track> recentlyAdded;
    QList<Track> moreSongs;

    static DiscoveryRecommendations resolve(const DiscoveryData &data, const QList<Track> &libraryPool);
};

// Where the discovery page's search goes: "/tracks" for a blank text, else
// "/tracks?q=" with the trimmed text encoded as a query value.
QString discoverySearchLocation(const QString &text);

}  // namespace moravine
