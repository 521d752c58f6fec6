/*
 * Talks to the server's playlist import endpoints and turns their JSON into plain values. Each
 * request goes through playlistImportApiSend, and the reply passes replyObject before any field is
 * read. Link and file replies share PlaylistImportResult::fromReply, so both give the same result
 * type. Fields are read leniently when absent and strictly when present: missing or null gives a
 * default, while a wrong type throws ApiError. errorText is the other end of that path and turns
 * whatever was thrown into the text to show.
 */
#include "features/playlist_import/data/playlist_import_api.h"

#include "core/network/http_api_provider.h"
#include "l10n/failure_text.h"

#include "core/json/json_reader.h"
#include "core/network/http_client.h"
#include "core/network/http_client_provider.h"
#include "core/network/http_failure.h"
#include "core/network/http_request.h"
#include "core/providers/provider_container.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <stdexcept>

namespace moravine {

namespace {

[[noreturn]] void badField(const char *key) {
    throw ApiError(QStringLiteral("Invalid playlist import reply: field '%1' has the wrong type").arg(QLatin1String(key)));
}

// Missing and null both read as an empty string, but another type is refused and not converted: a
// "track_id" of 17 sent as a number throws, while "17" is returned. Callers that must tell absent
// from empty have to look at the value themselves, as providers() does for "display_name".
QString playlistImportApiTextAt(const QJsonObject &object, const char *key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) return {};
    if (!value.isString()) badField(key);
    return value.toString();
}

// An array, or a reply that holds no JSON, is refused here, so that the readers after it never
// take a malformed reply for an object with every field missing.
QJsonObject replyObject(const HttpResponseData &reply) {
    if (!reply.json.isObject()) throw ApiError(QStringLiteral("Invalid playlist import reply: not a JSON object"));
    return reply.json.toObject();
}

// Both parameters are taken by value, so the coroutine frame keeps the client and the request
// until the reply is there. The API methods touch no member after their await, so they don't need
// their own object by then.
QCoro::Task<HttpResponseData> playlistImportApiSend(std::shared_ptr<HttpClient> client, HttpRequest request) {
    auto call = client->send(std::move(request));
    HttpResponseData response = co_await std::move(call);
    co_return response;
}

}  // namespace

// Ids are not made unique: two songs matched to the same track give its id twice.
QStringList PlaylistImportResult::importableTrackIds() const {
    QStringList ids;
    for (const PlaylistImportSong &song : songs)
        if (song.importable()) ids.append(song.trackId);
    return ids;
}

PlaylistImportResult PlaylistImportResult::fromReply(const QJsonObject &reply) {
    PlaylistImportResult result;
    const QJsonValue playlistValue = reply.value(QLatin1String("playlist"));
    // A reply without a playlist is not an error: it gives an empty result with no name, no songs
    // and a count of 0.
    if (playlistValue.isUndefined() || playlistValue.isNull()) return result;
    if (!playlistValue.isObject()) badField("playlist");
    const QJsonObject playlist = playlistValue.toObject();
    result.name = playlistImportApiTextAt(playlist, "name");
    const QJsonValue songs = playlist.value(QLatin1String("songs"));
    if (songs.isArray()) {
        for (const QJsonValue &item : songs.toArray()) {
            // An entry that is not an object is left out, whereas a wrong field type inside an
            // object fails the whole reply.
            if (!item.isObject()) continue;
            const QJsonObject s = item.toObject();
            PlaylistImportSong song;
            song.title = playlistImportApiTextAt(s, "title");
            song.artist = playlistImportApiTextAt(s, "artist");
            const QJsonValue matched = s.value(QLatin1String("matched"));
            // An absent flag leaves the default of false, so such a song is not importable even
            // when it carries a track id.
            if (matched.isBool()) song.matched = matched.toBool();
            else if (!matched.isUndefined() && !matched.isNull()) badField("matched");
            song.trackId = playlistImportApiTextAt(s, "track_id");
            result.songs.append(song);
        }
    } else if (!songs.isUndefined() && !songs.isNull()) {
        badField("songs");
    }
    const QJsonValue count = playlist.value(QLatin1String("songs_count"));
    // The server's own count wins and may differ from the number of songs listed; a fraction is
    // cut off, so 12.9 gives 12. Without a count, the songs kept above are counted: three entries
    // of which one is not an object give 2.
    if (count.isDouble() && std::isfinite(count.toDouble())) result.songCount = int(std::trunc(count.toDouble()));
    else if (count.isUndefined() || count.isNull()) result.songCount = int(result.songs.size());
    else badField("songs_count");
    return result;
}

PlaylistImportApi::PlaylistImportApi(std::shared_ptr<HttpClient> client) : _client(std::move(client)) {}

QCoro::Task<QList<PlaylistImportProvider>> PlaylistImportApi::providers() const {
    auto call = playlistImportApiSend(_client, HttpRequest::get(QStringLiteral("/api/v1/playlist-import/providers")));
    const HttpResponseData response = co_await std::move(call);
    const QJsonObject reply = replyObject(response);
    QList<PlaylistImportProvider> list;
    const QJsonValue plugins = reply.value(QLatin1String("plugins"));
    // Missing or null plug-ins pass this check, and toArray() then yields an empty array, so the
    // result is an empty list.
    if (!plugins.isUndefined() && !plugins.isNull() && !plugins.isArray()) badField("plugins");
    for (const QJsonValue &item : plugins.toArray()) {
        if (!item.isObject()) continue;
        const QJsonObject p = item.toObject();
        const QJsonValue display = p.value(QLatin1String("display_name"));
        // The fallback to "kind" depends on "display_name" being absent or null, not on its text:
        // an empty string is kept as the name.
        const QString name = display.isUndefined() || display.isNull() ? playlistImportApiTextAt(p, "kind") : playlistImportApiTextAt(p, "display_name");
        list.append(PlaylistImportProvider{playlistImportApiTextAt(p, "id"), name});
    }
    co_return list;
}

QCoro::Task<PlaylistImportResult> PlaylistImportApi::fetch(QString pluginId, QString link) const {
    QJsonObject body;
    body.insert(QStringLiteral("plugin_id"), pluginId);
    body.insert(QStringLiteral("url"), link.trimmed());
    body.insert(QStringLiteral("detailed"), true);
    auto call = playlistImportApiSend(_client, HttpRequest::post(QStringLiteral("/api/v1/playlist-import/fetch")).withJson(body));
    const HttpResponseData response = co_await std::move(call);
    co_return PlaylistImportResult::fromReply(replyObject(response));
}

QCoro::Task<PlaylistImportResult> PlaylistImportApi::parse(QString content, QString fileName) const {
    QJsonObject body;
    body.insert(QStringLiteral("name"), fileName);
    body.insert(QStringLiteral("format"), QStringLiteral("auto"));
    body.insert(QStringLiteral("content"), content);
    auto call = playlistImportApiSend(_client, HttpRequest::post(QStringLiteral("/api/v1/playlist-import/parse")).withJson(body));
    const HttpResponseData response = co_await std::move(call);
    co_return PlaylistImportResult::fromReply(replyObject(response));
}

QCoro::Task<PlaylistImportCommit> PlaylistImportApi::commit(QString name, std::optional<QString> playlistId,
                                                            QStringList trackIds) const {
    QJsonObject body;
    // The id is sent only when it holds more than blanks: both no value and "  " leave the key out
    // of the body. The name goes along either way.
    if (playlistId && !playlistId->trimmed().isEmpty()) body.insert(QStringLiteral("playlist_id"), playlistId->trimmed());
    body.insert(QStringLiteral("name"), name);
    body.insert(QStringLiteral("track_ids"), QJsonArray::fromStringList(trackIds));
    auto call = playlistImportApiSend(_client, HttpRequest::post(QStringLiteral("/api/v1/playlist-import/commit")).withJson(body));
    const HttpResponseData response = co_await std::move(call);
    const QJsonObject reply = replyObject(response);
    co_return PlaylistImportCommit{playlistImportApiTextAt(reply, "playlist_id"), playlistImportApiTextAt(reply, "playlist_name")};
}

// The failure must hold an exception, since rethrowing a null pointer is undefined; the import
// controller calls this from its catch blocks with the current exception.
QString PlaylistImportApi::errorText(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const HttpFailure &) {
    } catch (const ApiError &) {
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());  // the page's own reading of a file
    } catch (...) {
    }
    // What failed, in the user's words; a refusal the server explains (a link
    // it cannot read, a list it will not take) keeps the server's words.
    const ApiError error = ApiError::fromObject(failure);
    QString text = FailureText::of(error, FailureText::Subject::feature);
    // A failure without a status becomes 0, which matches none of the codes below, so no server
    // message is added. With 422 and a message the text is followed by a space and that message;
    // with 500 the text stands alone.
    const int status = error.statusCode().value_or(0);
    if (const auto message = FailureText::serverMessage(error);
        message && (status == 400 || status == 409 || status == 422))
        text += u' ' + *message;
    return text;
}

const Provider<PlaylistImportApi> playlistImportApiProvider(QStringLiteral("playlistImportApiProvider"),
                                                            madeWithHttpClient<PlaylistImportApi>(),
                                                            ProviderLifetime::keepAlive);

}  // namespace moravine
