/*
 * Sends the requests for the server's WebDAV sources and reads the replies into sources and test
 * results. Listing, creating, updating and testing each build a request and give it, with a reader
 * function, to webdavApiCall, which sends it, runs the reader and rethrows any exception as
 * ApiError. Removing has no reply to read and does the same conversion itself. The readers accept
 * missing members and use defaults for them, but throw WebDavFormatError for an "items" that is
 * not a list or a "latency" that is not a usable number.
 */
#include "features/management/data/webdav_api.h"

#include "core/json/json_reader.h"
#include "core/json/json_text.h"
#include "core/network/api_error.h"
#include "core/network/http_api_provider.h"
#include "core/network/http_client.h"
#include "core/network/http_client_provider.h"
#include "core/network/http_request.h"
#include "core/providers/provider_container.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

#include <cmath>

namespace moravine {

namespace {

const QString kSources = QStringLiteral("/api/v1/admin/webdav/sources");

// Makes a body of another type an empty object, so the readers find every member missing and need
// no check of their own.
QJsonObject asMap(const QJsonValue &body) { return body.isObject() ? body.toObject() : QJsonObject{}; }

// Stores a missing text as an empty string; after this the two cannot be told apart.
QString webdavApiTextForm(const QJsonObject &json, std::string_view key) {
    return json::readTextForm(json, {key}).value_or(QString());
}

// The comparison includes the JSON type: the text "true", the number 1 and a missing member all
// count as false.
bool literalTrue(const QJsonObject &json, const char *key) {
    return json.value(QLatin1StringView(key)) == QJsonValue(true);
}

// Passes exceptions on unchanged; the conversion to ApiError happens in the catch blocks of its
// callers, webdavApiCall and remove.
QCoro::Task<HttpResponseData> sendConverted(std::shared_ptr<HttpClient> client, HttpRequest request) {
    auto call = client->send(std::move(request));
    co_return co_await std::move(call);
}

// T cannot be deduced from the arguments, so callers name it. The reader is taken by value because
// it must live in the coroutine until the reply arrives, and it runs inside the try so that its
// format errors are converted too.
template <typename T, typename Read>
QCoro::Task<T> webdavApiCall(std::shared_ptr<HttpClient> client, HttpRequest request, Read read) {
    try {
        auto send = sendConverted(client, std::move(request));
        const HttpResponseData reply = co_await std::move(send);
        co_return read(reply.json);
    } catch (...) {
        throw ApiError::fromObject(std::current_exception());
    }
}

HttpRequest withBody(HttpRequest request, const OrderedJsonObject &body) {
    request.withBody(body.toCompactJson(), "application/json");
    return request;
}

}  // namespace

WebDavSource WebDavSource::fromJson(const QJsonValue &body) {
    const QJsonObject json = asMap(body);
    WebDavSource source;
    source.id = webdavApiTextForm(json, "id");
    source.name = webdavApiTextForm(json, "name");
    source.baseUrl = webdavApiTextForm(json, "base_url");
    source.rootPath = webdavApiTextForm(json, "root_path");
    source.username = webdavApiTextForm(json, "username");
    source.hasPassword = literalTrue(json, "has_password");
    source.insecureSkipVerify = literalTrue(json, "insecure_skip_verify");
    source.enabled = literalTrue(json, "enabled");
    return source;
}

WebDavTestResult WebDavTestResult::fromJson(const QJsonValue &body) {
    const QJsonObject json = asMap(body);
    WebDavTestResult result;
    result.ok = literalTrue(json, "ok");
    const QJsonValue latency = json.value(QLatin1StringView("latency"));
    // Without a latency the default of 0 stays, so 0 can also mean that the server gave none.
    if (!latency.isUndefined() && !latency.isNull()) {
        // The range is checked before the conversion, because converting a double that does not
        // fit an int is undefined. The limit of 2.0e9 lies just below the largest 32-bit int,
        // 2147483647.
        if (!latency.isDouble() || !std::isfinite(latency.toDouble()) || std::abs(latency.toDouble()) > 2.0e9)
            throw WebDavFormatError(QStringLiteral("WebDAV test \"latency\" is not a number"));
        // The fraction is cut off, not rounded: 12.9 becomes 12.
        result.latencyMs = int(latency.toDouble());
    }
    result.error = webdavApiTextForm(json, "error");
    return result;
}

// Encoding keeps the id one path segment: "a/b" becomes "a%2Fb".
QString WebDavApi::sourcePath(const QString &id) {
    return kSources + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(id));
}

QCoro::Task<QList<WebDavSource>> WebDavApi::list() {
    return webdavApiCall<QList<WebDavSource>>(_client, HttpRequest::get(kSources), [](const QJsonValue &body) {
        const QJsonValue items = asMap(body).value(QLatin1StringView("items"));
        QList<WebDavSource> sources;
        // Also reached when the body is not an object, since asMap then yields no "items": the
        // result is an empty list, not an error.
        if (items.isUndefined() || items.isNull()) return sources;
        if (!items.isArray()) throw WebDavFormatError(QStringLiteral("WebDAV \"items\" is not a list"));
        // Entries that are not objects are skipped here, because fromJson would turn each into a
        // source with an empty id.
        for (const QJsonValue &item : items.toArray())
            if (item.isObject()) sources.append(WebDavSource::fromJson(item));
        return sources;
    });
}

QCoro::Task<WebDavSource> WebDavApi::create(QString name, WebDavConnection connection) {
    const OrderedJsonObject body{{QStringLiteral("name"), name},
                                 {QStringLiteral("base_url"), connection.baseUrl},
                                 {QStringLiteral("root_path"), connection.rootPath},
                                 {QStringLiteral("username"), connection.username},
                                 {QStringLiteral("password"), connection.password},
                                 {QStringLiteral("insecure_skip_verify"), connection.insecureSkipVerify},
                                 {QStringLiteral("enabled"), true}};
    // The body becomes text inside withBody, before this method returns, so the waiting call holds
    // no reference to the local object.
    return webdavApiCall<WebDavSource>(_client, withBody(HttpRequest::post(kSources), body), &WebDavSource::fromJson);
}

// A field that is not given leaves no member in the body: changing only enabled to false sends
// {"enabled":false}. If nothing is given, the request is still sent.
QCoro::Task<WebDavSource> WebDavApi::update(QString id, WebDavSourceChanges changes) {
    OrderedJsonObject body;
    if (changes.name) body.insert(QStringLiteral("name"), *changes.name);
    if (changes.baseUrl) body.insert(QStringLiteral("base_url"), *changes.baseUrl);
    if (changes.rootPath) body.insert(QStringLiteral("root_path"), *changes.rootPath);
    if (changes.username) body.insert(QStringLiteral("username"), *changes.username);
    // Only the password is left out when empty; an empty name or username that is given is sent as
    // it is.
    if (changes.password && !changes.password->isEmpty()) body.insert(QStringLiteral("password"), *changes.password);
    if (changes.insecureSkipVerify) body.insert(QStringLiteral("insecure_skip_verify"), *changes.insecureSkipVerify);
    if (changes.enabled) body.insert(QStringLiteral("enabled"), *changes.enabled);
    return webdavApiCall<WebDavSource>(_client, withBody(HttpRequest::patch(sourcePath(id)), body), &WebDavSource::fromJson);
}

QCoro::Task<void> WebDavApi::remove(QString id) {
    // This method is a coroutine itself and would otherwise reach the client through the object.
    // The copy is made before the first wait, and the object is not used after it.
    const auto client = _client;
    try {
        auto send = sendConverted(client, HttpRequest::del(sourcePath(id)));
        co_await std::move(send);
    } catch (...) {
        throw ApiError::fromObject(std::current_exception());
    }
}

QCoro::Task<WebDavTestResult> WebDavApi::test(WebDavConnection connection, std::optional<QString> sourceId) {
    OrderedJsonObject body;
    // An empty id counts as none, as for a share that has not been saved yet.
    if (sourceId && !sourceId->isEmpty()) body.insert(QStringLiteral("id"), *sourceId);
    body.insert(QStringLiteral("base_url"), connection.baseUrl);
    body.insert(QStringLiteral("root_path"), connection.rootPath);
    body.insert(QStringLiteral("username"), connection.username);
    body.insert(QStringLiteral("password"), connection.password);
    body.insert(QStringLiteral("insecure_skip_verify"), connection.insecureSkipVerify);
    auto request = withBody(HttpRequest::post(kSources + QStringLiteral("/test")), body);
    // Applies to this request alone; the other WebDAV calls set no time limit of their own.
    request.withTimeouts(std::nullopt, kWebDavTestReceiveTimeout);
    return webdavApiCall<WebDavTestResult>(_client, std::move(request), &WebDavTestResult::fromJson);
}

// One type is enough here, because WebDavApi is a concrete class without a separate interface.
const Provider<WebDavApi> webDavApiProvider(QStringLiteral("webDavApiProvider"), madeWithHttpClient<WebDavApi>());

}  // namespace moravine
