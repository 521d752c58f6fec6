#pragma once
// The preference endpoints of the fake Moravine server:
//
//   GET /api/v1/me/preferences  {"payload": <stored object>, "updated_at": <ms>};
//                               404 when nothing is stored
//   PUT /api/v1/me/preferences  body {"payload": <object>} replaces the stored
//                               payload, answers {"ok": true}; 400 when the
//                               body holds no object "payload"
//
// With a sign-in backend (fake_auth_routes.h) both need a valid bearer
// token (401 otherwise) and each user has a payload of their own; without
// one there is a single shared payload.
//
//   auto prefs = registerPreferenceRoutes(server);
//   prefs->payloads.insert(QString(), QJsonObject{{"themeMode", "light"}});
//   ...
//   QCOMPARE(prefs->puts, 1);

#include "support/fake_auth_routes.h"
#include "support/fake_moravine_server.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <memory>

namespace moravine::test {

class FakePreferenceBackend {
public:
    // User id (empty without a sign-in backend) -> stored payload.
    QHash<QString, QJsonObject> payloads;
    // PUTs that stored a payload.
    int puts = 0;
};

std::shared_ptr<FakePreferenceBackend> registerPreferenceRoutes(FakeMoravineServer &server,
                                                                std::shared_ptr<FakeAuthBackend> auth = nullptr,
                                                                std::shared_ptr<FakePreferenceBackend> backend = nullptr);

// The demo server's routes: one shared payload.
void registerPreferenceDemoRoutes(FakeMoravineServer &server);

}  // namespace moravine::test
