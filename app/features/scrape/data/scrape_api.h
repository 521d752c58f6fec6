#pragma once
// The server's metadata matching service:
//
//   search  POST /api/v1/tracks/<id>/scrape/search   candidates for a server track
//   query   POST /api/v1/scraper/query               a free search by terms (and
//                                                    duration), for files on this
//                                                    computer
//   apply   POST /api/v1/tracks/<id>/scrape/apply    writes chosen fields of a
//                                                    candidate to a server track
//
// Each allows 120 s for the reply. Every failure (of the request or of
// reading the reply) is logged and thrown as ApiError; a server without the
// service answers 404 or 405, which the ApiError keeps.

#include "core/providers/provider.h"
#include "features/scrape/domain/scrape_models.h"

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

class HttpClient;

class ScrapeApi {
public:
    static constexpr std::chrono::milliseconds receiveTimeout{120'000};

    virtual ~ScrapeApi() = default;
    virtual QCoro::Task<ScrapeSearchResult> search(QString trackId, ScrapeSearchQuery query) = 0;
    // The track id is not sent: a local id names a file on this computer.
    // `durationMs` goes along when it is above 0.
    virtual QCoro::Task<ScrapeSearchResult> query(ScrapeSearchQuery query, QString trackId,
                                                  std::optional<qint64> durationMs = std::nullopt) = 0;
    virtual QCoro::Task<ScrapeApplyResult> apply(QString trackId, QString candidateId, QString provider,
                                                 QList<ScrapeField> fields) = 0;
};

class HttpScrapeApi : public ScrapeApi {
public:
    explicit HttpScrapeApi(std::shared_ptr<HttpClient> client);
    QCoro::Task<ScrapeSearchResult> search(QString trackId, ScrapeSearchQuery query) override;
    QCoro::Task<ScrapeSearchResult> query(ScrapeSearchQuery query, QString trackId,
                                          std::optional<qint64> durationMs = std::nullopt) override;
    QCoro::Task<ScrapeApplyResult> apply(QString trackId, QString candidateId, QString provider,
                                         QList<ScrapeField> fields) override;

private:
    std::shared_ptr<HttpClient> _client;
};

// Rebuilt with the shared HTTP client.
extern const Provider<ScrapeApi> scrapeApiProvider;

}  // namespace moravine
