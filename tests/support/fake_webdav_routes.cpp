/*
 * Keeps a list of WebDAV sources in memory and lets requests list, add, change, delete and test
 * them. Each handler is wrapped by `admin`, which records the body and checks the user before the
 * handler runs. The handlers and the test hold the same backend, so a change made by either shows
 * in the next request. No WebDAV server is contacted: a connection test only compares passwords.
 */
#include "support/fake_webdav_routes.h"

#include <QJsonArray>

namespace moravine::test {

// The pointer leads into `sources`, so use it before anything is added or removed. It is null when
// no source has the id.
FakeWebDavSource *FakeWebDavBackend::source(const QString &id) {
    for (FakeWebDavSource &source : sources)
        if (source.id == id) return &source;
    return nullptr;
}

// The list, create and change routes all build their replies here, which keeps the password itself
// out of them.
QJsonObject FakeWebDavBackend::json(const FakeWebDavSource &source) {
    return QJsonObject{{QStringLiteral("id"), source.id},
                       {QStringLiteral("name"), source.name},
                       {QStringLiteral("base_url"), source.baseUrl},
                       {QStringLiteral("root_path"), source.rootPath},
                       {QStringLiteral("username"), source.username},
                       {QStringLiteral("has_password"), !source.password.isEmpty()},
                       {QStringLiteral("insecure_skip_verify"), source.insecureSkipVerify},
                       {QStringLiteral("enabled"), source.enabled}};
}

std::shared_ptr<FakeWebDavBackend> registerWebDavRoutes(FakeMoravineServer &server,
                                                        std::shared_ptr<FakeWebDavBackend> backend) {
    // A caller can pass a backend filled beforehand; without one, the list starts empty.
    if (!backend) backend = std::make_shared<FakeWebDavBackend>();
    const auto state = backend;
    using Answer = std::function<HttpResponse(const RecordedRequest &)>;
    const auto admin = [state](Answer answer) {
        return [state, answer](const RecordedRequest &request) {
            // Recorded before the user is checked, so refused requests are in `bodies` too, and a
            // GET adds an entry like the others.
            state->bodies.append(request.body);
            // Read at each request, so `auth` may be set after registration. While it is null,
            // nobody is refused.
            if (state->auth) {
                const auto user = state->auth->userForRequest(request);
                if (!user) return HttpResponse::error(401, QStringLiteral("unauthorized"));
                if (user->role != QLatin1String("admin"))
                    return HttpResponse::error(403, QStringLiteral("Administrator access required"), QStringLiteral("forbidden"));
            }
            return answer(request);
        };
    };
    const QString base = QStringLiteral("/api/v1/admin/webdav/sources");
    server.route("GET", base, admin([state](const RecordedRequest &) {
        QJsonArray items;
        for (const FakeWebDavSource &source : state->sources) items.append(FakeWebDavBackend::json(source));
        return HttpResponse::json(QJsonObject{{QStringLiteral("items"), items}});
    }));
    server.route("POST", base + QStringLiteral("/test"), admin([state](const RecordedRequest &request) {
        const QJsonObject body = request.jsonObject();
        QString password = body.value(QStringLiteral("password")).toString();
        // An empty password falls back to the stored one. With an unknown id it stays empty and is
        // compared as it is.
        if (password.isEmpty())
            if (const FakeWebDavSource *stored = state->source(body.value(QStringLiteral("id")).toString()))
                password = stored->password;
        const bool ok = password == state->acceptedPassword;
        QJsonObject reply{{QStringLiteral("ok"), ok}, {QStringLiteral("latency"), ok ? 12 : 0}};
        // A wrong password is answered with JSON just as a right one is; the client must look at
        // ok and error to tell them apart.
        if (!ok) reply.insert(QStringLiteral("error"), QStringLiteral("401 Unauthorized"));
        HttpResponse response = HttpResponse::json(reply);
        if (state->testDelayMs > 0) response.withDelay(state->testDelayMs);
        return response;
    }));
    server.route("POST", base, admin([state](const RecordedRequest &request) {
        const QJsonObject body = request.jsonObject();
        // The values must follow the member order of FakeWebDavSource: two swapped strings would
        // still compile. The counter only goes up, so after dav-1 is deleted the next source is
        // dav-2. A source is enabled unless the body says false.
        FakeWebDavSource source{QStringLiteral("dav-%1").arg(state->nextId++),
                                body.value(QStringLiteral("name")).toString(),
                                body.value(QStringLiteral("base_url")).toString(),
                                body.value(QStringLiteral("root_path")).toString(),
                                body.value(QStringLiteral("username")).toString(),
                                body.value(QStringLiteral("password")).toString(),
                                body.value(QStringLiteral("insecure_skip_verify")).toBool(),
                                body.value(QStringLiteral("enabled")).toBool(true)};
        state->sources.append(source);
        return HttpResponse::json(FakeWebDavBackend::json(source), 201);
    }));
    server.route("PATCH", base + QStringLiteral("/:id"), admin([state](const RecordedRequest &request) {
        FakeWebDavSource *source = state->source(request.param(QStringLiteral("id")));
        if (!source) return HttpResponse::error(404, QStringLiteral("source not found"));
        const QJsonObject body = request.jsonObject();
        const auto text = [&](const char *key, QString &field) {
            // Presence decides, not content: a member left out keeps its value, while an empty
            // "password" clears the stored one and turns has_password false.
            if (body.contains(QLatin1String(key))) field = body.value(QLatin1String(key)).toString();
        };
        text("name", source->name);
        text("base_url", source->baseUrl);
        text("root_path", source->rootPath);
        text("username", source->username);
        text("password", source->password);
        if (body.contains(QLatin1String("insecure_skip_verify")))
            source->insecureSkipVerify = body.value(QLatin1String("insecure_skip_verify")).toBool();
        if (body.contains(QLatin1String("enabled"))) source->enabled = body.value(QLatin1String("enabled")).toBool();
        return HttpResponse::json(FakeWebDavBackend::json(*source));
    }));
    server.route("DELETE", base + QStringLiteral("/:id"), admin([state](const RecordedRequest &request) {
        const QString id = request.param(QStringLiteral("id"));
        for (qsizetype i = 0; i < state->sources.size(); ++i)
            if (state->sources.at(i).id == id) {
                // Returns at once, since the removal shifts the later entries down. A second
                // DELETE of the same id finds nothing and gets the 404.
                state->sources.removeAt(i);
                return HttpResponse::empty(204);
            }
        return HttpResponse::error(404, QStringLiteral("source not found"));
    }));
    return backend;
}

}  // namespace moravine::test
