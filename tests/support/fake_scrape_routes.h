#pragma once
// Metadata matching routes of the fake Moravine server:
//
//   POST /api/v1/tracks/:id/scrape/search   body recorded; answers `candidates`
//                                           (or `searchStatus` when it is not 200)
//   POST /api/v1/tracks/:id/scrape/apply    body recorded; answers the track with
//                                           the candidate's title written, the
//                                           requested fields and the provider
//
//   auto scrape = registerScrapeRoutes(server);
//   scrape->candidates = QJsonArray{QJsonObject{{"id", "c1"}, {"metadata", ...}}};
//   ... search ...
//   QCOMPARE(scrape->searches.first().second, QJsonObject{{"title", "Song"}});
//
// The free search (/api/v1/scraper/query) is part of the local music routes.

#include "support/fake_moravine_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>
#include <utility>

namespace moravine::test {

class FakeScrapeBackend {
public:
    QJsonArray candidates;
    int searchStatus = 200;
    int applyStatus = 200;
    // Answered by apply: the fields it reports as written (all requested
    // ones when empty) and the title it gives the track.
    QJsonArray appliedFields;
    QString appliedTitle = QStringLiteral("Applied Title");
    // (decoded track id, body)
    QList<std::pair<QString, QJsonObject>> searches;
    QList<std::pair<QString, QJsonObject>> applies;
};

std::shared_ptr<FakeScrapeBackend> registerScrapeRoutes(FakeMoravineServer &server);

}  // namespace moravine::test
