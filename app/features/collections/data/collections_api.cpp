/*
 * Sends each collections operation as one HTTP request and reads the reply as a snapshot. The
 * operations differ only in method, path, optional JSON body and the name used for logging; they
 * hand these to one shared call, which checks the reply, logs failures and rethrows them as
 * ApiError. Creating and renaming then pick a single playlist out of the returned snapshot.
 * Nothing is kept between calls but the client and the paths, and the providers at the end supply
 * both.
 */
#include "features/collections/data/collections_api.h"

#include "core/diagnostics/diag_log.h"
#include "core/network/api_call.h"
#include "core/network/api_error.h"
#include "core/network/http_client.h"
#include "core/network/http_client_provider.h"
#include "core/network/http_request.h"
#include "core/providers/provider_container.h"

#include <QUrl>

namespace moravine {

namespace {
const QString kCollectionsApiModule = QStringLiteral("collections");
}  // namespace

const QString HttpCollectionsApi::invalidDataMessage = QStringLiteral("Server returned invalid collections data.");
const QString HttpCollectionsApi::missingCreatedMessage = QStringLiteral("Server did not return the created playlist.");

// Qt already leaves letters, digits and - . _ ~ alone, and the second argument adds the other
// five. A slash is escaped, so an id can't split into two segments: "a/b ü" becomes
// "a%2Fb%20%C3%BC".
QString CollectionsApiPaths::encodeComponent(const QString &text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!*'()"));
}

QString CollectionsApiPaths::favorite(const QString &trackId) const {
    return favorites + QLatin1Char('/') + encodeComponent(trackId);
}

QString CollectionsApiPaths::playlist(const QString &playlistId) const {
    return playlists + QLatin1Char('/') + encodeComponent(playlistId);
}

// The playlist id is encoded inside playlist(); encoding it here too would turn each % into %25.
// Ids "p 1" and "t/2" give "/api/v1/me/playlists/p%201/tracks/t%2F2".
QString CollectionsApiPaths::playlistTrack(const QString &playlistId, const QString &trackId) const {
    return playlist(playlistId) + QStringLiteral("/tracks/") + encodeComponent(trackId);
}

HttpCollectionsApi::HttpCollectionsApi(std::shared_ptr<HttpClient> client, CollectionsApiPaths paths)
    : _client(std::move(client)), _paths(std::move(paths)) {}

// Static, with its arguments taken by value, so the frame owns all it needs: a request under way
// doesn't depend on the API object that began it.
QCoro::Task<CollectionsSnapshot> HttpCollectionsApi::_call(std::shared_ptr<HttpClient> client, QByteArray method,
                                                           QString path, std::optional<QJsonObject> body,
                                                           QString operation) {
    std::exception_ptr failure;
    try {
        HttpRequest request = HttpRequest::make(method, path);
        if (body) request.withJson(*body);
        auto call = sendApiCall(std::move(client), std::move(request));
        const HttpResponseData reply = co_await std::move(call);
        // Holds for deletions too: a reply without a JSON object is a failure. Thrown inside the
        // try, it is logged like a failed request.
        if (!reply.json.isObject()) throw ApiError(invalidDataMessage);
        co_return CollectionsSnapshot::fromJson(reply.json.toObject());
    } catch (...) {
        // Success returns from within the try, so the lines after this block run only for a
        // failure, including one from reading the snapshot.
        failure = std::current_exception();
    }
    DiagLog::error(kCollectionsApiModule, QStringLiteral("operation_failed"),
                   {{QStringLiteral("operation"), operation}, {QStringLiteral("method"), QString::fromLatin1(method)}},
                   failure);
    throw ApiError::fromObject(failure);
}

QCoro::Task<CollectionsSnapshot> HttpCollectionsApi::fetchCollections() {
    return _call(_client, "GET", _paths.collections, std::nullopt, QStringLiteral("fetchCollections"));
}

QCoro::Task<CollectionsSnapshot> HttpCollectionsApi::importCollections(CollectionsSnapshot snapshot) {
    return _call(_client, "POST", _paths.import, snapshot.toRemoteImportJson(), QStringLiteral("importCollections"));
}

QCoro::Task<CollectionsSnapshot> HttpCollectionsApi::addFavoriteTrack(QString trackId) {
    return _call(_client, "PUT", _paths.favorite(trackId), std::nullopt, QStringLiteral("addFavoriteTrack"));
}

QCoro::Task<CollectionsSnapshot> HttpCollectionsApi::removeFavoriteTrack(QString trackId) {
    return _call(_client, "DELETE", _paths.favorite(trackId), std::nullopt, QStringLiteral("removeFavoriteTrack"));
}

QCoro::Task<Playlist> HttpCollectionsApi::createPlaylist(QString id, QString name) {
    auto call = _call(_client, "POST", _paths.playlists,
                      QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}},
                      QStringLiteral("createPlaylist"));
    const CollectionsSnapshot snapshot = co_await std::move(call);
    // Thrown after the shared call has finished, so this error is not logged here.
    if (snapshot.playlists.isEmpty()) throw ApiError(missingCreatedMessage);
    // Prefers the id that was sent. The fallback relies on the server listing a new playlist last:
    // if "x" was sent and the reply holds "p1" and "p9", the result is "p9", so callers must
    // expect an id other than their own.
    for (const Playlist &playlist : snapshot.playlists)
        if (playlist.id == id) co_return playlist;
    co_return snapshot.playlists.last();
}

QCoro::Task<std::optional<Playlist>> HttpCollectionsApi::renamePlaylist(QString playlistId, QString name) {
    auto call = _call(_client, "PATCH", _paths.playlist(playlistId), QJsonObject{{QStringLiteral("name"), name}},
                      QStringLiteral("renamePlaylist"));
    const CollectionsSnapshot snapshot = co_await std::move(call);
    // Compared trimmed, so " p1 " finds "p1". No match gives none, whereas a failed request
    // throws.
    const QString wanted = playlistId.trimmed();
    for (const Playlist &playlist : snapshot.playlists)
        if (playlist.id == wanted) co_return playlist;
    co_return std::nullopt;
}

QCoro::Task<CollectionsSnapshot> HttpCollectionsApi::deletePlaylist(QString playlistId) {
    return _call(_client, "DELETE", _paths.playlist(playlistId), std::nullopt, QStringLiteral("deletePlaylist"));
}

QCoro::Task<CollectionsSnapshot> HttpCollectionsApi::addTrackToPlaylist(QString playlistId, QString trackId) {
    return _call(_client, "PUT", _paths.playlistTrack(playlistId, trackId), std::nullopt,
                 QStringLiteral("addTrackToPlaylist"));
}

QCoro::Task<CollectionsSnapshot> HttpCollectionsApi::removeTrackFromPlaylist(QString playlistId, QString trackId) {
    return _call(_client, "DELETE", _paths.playlistTrack(playlistId, trackId), std::nullopt,
                 QStringLiteral("removeTrackFromPlaylist"));
}

const Provider<CollectionsApiPaths> collectionsApiPathsProvider(
    QStringLiteral("collectionsApiPathsProvider"),
    [](ProviderRef &) { return std::make_shared<CollectionsApiPaths>(); }, ProviderLifetime::keepAlive);

const Provider<CollectionsApi> collectionsApiProvider(
    QStringLiteral("collectionsApiProvider"),
    [](ProviderRef &ref) -> std::shared_ptr<CollectionsApi> {
        // Both values are watched, so a change of either builds a new API. The paths are copied
        // in, and an API handed out earlier keeps the client and paths it was made with.
        return std::make_shared<HttpCollectionsApi>(ref.watch(httpClientProvider),
                                                    *ref.watch(collectionsApiPathsProvider));
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
