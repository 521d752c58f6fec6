#pragma once
// The server's collections endpoints of the signed-in user. Every reply is
// the user's whole collections snapshot after the request:
//
//   GET    /api/v1/me/collections                   read
//   POST   /api/v1/me/collections/import            import a snapshot
//   PUT    /api/v1/me/favorites/<track>             add a favourite
//   DELETE /api/v1/me/favorites/<track>             remove a favourite
//   POST   /api/v1/me/playlists  {"id","name"}      create a playlist
//   PATCH  /api/v1/me/playlists/<id> {"name"}       rename it
//   DELETE /api/v1/me/playlists/<id>                delete it
//   PUT    /api/v1/me/playlists/<id>/tracks/<track> add a track
//   DELETE /api/v1/me/playlists/<id>/tracks/<track> remove a track
//
// Ids are percent-encoded as one path segment each. Failures are logged
// ("collections", "operation_failed") and thrown as ApiError, whose status
// the outbox synchronisation decides on.

#include "features/collections/domain/collections_model.h"

#include "core/providers/provider.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace moravine {

class HttpClient;

struct CollectionsApiPaths {
    QString collections = QStringLiteral("/api/v1/me/collections");
    QString favorites = QStringLiteral("/api/v1/me/favorites");
    QString playlists = QStringLiteral("/api/v1/me/playlists");
    QString import = QStringLiteral("/api/v1/me/collections/import");

    // Letters, digits and - _ . ! ~ * ' ( ) stay; every other character is
    // written as the percent escapes of its UTF-8 bytes.
    static QString encodeComponent(const QString &text);
    QString favorite(const QString &trackId) const;
    QString playlist(const QString &playlistId) const;
    QString playlistTrack(const QString &playlistId, const QString &trackId) const;
};

class CollectionsApi {
public:
    virtual ~CollectionsApi() = default;
    virtual QCoro::Task<CollectionsSnapshot> fetchCollections() = 0;
    virtual QCoro::Task<CollectionsSnapshot> importCollections(CollectionsSnapshot snapshot) = 0;
    virtual QCoro::Task<CollectionsSnapshot> addFavoriteTrack(QString trackId) = 0;
    virtual QCoro::Task<CollectionsSnapshot> removeFavoriteTrack(QString trackId) = 0;
    // The created playlist: the reply's playlist with the sent id, else its
    // last one; ApiError "Server did not return the created playlist." when
    // the reply has none.
    virtual QCoro::Task<Playlist> createPlaylist(QString id, QString name) = 0;
    // The reply's playlist with the id, or none.
    virtual QCoro::Task<std::optional<Playlist>> renamePlaylist(QString playlistId, QString name) = 0;
    virtual QCoro::Task<CollectionsSnapshot> deletePlaylist(QString playlistId) = 0;
    virtual QCoro::Task<CollectionsSnapshot> addTrackToPlaylist(QString playlistId, QString trackId) = 0;
    virtual QCoro::Task<CollectionsSnapshot> removeTrackFromPlaylist(QString playlistId, QString trackId) = 0;
};

class HttpCollectionsApi : public CollectionsApi {
public:
    static const QString invalidDataMessage;        // "Server returned invalid collections data."
    static const QString missingCreatedMessage;     // "Server did not return the created playlist."

    HttpCollectionsApi(std::shared_ptr<HttpClient> client, CollectionsApiPaths paths = {});

    QCoro::Task<CollectionsSnapshot> fetchCollections() override;
    QCoro::Task<CollectionsSnapshot> importCollections(CollectionsSnapshot snapshot) override;
    QCoro::Task<CollectionsSnapshot> addFavoriteTrack(QString trackId) override;
    QCoro::Task<CollectionsSnapshot> removeFavoriteTrack(QString trackId) override;
    QCoro::Task<Playlist> createPlaylist(QString id, QString name) override;
    QCoro::Task<std::optional<Playlist>> renamePlaylist(QString playlistId, QString name) override;
    QCoro::Task<CollectionsSnapshot> deletePlaylist(QString playlistId) override;
    QCoro::Task<CollectionsSnapshot> addTrackToPlaylist(QString playlistId, QString trackId) override;
    QCoro::Task<CollectionsSnapshot> removeTrackFromPlaylist(QString playlistId, QString trackId) override;

private:
    // Sends and reads the reply as a snapshot; logs and converts failures.
    static QCoro::Task<CollectionsSnapshot> _call(std::shared_ptr<HttpClient> client, QByteArray method, QString path,
                                                  std::optional<QJsonObject> body, QString operation);

    std::shared_ptr<HttpClient> _client;
    CollectionsApiPaths _paths;
};

extern const Provider<CollectionsApiPaths> collectionsApiPathsProvider;
// Rebuilt with the shared HTTP client.
extern const Provider<CollectionsApi> collectionsApiProvider;

}  // namespace moravine
