/*
 * Fetches a yearly report over HTTP and turns the JSON reply into a ListeningReport. The public
 * method checks the year and passes the client to a free coroutine, which sends, waits and parses.
 * What is thrown there is logged and leaves as an ApiError.
 */
#include "features/reports/data/listening_report_api.h"

#include "core/diagnostics/diag_log.h"
#include "core/network/api_error.h"
#include "core/network/http_api_provider.h"
#include "core/network/http_client.h"
#include "core/network/http_client_provider.h"
#include "core/providers/provider_container.h"

namespace moravine {

namespace {

const QString kReportPath = QStringLiteral("/api/v1/listening/report");

// These two stay outside the coroutine: g++ 12 cannot keep a string
// literal's array inside a brace-initialised temporary of a coroutine frame.
HttpRequest reportRequest(int year) {
    return HttpRequest::get(kReportPath, {{QStringLiteral("year"), QString::number(year)}});
}

ApiError loggedFailure(int year, std::exception_ptr failure) {
    DiagLog::warn(QStringLiteral("reports"), QStringLiteral("fetch_report_failed"), {{"year", year}}, failure);
    return ApiError::fromObject(failure);
}

// Takes the shared pointer by value, so its own frame keeps the client alive while the request is
// pending.
QCoro::Task<ListeningReport> fetchReportImpl(std::shared_ptr<HttpClient> client, int year) {
    try {
        auto send = client->send(reportRequest(year));
        const HttpResponseData reply = co_await std::move(send);
        co_return ListeningReport::fromJson(reply.json, year);
    } catch (...) {
        throw loggedFailure(year, std::current_exception());
    }
}

}  // namespace

QCoro::Task<ListeningReport> ListeningReportApi::fetchReport(int year) const {
    // In a coroutine this throw is stored in the task and surfaces when the caller awaits it. It
    // happens outside fetchReportImpl, so 999 or 10000 is neither logged nor turned into an
    // ApiError.
    if (year < 1000 || year > 9999) throw ReportYearError();
    // Only the client is read, before the first wait.
    auto task = fetchReportImpl(_client, year);
    co_return co_await std::move(task);
}

const Provider<ListeningReportApi> listeningReportApiProvider(QStringLiteral("listeningReportApiProvider"),
                                                              madeWithHttpClient<ListeningReportApi>(),
                                                              ProviderLifetime::keepAlive);

}  // namespace moravine
