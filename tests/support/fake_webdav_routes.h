#pragma once
// The WebDAV source endpoints of the fake Moravine server:
//
//   GET    /api/v1/admin/webdav/sources        {"items": [...]}
//   POST   /api/v1/admin/webdav/sources        a new source (id "dav-<n>")
//   PATCH  /api/v1/admin/webdav/sources/:id    the members given
//   DELETE /api/v1/admin/webdav/sources/:id
//   POST   /api/v1/admin/webdav/sources/test   {"ok", "latency", "error"}
//
// Passwords are kept but never answered: a source says only whether it has
// one. A test succeeds when the password equals `acceptedPassword` (or, with
// an id and an empty password, when that source's stored password does).
// With an auth backend, every route answers 403 to a user who is not an
// administrator. The bodies received are kept in `bodies`, in order.

#include "support/fake_auth_routes.h"
#include "support/fake_moravine_server.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

namespace moravine::test {

struct FakeWebDavSource {
    QString id;
    QString name;
    QString baseUrl;
    QString rootPath;
    QString username;
    QString password;
    bool insecureSkipVerify = false;
    bool enabled = true;
};

class FakeWebDavBackend {
public:
    QList<FakeWebDavSource> sources;
    std::shared_ptr<FakeAuthBackend> auth;
    QString acceptedPassword = QStringLiteral("open-sesame");
    int testDelayMs = 0;
    QList<QByteArray> bodies;
    int nextId = 1;

    FakeWebDavSource *source(const QString &id);
    static QJsonObject json(const FakeWebDavSource &source);
};

std::shared_ptr<FakeWebDavBackend> registerWebDavRoutes(FakeMoravineServer &server,
                                                        std::shared_ptr<FakeWebDavBackend> backend = nullptr);

}  // namespace moravine::test
