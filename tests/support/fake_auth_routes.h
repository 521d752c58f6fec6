#pragma once
// The sign-in endpoints of the fake Moravine server, backed by a small table
// of accounts and issued session tokens:
//
//   GET  /api/v1/auth/setup        {"initialized", "authenticated", "username"}
//   POST /api/v1/auth/login        {"token", "user": identity}; 401 for wrong credentials
//   POST /api/v1/auth/register     first administrator; 409 once initialised
//   GET  /api/v1/auth/me           identity of the bearer; 401 without a valid one
//   GET  /api/v1/auth/media-token  {"token": "media-<n>"}; 401 without a valid bearer
//   POST /api/v1/auth/logout       ends the bearer's session
//
//   auto auth = registerAuthRoutes(server);
//   auth->addUser({"u1", "alice", "secret"});
//   auth->addSession("stored-token", "alice");   // a token issued earlier
//
// Tests change single routes by registering the same method and path again.

#include "support/fake_moravine_server.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace moravine::test {

struct FakeAuthUser {
    QString id;
    QString username;
    QString password;
    QString role = QStringLiteral("user");
    QString status = QStringLiteral("active");
};

class FakeAuthBackend {
public:
    // Whether the first administrator exists.
    bool initialized = true;
    QList<FakeAuthUser> users;
    // Session token -> user id.
    QHash<QString, QString> sessions;
    int mediaTokensIssued = 0;

    void addUser(const FakeAuthUser &user);
    // Records `token` as a session of the user named `username`.
    void addSession(const QString &token, const QString &username);
    // A new session token for the user.
    QString issueToken(const FakeAuthUser &user);
    // The user whose session token the request carries as bearer.
    std::optional<FakeAuthUser> userForRequest(const RecordedRequest &request) const;
    std::optional<FakeAuthUser> userNamed(const QString &username) const;
    // The identity map /api/v1/auth/me answers for the user.
    static QJsonObject identityJson(const FakeAuthUser &user);

private:
    int _tokensIssued = 0;
};

// Registers the routes above on `server`, answering from `backend` (a fresh,
// initialised one without users when none is given), and returns it.
std::shared_ptr<FakeAuthBackend> registerAuthRoutes(FakeMoravineServer &server,
                                                    std::shared_ptr<FakeAuthBackend> backend = nullptr);

// The demo account of the stand-alone server.
inline constexpr const char *kDemoUsername = "demo";
inline constexpr const char *kDemoPassword = "moravine-demo";

// The sign-in routes with the demo account (an administrator).
std::shared_ptr<FakeAuthBackend> registerAuthDemoRoutes(FakeMoravineServer &server);

}  // namespace moravine::test
