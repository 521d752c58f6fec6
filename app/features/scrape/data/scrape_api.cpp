/*
 * Sends the three metadata matching calls to the server and turns their JSON replies into domain
 * results. Each call builds its path and ordered body, passes both through matchingRequest for the
 * long time limits, and awaits sendApiCall on the HTTP client the object holds. The reply is read
 * inside the same try block as the request, so a network failure and an unreadable reply take one
 * route: the exception is kept, then scrapeApiFail logs it and throws it as an ApiError.
 */
#include "features/scrape/data/scrape_api.h"

#include "core/diagnostics/diag_log.h"
#include "core/json/json_text.h"
#include "core/network/api_call.h"
#include "core/network/api_error.h"
#include "core/network/http_api_provider.h"
#include "core/network/http_client.h"
#include "core/network/http_client_provider.h"
#include "core/providers/provider_container.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

namespace moravine {

namespace {

const QString kScrapeApiModule = QStringLiteral("scrape");

QString scrapeApiEncoded(const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

// Encoding the id also escapes slashes, so an id such as "a/b" becomes "a%2Fb" and stays one path
// segment instead of adding a level to the route.
QString scrapeApiTrackPath(const QString &trackId, const char *action) {
    return QStringLiteral("/api/v1/tracks/") + scrapeApiEncoded(trackId) + QStringLiteral("/scrape/") + QLatin1String(action);
}

// The body's members go out in the order they were added.
HttpRequest matchingRequest(const QString &path, const OrderedJsonObject &body) {
    auto request = HttpRequest::post(path);
    request.withBody(body.toCompactJson(), "application/json");
    // Provider lookups on the server are slow.
    request.receiveTimeout = ScrapeApi::receiveTimeout;
    request.withDeadline(ScrapeApi::receiveTimeout);
    return request;
}

// Marked noreturn because the calling coroutines end with this call: no co_return follows it, and
// running off the end of a coroutine that promises a value is undefined.
[[noreturn]] void scrapeApiFail(const QString &action, std::exception_ptr failure) {
    DiagLog::error(kScrapeApiModule, action, {}, DiagError(failure));
    throw ApiError::fromObject(failure);
}

}  // namespace

HttpScrapeApi::HttpScrapeApi(std::shared_ptr<HttpClient> client) : _client(std::move(client)) {}

QCoro::Task<ScrapeSearchResult> HttpScrapeApi::search(QString trackId, ScrapeSearchQuery query) {
    std::exception_ptr failure;
    try {
        auto call = sendApiCall(_client, matchingRequest(scrapeApiTrackPath(trackId, "search"), query.toOrderedJson()));
        const HttpResponseData reply = co_await std::move(call);
        co_return ScrapeSearchResult::fromJson(reply.json);
    } catch (...) {
        // The exception_ptr keeps the exception object alive after the handler ends, so it can be
        // logged and converted below.
        failure = std::current_exception();
    }
    scrapeApiFail(QStringLiteral("operation_failed"), failure);
}

QCoro::Task<ScrapeSearchResult> HttpScrapeApi::query(ScrapeSearchQuery query, QString, std::optional<qint64> durationMs) {
    // Only the search terms leave this computer: a local id is a file path.
    // title, artist, album, then duration_ms.
    OrderedJsonObject body = query.toOrderedJson();
    if (durationMs && *durationMs > 0) body.insert(QStringLiteral("duration_ms"), *durationMs);
    std::exception_ptr failure;
    try {
        auto call = sendApiCall(_client, matchingRequest(QStringLiteral("/api/v1/scraper/query"), body));
        const HttpResponseData reply = co_await std::move(call);
        co_return ScrapeSearchResult::fromJson(reply.json);
    } catch (...) {
        failure = std::current_exception();
    }
    scrapeApiFail(QStringLiteral("query_failed"), failure);
}

QCoro::Task<ScrapeApplyResult> HttpScrapeApi::apply(QString trackId, QString candidateId, QString provider,
                                                   QList<ScrapeField> fields) {
    QJsonArray names;
    for (ScrapeField field : fields) names.append(scrapeFieldApiName(field));
    const OrderedJsonObject body{{QStringLiteral("candidate_id"), candidateId},
                                 {QStringLiteral("provider"), provider},
                                 {QStringLiteral("fields"), names}};
    std::exception_ptr failure;
    try {
        auto call = sendApiCall(_client, matchingRequest(scrapeApiTrackPath(trackId, "apply"), body));
        const HttpResponseData reply = co_await std::move(call);
        // The requested provider, fields and track id go along because the reader falls back to
        // them for what the reply leaves out.
        co_return ScrapeApplyResult::fromJson(reply.json, provider, fields, trackId);
    } catch (...) {
        failure = std::current_exception();
    }
    scrapeApiFail(QStringLiteral("operation_failed"), failure);
}

const Provider<ScrapeApi> scrapeApiProvider(QStringLiteral("scrapeApiProvider"),
                                            madeWithHttpClient<ScrapeApi, HttpScrapeApi>(),
                                            ProviderLifetime::keepAlive);

}  // namespace moravine
