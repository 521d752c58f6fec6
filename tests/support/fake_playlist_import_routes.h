#pragma once
// The playlist import endpoints of the fake Moravine server:
//
//   GET  /api/v1/playlist-import/providers   {"plugins": providers}
//   POST /api/v1/playlist-import/fetch       the scripted `fetchReply`
//   POST /api/v1/playlist-import/parse       the scripted `parseReply`; with none,
//                                            one song per non-comment line of
//                                            the content (matched when a track of
//                                            that title is in `tracksByTitle`)
//   POST /api/v1/playlist-import/commit      adds the ids to the collection's
//                                            playlist "playlist_id", or creates
//                                            one named "name" (server id
//                                            "imp-<n>"); answers
//                                            {"playlist_id", "playlist_name"}
//
// `failNext` answers the next requests with the given statuses first. The
// bodies received are kept in `bodies`, in order.

#include "support/fake_collection_routes.h"
#include "support/fake_moravine_server.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace moravine::test {

class FakePlaylistImportBackend {
public:
    QJsonArray providers;
    bool omitPlugins = false;
    std::optional<QJsonObject> fetchReply;
    std::optional<QJsonObject> parseReply;
    QHash<QString, QString> tracksByTitle;  // title -> track id
    QList<int> failNext;
    QList<QJsonObject> bodies;
    int nextPlaylistNumber = 1;
};

std::shared_ptr<FakePlaylistImportBackend> registerPlaylistImportRoutes(
    FakeMoravineServer &server, std::shared_ptr<FakeCollectionsBackend> collections,
    std::shared_ptr<FakePlaylistImportBackend> backend = nullptr);

}  // namespace moravine::test
