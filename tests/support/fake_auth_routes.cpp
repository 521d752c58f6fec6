/*
 * Keeps users and login sessions in memory and answers the auth endpoints from them. Login checks
 * a password and stores a new token against the user's id; later requests turn their bearer token
 * back into a user through that same map, and logout removes the entry. The handlers and the
 * caller share one backend object, so a change made after registration shows in the next reply.
 */
#include "support/fake_auth_routes.h"

#include <QJsonArray>

namespace moravine::test {

namespace {

HttpResponse unauthorized() { return HttpResponse::error(401, QStringLiteral("unauthorized"), QStringLiteral("unauthorized")); }

}  // namespace

void FakeAuthBackend::addUser(const FakeAuthUser &user) { users << user; }

// The user has to be added first: for an unknown username no session is stored and nothing reports
// it. The map holds the id rather than the user, so later edits to the entry in `users` take
// effect for existing tokens.
void FakeAuthBackend::addSession(const QString &token, const QString &username) {
    if (const auto user = userNamed(username)) sessions.insert(token, user->id);
}

// The counter is shared by all users and rises on each pass, so a token is not reused after
// logout. For id "u1" the first try is "session-u1-1"; if that is already in `sessions`, the loop
// goes on to "session-u1-2".
QString FakeAuthBackend::issueToken(const FakeAuthUser &user) {
    QString token;
    do {
        // Sessions restored from an earlier run may hold the next numbers.
        token = QStringLiteral("session-%1-%2").arg(user.id).arg(++_tokensIssued);
    } while (sessions.contains(token));
    sessions.insert(token, user.id);
    return token;
}

std::optional<FakeAuthUser> FakeAuthBackend::userForRequest(const RecordedRequest &request) const {
    const QByteArray header = request.header("Authorization");
    if (!header.startsWith("Bearer ")) return std::nullopt;
    // 7 is the length of "Bearer ". An unknown token gives an empty id, which the loop must reject
    // or it would match a user whose own id is empty.
    const QString userId = sessions.value(QString::fromUtf8(header.mid(7)));
    for (const FakeAuthUser &user : users)
        if (!userId.isEmpty() && user.id == userId) return user;
    return std::nullopt;
}

// Trims only the name passed in and ignores case, so " Alice " finds "alice". The first match in
// list order wins.
std::optional<FakeAuthUser> FakeAuthBackend::userNamed(const QString &username) const {
    for (const FakeAuthUser &user : users)
        if (user.username.compare(username.trimmed(), Qt::CaseInsensitive) == 0) return user;
    return std::nullopt;
}

// The password is left out because this object goes to the client.
QJsonObject FakeAuthBackend::identityJson(const FakeAuthUser &user) {
    return QJsonObject{
        {QStringLiteral("id"), user.id},
        {QStringLiteral("username"), user.username},
        {QStringLiteral("role"), user.role},
        {QStringLiteral("status"), user.status},
        {QStringLiteral("libraries"),
         QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("lib-music")},
                                {QStringLiteral("name"), QStringLiteral("Music")},
                                {QStringLiteral("permission"), QStringLiteral("read")},
                                {QStringLiteral("kind"), QStringLiteral("music")}}}},
        {QStringLiteral("transcoding_available"), true},
    };
}

std::shared_ptr<FakeAuthBackend> registerAuthRoutes(FakeMoravineServer &server,
                                                    std::shared_ptr<FakeAuthBackend> backend) {
    if (!backend) backend = std::make_shared<FakeAuthBackend>();
    // Each handler captures this pointer by value, which keeps the backend alive even if the
    // caller drops the returned one.
    const auto state = backend;

    server.route("GET", QStringLiteral("/api/v1/auth/setup"), [state](const RecordedRequest &request) {
        const auto user = state->userForRequest(request);
        // A missing or bad token is no error here: the reply is still a success, with
        // "authenticated" false and no "username".
        QJsonObject reply{{QStringLiteral("initialized"), state->initialized},
                          {QStringLiteral("authenticated"), user.has_value()}};
        if (user) reply.insert(QStringLiteral("username"), user->username);
        return HttpResponse::json(reply);
    });

    server.route("POST", QStringLiteral("/api/v1/auth/login"), [state](const RecordedRequest &request) {
        const QJsonObject body = request.jsonObject();
        const auto user = state->userNamed(body.value(QLatin1String("username")).toString());
        // An unknown name and a wrong password get the same answer.
        if (!user || user->password != body.value(QLatin1String("password")).toString())
            return HttpResponse::error(401, QStringLiteral("invalid username or password"),
                                       QStringLiteral("invalid_credentials"));
        return HttpResponse::json(QJsonObject{{QStringLiteral("token"), state->issueToken(*user)},
                                              {QStringLiteral("user"), FakeAuthBackend::identityJson(*user)}});
    });

    server.route("POST", QStringLiteral("/api/v1/auth/register"), [state](const RecordedRequest &request) {
        if (state->initialized)
            return HttpResponse::error(409, QStringLiteral("server already initialized"), QStringLiteral("conflict"));
        const QJsonObject body = request.jsonObject();
        // The id follows the list size: with two users present the new one becomes "u3".
        FakeAuthUser admin{QStringLiteral("u%1").arg(state->users.size() + 1),
                           body.value(QLatin1String("username")).toString().trimmed(),
                           body.value(QLatin1String("password")).toString(), QStringLiteral("admin")};
        // Checked after trimming, so a username of spaces alone is refused; the password is taken
        // as sent.
        if (admin.username.isEmpty() || admin.password.isEmpty())
            return HttpResponse::error(400, QStringLiteral("username and password required"));
        state->addUser(admin);
        state->initialized = true;
        return HttpResponse::json(QJsonObject{{QStringLiteral("user"), FakeAuthBackend::identityJson(admin)}}, 201);
    });

    server.route("GET", QStringLiteral("/api/v1/auth/me"), [state](const RecordedRequest &request) {
        const auto user = state->userForRequest(request);
        if (!user) return unauthorized();
        return HttpResponse::json(FakeAuthBackend::identityJson(*user));
    });

    server.route("GET", QStringLiteral("/api/v1/auth/media-token"), [state](const RecordedRequest &request) {
        if (!state->userForRequest(request)) return unauthorized();
        // The number is counted but the token is not put in `sessions`, so it does not work as a
        // bearer.
        return HttpResponse::json(QJsonObject{{QStringLiteral("token"), QStringLiteral("media-%1").arg(++state->mediaTokensIssued)},
                                              {QStringLiteral("expires_in"), 300}});
    });

    server.route("POST", QStringLiteral("/api/v1/auth/logout"), [state](const RecordedRequest &request) {
        const QByteArray header = request.header("Authorization");
        // Ends just this session; the user's other tokens stay valid. An unknown or absent token
        // still gets "ok".
        if (header.startsWith("Bearer ")) state->sessions.remove(QString::fromUtf8(header.mid(7)));
        return HttpResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
    });

    return backend;
}

std::shared_ptr<FakeAuthBackend> registerAuthDemoRoutes(FakeMoravineServer &server) {
    auto backend = registerAuthRoutes(server);
    // Adding the user after the routes works because the handlers read the same backend on each
    // request.
    backend->addUser({QStringLiteral("demo-admin"), QLatin1String(kDemoUsername), QLatin1String(kDemoPassword),
                      QStringLiteral("admin")});
    return backend;
}

}  // namespace moravine::test
