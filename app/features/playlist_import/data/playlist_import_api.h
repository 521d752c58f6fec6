#pragma once
// The server's playlist import: plug-ins installed on the server read share
// links of outside services, and the server parses playlist files; both
// match the songs against the libraries the user may access.
//
//   GET  /api/v1/playlist-import/providers
//   POST /api/v1/playlist-import/fetch   {"plugin_id", "url", "detailed": true}
//   POST /api/v1/playlist-import/parse   {"name", "format": "auto", "content"}
//   POST /api/v1/playlist-import/commit  {["playlist_id"], "name", "track_ids"}
//
// Failures of the HTTP client come through unchanged (HttpFailure); a reply
// that is not an object, or a field of the wrong JSON type, throws
// std::runtime_error with the reason.

#include "core/providers/provider.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <optional>

namespace moravine {

class HttpClient;

struct PlaylistImportProvider {
    QString id;
    QString name;  // display_name, else kind
};

struct PlaylistImportSong {
    QString title;
    QString artist;
    bool matched = false;
    QString trackId;

    // Matched to a library track that can be sent.
    bool importable() const { return matched && !trackId.isEmpty(); }
};

struct PlaylistImportResult {
    QString name;
    QList<PlaylistImportSong> songs;
    int songCount = 0;

    // The ids of the importable songs, in song order.
    QStringList importableTrackIds() const;
    static PlaylistImportResult fromReply(const QJsonObject &reply);
};

struct PlaylistImportCommit {
    QString playlistId;
    QString playlistName;
};

class PlaylistImportApi {
public:
    explicit PlaylistImportApi(std::shared_ptr<HttpClient> client);

    QCoro::Task<QList<PlaylistImportProvider>> providers() const;
    QCoro::Task<PlaylistImportResult> fetch(QString pluginId, QString link) const;
    QCoro::Task<PlaylistImportResult> parse(QString content, QString fileName) const;
    QCoro::Task<PlaylistImportCommit> commit(QString name, std::optional<QString> playlistId,
                                             QStringList trackIds) const;

    // The text shown for a failure: the reply body of a failed exchange
    // (a JSON object as "{key: value, ...}", texts without quotes), else the
    // exchange's own message; any other failure's text.
    static QString errorText(std::exception_ptr failure);

private:
    std::shared_ptr<HttpClient> _client;
};

extern const Provider<PlaylistImportApi> playlistImportApiProvider;

}  // namespace moravine
