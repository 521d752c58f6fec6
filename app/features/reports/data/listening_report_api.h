#pragma once
// ListeningReportApi: the server's yearly listening report
// (GET /api/v1/listening/report?year=YYYY). Failures of the request or of
// reading the body reach the caller as ApiError; a year that is not four
// digits fails with ReportYearError before anything is sent. A call may
// outlive the API object: it keeps the client alive itself.

#include "core/providers/provider.h"
#include "features/reports/domain/listening_report.h"

#include <memory>

#include <qcoro/qcorotask.h>

namespace moravine {

class HttpClient;

class ListeningReportApi {
public:
    explicit ListeningReportApi(std::shared_ptr<HttpClient> client) : _client(std::move(client)) {}

    QCoro::Task<ListeningReport> fetchReport(int year) const;

private:
    std::shared_ptr<HttpClient> _client;
};

// Built on the shared HTTP client and rebuilt with it.
extern const Provider<ListeningReportApi> listeningReportApiProvider;

}  // namespace moravine
