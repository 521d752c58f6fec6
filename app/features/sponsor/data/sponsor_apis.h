#pragma once
// The support prompt's two small HTTP calls.
//
// SponsorBaselineApi asks the user's own server (through the shared client,
// with the sign-in) when the server and the account first appeared.
// SponsorReportApi sends the anonymous statistics event to the maker's web
// service with a client of its own (no base address, no sign-in headers).
// Both wait at most 6 seconds for sending and for the answer, and neither
// throws: failures are logged and answered as "nothing".

#include "features/sponsor/domain/sponsor_models.h"

#include <QCoroTask>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

namespace moravine {

class HttpClient;

inline constexpr std::chrono::milliseconds sponsorRequestTimeout{6000};

class SponsorBaselineApi {
public:
    explicit SponsorBaselineApi(std::shared_ptr<HttpClient> client = {});
    virtual ~SponsorBaselineApi() = default;

    // GET /api/v1/sponsor/baseline: the baseline on 200 with an object;
    // none for an empty 200 or another status below 500 (an older server);
    // none with a warning for any failure.
    virtual QCoro::Task<std::optional<SponsorBaseline>> fetch();

private:
    std::shared_ptr<HttpClient> _client;
};

class SponsorReportApi {
public:
    // `endpoint`: the statistics event's https address.
    explicit SponsorReportApi(QUrl endpoint);
    virtual ~SponsorReportApi() = default;

    const QUrl &endpoint() const { return _endpoint; }

    // POSTs {"event", "install_id", "app_version", "platform"}; true when the
    // service answered 200.
    virtual QCoro::Task<bool> report(QString event, QString installId);

private:
    QUrl _endpoint;
    std::shared_ptr<HttpClient> _client;
};

}  // namespace moravine
