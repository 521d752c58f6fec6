#pragma once
// Music download and library clean-up routes of the fake Moravine server:
//
//   GET    /api/v1/download/providers        {"providers": providers}
//   GET    /api/v1/download/search           {"tracks": hits} (query recorded)
//   GET    /api/v1/download/jobs             {"jobs": jobs}
//   POST   /api/v1/download/jobs             queues a job for the body's track
//   POST   /api/v1/download/jobs/:id/cancel  status "cancelled"
//   DELETE /api/v1/download/jobs/:id         removes the job
//   GET    /api/v1/tracks/duplicates         {"groups": duplicateGroups, ...}
//   POST   /api/v1/tracks/duplicates/hide    hides the ids it knows → {"hidden_count"}
//   GET    /api/v1/tracks/encrypted          {"tracks": encrypted, ...}
//   POST   /api/v1/tracks/encrypted/prune    prunes broken ids, skips the others
//
//   auto tools = registerPluginToolRoutes(server);
//   tools->hits = QJsonArray{QJsonObject{{"id", "h1"}, {"title", "Song"}}};

#include "support/fake_collection_routes.h"
#include "support/fake_moravine_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <memory>

namespace moravine::test {

class FakePluginToolsBackend {
public:
    QJsonArray providers;
    QJsonArray hits;
    QList<QJsonObject> jobs;
    int nextJob = 1;
    QList<QJsonObject> duplicateGroups;
    QStringList hidden;
    QList<QJsonObject> encrypted;  // "probe_verified" decides a prune
};

std::shared_ptr<FakePluginToolsBackend> registerPluginToolRoutes(FakeMoravineServer &server);

}  // namespace moravine::test
