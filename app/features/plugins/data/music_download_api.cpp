/*
 * Talks to the server's download endpoints. Reads go through listCall(), which sends the request,
 * takes the reply object from bodyOf() and converts the array under one key into models. Changes
 * to jobs await the send and ignore the reply's content, so a caller learns of failure only
 * through an exception and must call jobs() to see the new state.
 */
#include "features/plugins/data/music_download_api.h"

#include "core/network/http_api_provider.h"
#include "core/network/http_client.h"
#include "core/network/http_client_provider.h"
#include "core/providers/provider_container.h"
#include "core/json/json_text.h"
#include "features/plugins/domain/strict_json.h"

#include <QJsonDocument>
#include <QUrl>

namespace moravine {

namespace {

// Escapes the slash and other reserved characters, so an id stays one path segment: "a/b" becomes
// "a%2Fb". The result is plain ASCII, which makes fromLatin1() lossless.
QString musicDownloadApiEncoded(const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

// A body that is invalid JSON, or an array at the top level, comes back as Undefined.
QJsonValue bodyOf(const HttpResponseData &reply) {
    if (!reply.json.isUndefined()) return reply.json;
    const QJsonDocument document = QJsonDocument::fromJson(reply.body);
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(QJsonValue::Undefined);
}

// T needs a static fromJson() that accepts a QJsonObject. The key serves both as the array's name
// and as the label for replyObject(); it is read after the await, so it must be a literal or live
// as long.
template <typename T>
QCoro::Task<QList<T>> listCall(std::shared_ptr<HttpClient> client, HttpRequest request, const char *key) {
    auto send = client->send(std::move(request));
    const HttpResponseData reply = co_await std::move(send);
    const QJsonObject object = strict::replyObject(bodyOf(reply), key);
    QList<T> list;
    // An exception from one item's fromJson() ends the call, so no partial list is returned.
    for (const QJsonObject &item : strict::objectItems(object, key)) list << T::fromJson(item);
    co_return list;
}

}  // namespace

MusicDownloadApi::MusicDownloadApi(std::shared_ptr<HttpClient> client) : _client(std::move(client)) {}

QCoro::Task<QList<MusicDownloadProvider>> MusicDownloadApi::providers() {
    return listCall<MusicDownloadProvider>(_client, HttpRequest::get(QStringLiteral("/api/v1/download/providers")), "providers");
}

QCoro::Task<QList<MusicDownloadTrack>> MusicDownloadApi::search(QString query, std::optional<QString> providerId) {
    HttpQueryItems items{{QStringLiteral("q"), query}};
    // Left out only when unset; an empty provider id is still sent.
    if (providerId) items.append({QStringLiteral("provider"), *providerId});
    return listCall<MusicDownloadTrack>(_client, HttpRequest::get(QStringLiteral("/api/v1/download/search"), items), "tracks");
}

QCoro::Task<QList<MusicDownloadJob>> MusicDownloadApi::jobs() {
    return listCall<MusicDownloadJob>(_client, HttpRequest::get(QStringLiteral("/api/v1/download/jobs")), "jobs");
}

QCoro::Task<void> MusicDownloadApi::enqueue(MusicDownloadTrack track, MusicDownloadQuality quality) {
    const std::optional<QString> plugin = track.pluginId();
    // plugin_id, track (its members in their order), quality.
    const QByteArray body = "{\"plugin_id\":" + compactJson(plugin ? QJsonValue(*plugin) : QJsonValue(QJsonValue::Null)) +
                            ",\"track\":" + track.toJsonText() + ",\"quality\":" + compactJson(QJsonValue(quality.id)) + '}';
    auto request = HttpRequest::post(QStringLiteral("/api/v1/download/jobs"));
    request.withBody(body, "application/json");
    auto send = _client->send(std::move(request));
    co_await std::move(send);
}

QCoro::Task<void> MusicDownloadApi::cancel(QString jobId) {
    auto send = _client->send(HttpRequest::post(QStringLiteral("/api/v1/download/jobs/") + musicDownloadApiEncoded(jobId) + QStringLiteral("/cancel")));
    co_await std::move(send);
}

QCoro::Task<void> MusicDownloadApi::remove(QString jobId) {
    auto send = _client->send(HttpRequest::del(QStringLiteral("/api/v1/download/jobs/") + musicDownloadApiEncoded(jobId)));
    co_await std::move(send);
}

const Provider<MusicDownloadApi> musicDownloadApiProvider(QStringLiteral("musicDownloadApiProvider"),
                                                          madeWithHttpClient<MusicDownloadApi>());

}  // namespace moravine
