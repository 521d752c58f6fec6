/*
 * Performs the two HTTP exchanges and turns what goes wrong in them into an empty or false result.
 * fetch uses the client it was given and sets timeouts and the status rule on the request, while
 * report relies on a client that its constructor configured with the same values. Both coroutines
 * copy the members they need before the first wait, so a request under way does not depend on the
 * API object staying alive.
 */
#include "features/sponsor/data/sponsor_apis.h"

#include "core/diagnostics/diag_log.h"
#include "core/diagnostics/error_text.h"
#include "core/network/http_client.h"
#include "features/updates/application/update_check.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace moravine {

namespace {

const QString kSponsorApisModule = QStringLiteral("sponsor");

// A 404 passes this rule and is judged by the code after the send, where fetch answers none
// without a warning. A 503 does not pass it.
bool below500(int status) { return status < 500; }

// A baseline field: absent or null gives none, text is parsed (none when
// unreadable), anything else fails the whole reply.
std::optional<QDateTime> baselineTime(const QJsonObject &object, const QString &key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    // fetch catches this, so a number in one field also discards a readable time in the other.
    if (!value.isString()) throw std::runtime_error(QStringLiteral("%1 is not text").arg(key).toStdString());
    return parseSponsorTime(value.toString());
}

}  // namespace

SponsorBaselineApi::SponsorBaselineApi(std::shared_ptr<HttpClient> client) : _client(std::move(client)) {}

QCoro::Task<std::optional<SponsorBaseline>> SponsorBaselineApi::fetch() {
    const auto client = _client;
    if (!client) co_return std::nullopt;
    try {
        auto request = HttpRequest::get(QStringLiteral("/api/v1/sponsor/baseline"));
        request.withTimeouts(sponsorRequestTimeout, sponsorRequestTimeout, sponsorRequestTimeout)
            .withStatusRule(below500)
            .withResponseType(HttpResponseType::bytes);
        auto send = client->send(std::move(request));
        const HttpResponseData reply = co_await std::move(send);
        // The empty body is tested before parsing because QJsonDocument reports an error for empty
        // input, which would turn this ordinary answer into a logged failure.
        if (reply.statusCode != 200 || reply.body.trimmed().isEmpty()) co_return std::nullopt;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(reply.body, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            throw std::runtime_error("the baseline is not a JSON object");
        SponsorBaseline baseline;
        baseline.instanceFirstSeenAt = baselineTime(document.object(), QStringLiteral("instance_first_seen_at"));
        baseline.userCreatedAt = baselineTime(document.object(), QStringLiteral("user_created_at"));
        co_return baseline;
    } catch (...) {
        DiagLog::warn(kSponsorApisModule, QStringLiteral("baseline_failed"),
                      {{QStringLiteral("error"), errorTextOf(std::current_exception())}});
    }
    co_return std::nullopt;
}

SponsorReportApi::SponsorReportApi(QUrl endpoint) : _endpoint(std::move(endpoint)) {
    HttpClientOptions options;
    options.sendTimeout = sponsorRequestTimeout;
    options.receiveTimeout = sponsorRequestTimeout;
    options.connectTimeout = sponsorRequestTimeout;
    options.validateStatus = below500;
    // A redirect is not followed with the event. A 302 is itself the reply: it passes the status
    // rule, and report answers false because it is not 200.
    options.followRedirects = false;
    _client = std::make_shared<HttpClient>(options);
}

QCoro::Task<bool> SponsorReportApi::report(QString event, QString installId) {
    const auto client = _client;
    const QUrl endpoint = _endpoint;
    try {
        // Throwing inside the try makes a refused address end like a failed send, with a warning
        // and false, before a request is built.
        if (!isSecureUpdateUrl(endpoint)) throw std::runtime_error("the statistics address is not https");
        const QJsonObject body{
            {QStringLiteral("event"), event},
            {QStringLiteral("install_id"), installId},
            {QStringLiteral("app_version"), QString::fromLatin1(runningAppVersion)},
            {QStringLiteral("platform"), updatePlatformKey(currentUpdatePlatform())},
        };
        auto request = HttpRequest::post(endpoint.toString(QUrl::FullyEncoded));
        request.withJson(body).withResponseType(HttpResponseType::bytes);
        auto send = client->send(std::move(request));
        const HttpResponseData reply = co_await std::move(send);
        // Other success codes count as not accepted too: a 204 gives false, and runSponsorPrompt
        // then leaves the reported flag unset.
        co_return reply.statusCode == 200;
    } catch (...) {
        DiagLog::warn(kSponsorApisModule, QStringLiteral("report_failed"),
                      {{QStringLiteral("event"), event}, {QStringLiteral("error"), errorTextOf(std::current_exception())}});
    }
    co_return false;
}

}  // namespace moravine
