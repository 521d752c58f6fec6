#pragma once
// Sidecar administration routes of the fake Moravine server:
//
//   GET    /api/v1/admin/sidecars                 {"official": sidecars, "platform"}
//   POST   /api/v1/admin/sidecars/check-updates   the same list
//   POST   /api/v1/admin/sidecars/:id/<action>    download, start, stop, upgrade, upload
//   DELETE /api/v1/admin/sidecars/:id
//   PUT    /api/v1/admin/sidecars/:id/port        body recorded
//   GET    /api/v1/admin/sidecars/:id/logs        `logs` as plain text
//
//   auto sidecars = registerSidecarRoutes(server);
//   sidecars->sidecars = {QJsonObject{{"id", "airplay_bridge"}, {"status", "downloading"}}};
//   sidecars->listStatus = 503;          // the list fails from now on
//
// Actions answer 204 (or `actionStatus`); `actions` lists "<action> <id>".

#include "support/fake_moravine_server.h"

#include <functional>

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace moravine::test {

class FakeSidecarBackend {
public:
    QList<QJsonObject> sidecars;
    int listStatus = 200;
    int actionStatus = 204;
    int listCount = 0;
    QStringList actions;
    QString logs;
    // Called for each accepted action ("download", ..., "port", "uninstall")
    // with the sidecar id, e.g. to change its status.
    std::function<void(const QString &action, const QString &id, const RecordedRequest &request)> onAction;
};

std::shared_ptr<FakeSidecarBackend> registerSidecarRoutes(FakeMoravineServer &server);

}  // namespace moravine::test
