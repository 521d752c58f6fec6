/*
 * Calls the server's lyrics plugin: search, preview, apply and remove for one track, and the list
 * of plugin providers. The class methods just pass the client and their arguments to free
 * coroutines, which hold both by value and do not refer back to the object. Requests that expect a
 * body go through sendForMap and then readReply, so transport failures, replies that are not a map
 * and format errors reach the caller as ApiError. Removal reads no body and converts its failures
 * itself.
 */
#include "features/lyrics/data/lyrics_plugin_api.h"

#include "core/network/api_error.h"
#include "core/network/http_api_provider.h"
#include "core/network/http_client_provider.h"
#include "core/providers/provider_container.h"

#include <QJsonArray>
#include <QUrl>

namespace moravine {

namespace {

// `rest` must begin with a slash. The id is encoded so that it stays one segment: "a/b" with
// "/lyrics/remote" gives "/api/v1/tracks/a%2Fb/lyrics/remote".
QString trackPath(const QString &trackId, const char *rest) {
    return QStringLiteral("/api/v1/tracks/") + QString::fromLatin1(QUrl::toPercentEncoding(trackId)) +
           QLatin1String(rest);
}

// Sends `request` and answers its body as a map; any failure becomes the
// ApiError made from it.
QCoro::Task<QJsonObject> sendForMap(std::shared_ptr<HttpClient> client, HttpRequest request) {
    QJsonValue body;
    try {
        auto reply = client->send(std::move(request));
        const HttpResponseData response = co_await std::move(reply);
        body = response.json;
    } catch (...) {
        throw ApiError::fromObject(std::current_exception());
    }
    // An empty body, a list or a plain value is refused here, so the readers below can look up
    // keys straight away. It stands outside the try because the error is already an ApiError.
    if (!body.isObject()) throw ApiError(QStringLiteral("Invalid lyrics plugin reply"));
    co_return body.toObject();
}

// Reads a reply; a value of the wrong kind becomes an ApiError.
template <typename Read>
auto readReply(Read read) {
    // Runs `read` at once, which is why callers may capture their locals by reference. Only
    // RemoteLyricsFormatError is converted; other exceptions pass through unchanged.
    try {
        return read();
    } catch (const RemoteLyricsFormatError &error) {
        throw ApiError(QString::fromUtf8(error.what()));
    }
}

// Sets the receive timeout alone and leaves the first one unset. Search, preview and apply use it;
// removal and the provider list go out without it.
HttpRequest withGatewayTimeout(HttpRequest request) {
    request.withTimeouts(std::nullopt, LyricsPluginApi::gatewayReceiveTimeout);
    return request;
}

QCoro::Task<RemoteLyricsSearchResult> runSearch(std::shared_ptr<HttpClient> client, QString trackId) {
    auto task = sendForMap(client, withGatewayTimeout(HttpRequest::get(trackPath(trackId, "/lyrics/remote/search"))));
    const QJsonObject json = co_await std::move(task);
    co_return readReply([&] { return RemoteLyricsSearchResult::fromJson(json); });
}

QCoro::Task<RemoteLyricsDocument> runPreview(std::shared_ptr<HttpClient> client, QString trackId, QString candidateId) {
    auto task = sendForMap(client, withGatewayTimeout(HttpRequest::get(trackPath(trackId, "/lyrics/remote/preview"),
                                                                       {{QStringLiteral("candidate_id"), candidateId}})));
    const QJsonObject json = co_await std::move(task);
    // A missing or null "lyrics" gives an empty document, so a candidate without text is not an
    // error. A value of another kind, such as a string, is one.
    co_return readReply([&] {
        const QJsonValue lyrics = json.value(QLatin1String("lyrics"));
        if (lyrics.isUndefined() || lyrics.isNull()) return RemoteLyricsDocument();
        if (!lyrics.isObject()) throw RemoteLyricsFormatError("lyrics plugin reply: \"lyrics\" is not a map");
        return RemoteLyricsDocument::fromJson(lyrics.toObject());
    });
}

QCoro::Task<AppliedExternalLyrics> runApply(std::shared_ptr<HttpClient> client, QString trackId, QString candidateId,
                                            std::optional<RemoteLyricsDocument> document) {
    QJsonObject body = document ? document->toApplyBody() : QJsonObject();
    // Inserted after the document's own fields, so the argument wins if the body already has this
    // key. Without a document the body is this one entry.
    body.insert(QStringLiteral("candidate_id"), candidateId);
    auto task = sendForMap(client, withGatewayTimeout(HttpRequest::post(trackPath(trackId, "/lyrics/remote/apply")))
                                       .withJson(body));
    const QJsonObject json = co_await std::move(task);
    // As in the preview, a missing or null "applied" yields a default result, and only a value of
    // the wrong kind fails the call.
    co_return readReply([&] {
        const QJsonValue applied = json.value(QLatin1String("applied"));
        if (applied.isUndefined() || applied.isNull()) return AppliedExternalLyrics();
        if (!applied.isObject()) throw RemoteLyricsFormatError("lyrics plugin reply: \"applied\" is not a map");
        return AppliedExternalLyrics::fromJson(applied.toObject());
    });
}

// Does not use sendForMap, since that would turn a successful reply without a JSON map into an
// error. The wait has to stay inside the try for a failed request to be converted.
QCoro::Task<void> runRemove(std::shared_ptr<HttpClient> client, QString trackId) {
    try {
        auto reply = client->send(HttpRequest::del(trackPath(trackId, "/lyrics/remote")));
        co_await std::move(reply);
    } catch (...) {
        throw ApiError::fromObject(std::current_exception());
    }
}

QCoro::Task<QList<LyricsPluginProvider>> runProviders(std::shared_ptr<HttpClient> client) {
    auto task = sendForMap(client, HttpRequest::get(QStringLiteral("/api/v1/admin/lyrics/providers")));
    const QJsonObject json = co_await std::move(task);
    // A missing or null list counts as no providers. Entries that are not maps are skipped: a list
    // holding one map, a string and a null gives one provider. A format error thrown while reading
    // an entry fails the whole call.
    co_return readReply([&] {
        QList<LyricsPluginProvider> list;
        const QJsonValue providers = json.value(QLatin1String("providers"));
        if (providers.isUndefined() || providers.isNull()) return list;
        if (!providers.isArray()) throw RemoteLyricsFormatError("lyrics plugin reply: \"providers\" is not a list");
        for (const QJsonValue &item : providers.toArray())
            if (item.isObject()) list.append(LyricsPluginProvider::fromJson(item.toObject()));
        return list;
    });
}

}  // namespace

QCoro::Task<RemoteLyricsSearchResult> LyricsPluginApi::search(QString trackId) const {
    return runSearch(_client, std::move(trackId));
}

QCoro::Task<RemoteLyricsDocument> LyricsPluginApi::preview(QString trackId, QString candidateId) const {
    return runPreview(_client, std::move(trackId), std::move(candidateId));
}

// `document` is optional: with none, the server receives just the candidate id.
QCoro::Task<AppliedExternalLyrics> LyricsPluginApi::apply(QString trackId, QString candidateId,
                                                          std::optional<RemoteLyricsDocument> document) const {
    return runApply(_client, std::move(trackId), std::move(candidateId), std::move(document));
}

QCoro::Task<void> LyricsPluginApi::remove(QString trackId) const { return runRemove(_client, std::move(trackId)); }

QCoro::Task<QList<LyricsPluginProvider>> LyricsPluginApi::providers() const { return runProviders(_client); }

const Provider<LyricsPluginApi> lyricsPluginApiProvider(QStringLiteral("lyricsPluginApiProvider"),
                                                        madeWithHttpClient<LyricsPluginApi>(),
                                                        ProviderLifetime::keepAlive);

}  // namespace moravine
