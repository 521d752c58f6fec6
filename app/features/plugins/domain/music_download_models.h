#pragma once
// Music download through the server's music-source plug-ins: the sources,
// the search hits with the qualities they come in, and the download jobs.
// Readers are strict (strict_json.h): a value of the wrong type fails.

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace moravine {

struct MusicDownloadProvider {
    QString id;
    QString displayName;  // "display_name", else "kind"
    static MusicDownloadProvider fromJson(const QJsonObject &json);
};

struct MusicDownloadQuality {
    QString id;
    QString label;  // "label", else the id
    static MusicDownloadQuality fromJson(const QJsonObject &json);
};

struct MusicDownloadTrack {
    QString id;
    QString title;
    QString artist;
    QString album;
    QString coverUrl;  // a picture on the source's own host, or empty
    QString source;
    QMap<QString, QString> payload;  // every value in its text form
    QList<MusicDownloadQuality> qualities;

    // The server plug-in that produced the hit ("provider_plugin_id").
    std::optional<QString> pluginId() const;
    static MusicDownloadTrack fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    // The same as compact JSON text with the members in their order: id,
    // title, artist, album, cover_url, source, payload, qualities (each
    // {"id", "label"}).
    QByteArray toJsonText() const;
};

struct MusicDownloadJob {
    QString id;
    QString status;
    QString title;  // the nested track's, else the job's own
    qint64 progressBytes = 0;
    qint64 totalBytes = 0;  // 0: unknown
    QString errorMessage;

    // "queued", "resolving", "downloading" or "indexing".
    bool isRunning() const;
    static MusicDownloadJob fromJson(const QJsonObject &json);
};

}  // namespace moravine
