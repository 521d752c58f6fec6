#pragma once
// Browsing a music library by its folders. The server keeps a library as one
// or more mounted directories (mounts) and lists any directory of a mount as
// one level: its sub-folders, the tracks directly in it and a breadcrumb back
// to the mount's root.
//
//   GET /api/v1/libraries/<library>/browse?mount=&path=&limit=100&offset=0
//   GET /api/v1/libraries/<library>/browse/ids?mount=&path=
//
// The library id is percent-encoded as one path segment (an id holding "/",
// "?" or ".." never changes the request's path). `mount` is left out without
// a mount id; `path` is always sent, empty for a mount's root. Every failure
// (the exchange, a reply that is not an object, a key of the wrong JSON type)
// is thrown as ApiError.

#include "library/domain/track.h"

#include "core/providers/provider.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace moravine {

class HttpClient;
class TracksApi;

struct FolderMount {
    int id = 0;
    QString name;
    QString path;  // the mounted directory on the server, shown as it is
};

struct FolderBreadcrumb {
    QString label;
    QString path;
    std::optional<int> mount;
};

// One folder level as the server returned it.
struct LibraryBrowsePage {
    QString path;
    QStringList directories;
    QHash<QString, QString> directoryArtwork;  // sub-folder name -> server-relative artwork path
    QList<Track> tracks;
    QStringList trackIds;
    QString level = QStringLiteral("folders");
    QList<FolderMount> mounts;
    std::optional<int> mount;
    QList<FolderBreadcrumb> breadcrumb;

    bool isMountLevel() const { return level == QLatin1String("mounts"); }

    // Throws json::JsonTypeError (or ApiError) for a key of the wrong type.
    static LibraryBrowsePage fromJson(const QJsonObject &json);
};

class FoldersApi {
public:
    virtual ~FoldersApi() = default;
    virtual QCoro::Task<LibraryBrowsePage> browseLibrary(QString libraryId, std::optional<int> mount, QString path,
                                                         int limit, int offset) = 0;
    virtual QCoro::Task<QStringList> browseLibraryTrackIds(QString libraryId, std::optional<int> mount,
                                                           QString path) = 0;
};

class HttpFoldersApi : public FoldersApi {
public:
    explicit HttpFoldersApi(std::shared_ptr<HttpClient> client);

    // "/api/v1/libraries/<id>/browse" with the id as one escaped segment.
    // An id that is only dots ("." or "..") is refused with ApiError: no
    // escape keeps it from being read as a step up the path.
    static QString browsePath(const QString &libraryId);

    QCoro::Task<LibraryBrowsePage> browseLibrary(QString libraryId, std::optional<int> mount, QString path, int limit,
                                                 int offset) override;
    QCoro::Task<QStringList> browseLibraryTrackIds(QString libraryId, std::optional<int> mount, QString path) override;

private:
    std::shared_ptr<HttpClient> _client;
};

// What one open level needs to be shown.
struct FolderSelection {
    QString libraryId;
    QString libraryName;
    std::optional<int> mount;
    QString path;

    friend bool operator==(const FolderSelection &, const FolderSelection &) = default;
};

struct FolderLevel {
    LibraryBrowsePage page;
    QList<Track> tracks;
};

// Loads one level: the browse reply's folders, and its tracks by id (the
// reply's own id list, else the ids request with the reply's mount, or the
// selection's, and the reply's path). At the mount level the reply's tracks
// are taken as they are and nothing more is asked. Stops at the first failure.
QCoro::Task<FolderLevel> loadFolderLevel(std::shared_ptr<FoldersApi> folders, std::shared_ptr<TracksApi> tracks,
                                         FolderSelection selection);

// Rebuilt with the shared HTTP client.
extern const Provider<FoldersApi> foldersApiProvider;

}  // namespace moravine
