/*
 * Answers scrape search and apply requests from a backend the test configures, recording each
 * request's track id and body. Both handlers read the backend's fields when a request arrives, so
 * settings may change between requests. The caller must keep the returned pointer, since the
 * handlers hold it weakly and answer 500 once it is gone.
 */
#include "support/fake_scrape_routes.h"

namespace moravine::test {

std::shared_ptr<FakeScrapeBackend> registerScrapeRoutes(FakeMoravineServer &server) {
    auto backend = std::make_shared<FakeScrapeBackend>();
    std::weak_ptr<FakeScrapeBackend> weak = backend;
    server.route("POST", QStringLiteral("/api/v1/tracks/:id/scrape/search"), [weak](const RecordedRequest &request) {
        auto b = weak.lock();
        if (!b) return HttpResponse::error(500, QStringLiteral("gone"));
        // Recorded before the status check, so refused searches are listed too.
        b->searches.append({request.param(QStringLiteral("id")), request.jsonObject()});
        if (b->searchStatus != 200) return HttpResponse::error(b->searchStatus, QStringLiteral("Not Found"));
        return HttpResponse::json(QJsonObject{{QStringLiteral("track_id"), request.param(QStringLiteral("id"))},
                                              {QStringLiteral("candidates"), b->candidates}});
    });
    server.route("POST", QStringLiteral("/api/v1/tracks/:id/scrape/apply"), [weak](const RecordedRequest &request) {
        auto b = weak.lock();
        if (!b) return HttpResponse::error(500, QStringLiteral("gone"));
        const QString id = request.param(QStringLiteral("id"));
        const QJsonObject body = request.jsonObject();
        b->applies.append({id, body});
        if (b->applyStatus != 200) return HttpResponse::error(b->applyStatus, QStringLiteral("refused"));
        // An empty appliedFields echoes the requested fields, so reporting none as written needs a
        // request that lists none.
        const QJsonArray fields = b->appliedFields.isEmpty() ? body.value(QLatin1String("fields")).toArray() : b->appliedFields;
        // The title comes from appliedTitle, not from the candidate or the request body.
        return HttpResponse::json(QJsonObject{
            {QStringLiteral("track"), QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("title"), b->appliedTitle}}},
            {QStringLiteral("applied_fields"), fields},
            {QStringLiteral("provider"), body.value(QLatin1String("provider"))},
            {QStringLiteral("applied_at"), QStringLiteral("2026-01-01T00:00:00Z")},
        });
    });
    return backend;
}

}  // namespace moravine::test
