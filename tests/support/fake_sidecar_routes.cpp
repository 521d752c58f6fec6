/*
 * Answers the sidecar administration routes from one shared state object that the test edits and
 * inspects. The caller gets the owning pointer, while the route handlers lock a weak one on each
 * request. A list request turns the stored sidecars into JSON; an action is recorded first, then
 * refused or passed to the test's callback, which may change what the next list shows.
 */
#include "support/fake_sidecar_routes.h"

#include <QJsonArray>

namespace moravine::test {

std::shared_ptr<FakeSidecarBackend> registerSidecarRoutes(FakeMoravineServer &server) {
    auto backend = std::make_shared<FakeSidecarBackend>();
    // The handlers stay in the server after this function returns, so they must not keep the state
    // alive; once the test drops its pointer they answer 500.
    std::weak_ptr<FakeSidecarBackend> weak = backend;
    const auto list = [weak](const RecordedRequest &) {
        auto b = weak.lock();
        if (!b) return HttpResponse::error(500, QStringLiteral("gone"));
        // Counted before the status check, so failed list requests count too.
        ++b->listCount;
        if (b->listStatus != 200) return HttpResponse::error(b->listStatus, QStringLiteral("unavailable"));
        QJsonArray official;
        for (const QJsonObject &sidecar : b->sidecars) official.append(sidecar);
        return HttpResponse::json(QJsonObject{{QStringLiteral("official"), official}, {QStringLiteral("platform"), QStringLiteral("linux-amd64")}});
    };
    server.route("GET", QStringLiteral("/api/v1/admin/sidecars"), list);
    server.route("POST", QStringLiteral("/api/v1/admin/sidecars/check-updates"), list);
    const auto action = [weak](const QString &name) {
        return [weak, name](const RecordedRequest &request) {
            auto b = weak.lock();
            if (!b) return HttpResponse::error(500, QStringLiteral("gone"));
            // Recorded before the refusal below, so a refused "start airplay_bridge" is listed as
            // well.
            b->actions << name + u' ' + request.param(QStringLiteral("id"));
            if (b->actionStatus >= 300) return HttpResponse::error(b->actionStatus, QStringLiteral("refused"));
            if (b->onAction) b->onAction(name, request.param(QStringLiteral("id")), request);
            return HttpResponse::empty(b->actionStatus);
        };
    };
    for (const char *name : {"download", "start", "stop", "upgrade", "upload"})
        server.route("POST", QStringLiteral("/api/v1/admin/sidecars/:id/") + QLatin1String(name), action(QLatin1String(name)));
    server.route("PUT", QStringLiteral("/api/v1/admin/sidecars/:id/port"), action(QStringLiteral("port")));
    server.route("DELETE", QStringLiteral("/api/v1/admin/sidecars/:id"), action(QStringLiteral("uninstall")));
    server.route("GET", QStringLiteral("/api/v1/admin/sidecars/:id/logs"), [weak](const RecordedRequest &) {
        auto b = weak.lock();
        if (!b) return HttpResponse::error(500, QStringLiteral("gone"));
        return HttpResponse::text(b->logs);
    });
    return backend;
}

}  // namespace moravine::test
