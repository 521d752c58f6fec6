#pragma once
// The collections endpoints of the fake Moravine server, one collection per
// user (a single shared one without a sign-in backend), each with a revision
// that grows with every change. Every route answers the whole collection:
//
//   {"revision": n, "favorite_track_ids": [...],
//    "playlists": [{"id", "name", "track_ids", "created_at", "updated_at"}]}
//
//   GET    /api/v1/me/collections                     the collection
//   POST   /api/v1/me/collections/import              merges favourites and playlists
//                                                     (a playlist id already there is kept)
//   PUT    /api/v1/me/favorites/:track                adds (once)
//   DELETE /api/v1/me/favorites/:track                removes; 404 when not a favourite
//   POST   /api/v1/me/playlists {"id","name"}          creates under a server id "srv-<n>";
//                                                     400 without a name
//   PATCH  /api/v1/me/playlists/:id {"name"}           renames; 404 unknown, 400 without a name
//   DELETE /api/v1/me/playlists/:id                    deletes; 404 unknown
//   PUT    /api/v1/me/playlists/:id/tracks/:track      appends (once); 404 unknown playlist
//   DELETE /api/v1/me/playlists/:id/tracks/:track      removes; 404 unknown playlist or track
//
// With a sign-in backend every route needs a valid bearer token (401).
// `failNext` answers the next requests with the given statuses first (one
// status per request, in order), whatever they ask.

#include "support/fake_auth_routes.h"
#include "support/fake_moravine_server.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace moravine::test {

struct FakePlaylist {
    QString id;
    QString name;
    QStringList trackIds;
};

struct FakeCollection {
    qint64 revision = 0;
    QStringList favorites;
    QList<FakePlaylist> playlists;

    QJsonObject toJson() const;
    FakePlaylist *playlist(const QString &id);
};

class FakeCollectionsBackend {
public:
    // User id (empty without a sign-in backend) -> collection.
    QHash<QString, FakeCollection> collections;
    // Statuses answered, in order, before anything else.
    QList<int> failNext;
    // The next server playlist id number.
    int nextPlaylistNumber = 1;

    FakeCollection &of(const QString &userId = QString()) { return collections[userId]; }
};

std::shared_ptr<FakeCollectionsBackend> registerCollectionRoutes(FakeMoravineServer &server,
                                                                 std::shared_ptr<FakeAuthBackend> auth = nullptr,
                                                                 std::shared_ptr<FakeCollectionsBackend> backend = nullptr);

// The demo server's routes: one shared collection.
std::shared_ptr<FakeCollectionsBackend> registerCollectionDemoRoutes(FakeMoravineServer &server);

}  // namespace moravine::test
