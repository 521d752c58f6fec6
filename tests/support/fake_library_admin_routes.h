#pragma once
// The library administration endpoints of the fake Moravine server, backed
// by a small table of libraries, directory roots and the scanner's state:
//
//   GET    /api/v1/libraries                          the libraries (visible list)
//   GET    /api/v1/admin/libraries                    {"libraries": [...]}
//   POST   /api/v1/admin/libraries                    {"name", "kind"} -> the new library
//   PUT    /api/v1/admin/libraries/:id                {"name"} -> the renamed library
//   DELETE /api/v1/admin/libraries/:id
//   POST   /api/v1/admin/libraries/:id/directories    {"root", "path"} -> the directory
//   POST   /api/v1/admin/libraries/:id/directories/batch
//                                                     {"directories": [...]} -> {"directories"}
//   DELETE /api/v1/admin/libraries/:id/directories/:directoryId
//   GET    /api/v1/admin/library-roots                {"roots": [...]}
//   GET    /api/v1/admin/library-roots/browse?root=&path=
//                                                     one level of a root's tree
//   GET    /api/v1/library/status                     the scanner's status
//   POST   /api/v1/library/scan[/incremental]         a scan; 409 while scanning
//   POST   /api/v1/mv/scan                            the music-video scan
//   GET    /api/v1/library/watch, PUT (enabled)       the watcher
//   GET    /api/v1/library/events                     the event stream (publish())
//
// With an auth backend, every /admin/ route, the scans and the watcher
// answer 403 to a signed-in user who is not an administrator (401 without a
// valid bearer); the status and the visible list are open to every
// signed-in user. The event stream takes its credential from the query
// (`access_token`: a session token of the auth backend or an issued media
// token) and answers 401 for a token in `rejectedTokens`.
//
// Directory trees are given as paths: addTreePath("r1", "Jazz/Live") makes
// "Jazz" and "Jazz/Live" exist under root "r1".

#include "support/demo_library.h"
#include "support/fake_auth_routes.h"
#include "support/fake_moravine_server.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace moravine::test {

struct FakeLibraryDirectory {
    qint64 id = 0;
    QString rootId;
    QString path;  // relative to the root
    bool missing = false;
};

struct FakeLibrary {
    QString id;
    QString name;
    QString kind = QStringLiteral("music");
    int trackCount = 0;
    QList<FakeLibraryDirectory> directories;
};

struct FakeLibraryRoot {
    QString id;
    QString name;
};

class FakeLibraryAdminBackend {
public:
    QList<FakeLibrary> libraries;
    QList<FakeLibraryRoot> roots;
    // Set: the administrator check (see above) uses it.
    std::shared_ptr<FakeAuthBackend> auth;

    // Scanner state.
    QString directory;  // the status's "directory"
    bool scanning = false;
    std::optional<QString> lastScannedAt;
    std::optional<QString> lastError;
    int scannedTrackCount = 0;  // the status's track count once scanned
    int scanDelayMs = 0;
    // Replaces the next scan answers (any route of the three), in order.
    QList<HttpResponse> scanReplies;
    // Statuses that the next administration requests answer first.
    QList<int> failNext;
    // Delays the answers of GET /admin/library-roots/browse.
    int browseDelayMs = 0;

    // Watcher state.
    bool watchEnabled = false;
    bool watchActive = false;
    std::optional<QString> watchError;

    // The visible and admin lists' track count of a library; unset: the
    // library's own trackCount.
    std::function<int(const QString &libraryId)> trackCountOf;

    // Event stream.
    QSet<QString> rejectedTokens;
    int eventConnections = 0;

    void addTreePath(const QString &rootId, const QString &path);
    // Child names of a directory (empty path: the root), sorted.
    QStringList childrenOf(const QString &rootId, const QString &path) const;
    FakeLibrary *library(const QString &id);
    // The library that holds root/path, if any.
    const FakeLibrary *occupant(const QString &rootId, const QString &path) const;
    QJsonObject libraryJson(const FakeLibrary &library) const;
    QJsonObject directoryJson(const FakeLibraryDirectory &directory) const;
    QJsonObject statusJson() const;

    // Sends one event to every open stream.
    void publish(const QString &name, const QJsonObject &data = {});
    // Sends raw bytes to every open stream.
    void sendRaw(const QByteArray &bytes);
    // Ends every open stream (a normal end) or drops it.
    void endStreams(bool drop = false);
    int openStreams() const;

private:
    friend std::shared_ptr<FakeLibraryAdminBackend> registerLibraryAdminRoutes(
        FakeMoravineServer &, std::shared_ptr<FakeLibraryAdminBackend>);
    QSet<QString> _tree;  // "<root>\n<path>" of every directory that exists
    QList<HttpResponder> _streams;
    int _nextLibrary = 1;
    qint64 _nextDirectory = 1;
};

std::shared_ptr<FakeLibraryAdminBackend> registerLibraryAdminRoutes(
    FakeMoravineServer &server, std::shared_ptr<FakeLibraryAdminBackend> backend = nullptr);

// The demo server's libraries (the demo library's "1", "2" and "3"), two
// authorised roots with a few folders, and an event stream that sends a
// keep-alive comment every 15 s.
void registerLibraryAdminDemoRoutes(FakeMoravineServer &server, std::shared_ptr<DemoLibrary> library);

}  // namespace moravine::test
