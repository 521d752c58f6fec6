/*
 * Installs the discovery and report routes in two ways. registerDiscoveryRoutes() reads a shared
 * backend on each request, so a test can change bodies, statuses and the delay after registering.
 * registerDiscoveryDemoRoutes() builds the discovery lists once, when it is called, and computes
 * the report per request for the year asked for.
 */
#include "support/fake_discovery_routes.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>

namespace moravine::test {

namespace {

// Any status but 200 sends the error payload and leaves the body unused; the delay applies to both
// kinds of answer.
HttpResponse answer(const QJsonValue &body, int status, int delayMs) {
    HttpResponse response = status == 200 ? HttpResponse::json(body)
                                          : HttpResponse::error(status, QStringLiteral("Fake failure"),
                                                                QStringLiteral("fake_failure"));
    if (delayMs > 0) response.withDelay(delayMs);
    return response;
}

}  // namespace

std::shared_ptr<FakeDiscoveryBackend> registerDiscoveryRoutes(FakeMoravineServer &server) {
    // Both handlers hold a copy of this pointer, so the backend outlives a caller that drops the
    // returned one.
    auto backend = std::make_shared<FakeDiscoveryBackend>();
    server.route("GET", QStringLiteral("/api/v1/discovery"), [backend](const RecordedRequest &) {
        return answer(backend->discoveryBody, backend->discoveryStatus, backend->delayMs);
    });
    server.route("GET", QStringLiteral("/api/v1/listening/report"), [backend](const RecordedRequest &) {
        return answer(backend->reportBody, backend->reportStatus, backend->delayMs);
    });
    return backend;
}

void registerDiscoveryDemoRoutes(FakeMoravineServer &server, const std::shared_ptr<DemoLibrary> &library) {
    const auto slice = [library](int from, int count) {
        QJsonArray tracks;
        // Stops at the end of the library: with 50 tracks, slice(42, 12) gives 8 and slice(54, 10)
        // gives none.
        for (int i = from; i < from + count && i < library->trackCount(); ++i) tracks.append(library->track(i));
        return tracks;
    };
    // The ranges follow on from each other (0-11, 12-41, 42-53, 54-63, 64-79), so no index is in
    // two lists and 80 tracks fill them all.
    QJsonObject discovery{{QStringLiteral("guess_you_like"), slice(0, 12)},
                          {QStringLiteral("daily_recommendations"), slice(12, 30)},
                          {QStringLiteral("recent_listening_recommendations"), slice(42, 12)},
                          {QStringLiteral("recently_added"), slice(54, 10)},
                          {QStringLiteral("hot_tracks"), slice(64, 16)}};
    server.route("GET", QStringLiteral("/api/v1/discovery"), HttpResponse::json(discovery));
    server.route("GET", QStringLiteral("/api/v1/listening/report"), [slice](const RecordedRequest &request) {
        bool ok = false;
        int year = request.queryValue(QStringLiteral("year")).toInt(&ok);
        // A missing or non-numeric year means the current one.
        if (!ok) year = QDate::currentDate().year();
        // A steady pattern over the year: a few plays most days, more at weekends.
        QJsonArray heatmap;
        int plays = 0;
        int activeDays = 0;
        const QDate start(year, 1, 1);
        for (int i = 0; i < start.daysInYear(); ++i) {
            const QDate day = start.addDays(i);
            // The first test leaves 4 days of every 11 without plays. The others get 0 to 8 plus a
            // bonus of 1, or 6 at weekends: for i = 1, 10 passes the test and 13 % 9 is 4, so 5
            // plays on a weekday and 10 at a weekend.
            const int count = (i * 7 + 3) % 11 < 4 ? 0 : ((i * 13) % 9) + (day.dayOfWeek() >= 6 ? 6 : 1);
            if (count == 0) continue;
            plays += count;
            ++activeDays;
            heatmap.append(QJsonObject{{QStringLiteral("date"), day.toString(Qt::ISODate)},
                                       {QStringLiteral("play_count"), count}});
        }
        QJsonArray top;
        const QJsonArray tracks = slice(0, 8);
        // Play counts fall by 5 per place, from 48 to 13 for eight tracks.
        for (qsizetype i = 0; i < tracks.size(); ++i)
            top.append(QJsonObject{{QStringLiteral("track"), tracks.at(i)},
                                   {QStringLiteral("play_count"), int(48 - i * 5)}});
        // Each play counts as 214 seconds, so 10 plays make 2,140,000 ms. The song and album
        // counts are fixed and do not follow the heatmap.
        return HttpResponse::json(QJsonObject{{QStringLiteral("year"), year},
                                              {QStringLiteral("total_listened_ms"), qint64(plays) * 214'000},
                                              {QStringLiteral("play_count"), plays},
                                              {QStringLiteral("active_days"), activeDays},
                                              {QStringLiteral("song_count"), 180},
                                              {QStringLiteral("album_count"), 24},
                                              {QStringLiteral("heatmap"), heatmap},
                                              {QStringLiteral("top_tracks"), top}});
    });
}

}  // namespace moravine::test
