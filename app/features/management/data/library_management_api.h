#pragma once
// The administrator's calls on the server's libraries: the full list,
// creating, renaming and deleting libraries, assigning server directories
// (one, or a batch) and removing them, browsing the authorised directory
// roots, the scanner's status, full, incremental and music-video scans, and
// the file-system watcher.
//
// Every call goes through the shared HTTP client (bearer token, endpoint
// failover) and throws ApiError for every failure, a record that cannot be
// read included (then without a status code). The API checks no right and
// no status code itself: the server refuses non-administrators (403) and
// the management page explains 404, 405 and 409.
//
// Library and root ids go into paths percent-encoded, so an id cannot
// change which endpoint a call reaches.

#include "core/providers/provider.h"
#include "features/management/domain/library_admin_models.h"
#include "library/domain/library_summary.h"

#include <QList>
#include <QString>

#include <chrono>
#include <memory>

#include <qcoro/qcorotask.h>

namespace moravine {

class HttpClient;

// A scan may take this long before the server answers.
inline constexpr std::chrono::milliseconds kLibraryScanReceiveTimeout{120'000};

class LibraryManagementApi {
public:
    virtual ~LibraryManagementApi() = default;

    // GET /api/v1/admin/libraries
    virtual QCoro::Task<QList<LibrarySummary>> fetchLibraries() = 0;
    // POST /api/v1/admin/libraries {"name", "kind"}
    virtual QCoro::Task<LibrarySummary> createLibrary(QString name, QString kind) = 0;
    // PUT /api/v1/admin/libraries/<id> {"name"}
    virtual QCoro::Task<LibrarySummary> renameLibrary(QString libraryId, QString name) = 0;
    // DELETE /api/v1/admin/libraries/<id>
    virtual QCoro::Task<void> deleteLibrary(QString libraryId) = 0;
    // POST /api/v1/admin/libraries/<id>/directories {"root", "path"}
    virtual QCoro::Task<LibraryDirectory> addLibraryDirectory(QString libraryId, QString rootId, QString path) = 0;
    // POST /api/v1/admin/libraries/<id>/directories/batch {"directories": [...]}
    virtual QCoro::Task<QList<LibraryDirectory>> addLibraryDirectories(QString libraryId,
                                                                       QList<LibraryDirectorySelection> selections) = 0;
    // DELETE /api/v1/admin/libraries/<id>/directories/<directory id>
    virtual QCoro::Task<void> removeLibraryDirectory(QString libraryId, qint64 directoryId) = 0;
    // GET /api/v1/admin/library-roots
    virtual QCoro::Task<QList<LibraryRoot>> fetchLibraryRoots() = 0;
    // GET /api/v1/admin/library-roots/browse?root=&path= (path sent also when empty)
    virtual QCoro::Task<LibraryRootBrowse> browseLibraryRoot(QString rootId, QString path) = 0;
    // GET /api/v1/library/status
    virtual QCoro::Task<LibraryStatus> fetchStatus() = 0;
    // POST /api/v1/library/scan (120 s)
    virtual QCoro::Task<LibraryScanResult> scanFullLibrary() = 0;
    // POST /api/v1/library/scan/incremental (120 s)
    virtual QCoro::Task<LibraryScanResult> scanIncrementalLibrary() = 0;
    // POST /api/v1/mv/scan (120 s)
    virtual QCoro::Task<LibraryScanResult> scanMusicVideos() = 0;
    // GET /api/v1/library/watch
    virtual QCoro::Task<LibraryWatchStatus> fetchWatchStatus() = 0;
    // PUT /api/v1/library/watch {"enabled"}
    virtual QCoro::Task<LibraryWatchStatus> updateWatchEnabled(bool enabled) = 0;
};

class HttpLibraryManagementApi final : public LibraryManagementApi {
public:
    explicit HttpLibraryManagementApi(std::shared_ptr<HttpClient> client) : _client(std::move(client)) {}

    QCoro::Task<QList<LibrarySummary>> fetchLibraries() override;
    QCoro::Task<LibrarySummary> createLibrary(QString name, QString kind) override;
    QCoro::Task<LibrarySummary> renameLibrary(QString libraryId, QString name) override;
    QCoro::Task<void> deleteLibrary(QString libraryId) override;
    QCoro::Task<LibraryDirectory> addLibraryDirectory(QString libraryId, QString rootId, QString path) override;
    QCoro::Task<QList<LibraryDirectory>> addLibraryDirectories(QString libraryId,
                                                               QList<LibraryDirectorySelection> selections) override;
    QCoro::Task<void> removeLibraryDirectory(QString libraryId, qint64 directoryId) override;
    QCoro::Task<QList<LibraryRoot>> fetchLibraryRoots() override;
    QCoro::Task<LibraryRootBrowse> browseLibraryRoot(QString rootId, QString path) override;
    QCoro::Task<LibraryStatus> fetchStatus() override;
    QCoro::Task<LibraryScanResult> scanFullLibrary() override;
    QCoro::Task<LibraryScanResult> scanIncrementalLibrary() override;
    QCoro::Task<LibraryScanResult> scanMusicVideos() override;
    QCoro::Task<LibraryWatchStatus> fetchWatchStatus() override;
    QCoro::Task<LibraryWatchStatus> updateWatchEnabled(bool enabled) override;

    // "/api/v1/admin/libraries/<id>" with the id percent-encoded.
    static QString libraryPath(const QString &libraryId);

private:
    // The three scans: a POST of `path` without body, 120 s to answer.
    // Static and given the client, so that the API object may go while a
    // call waits.
    static QCoro::Task<LibraryScanResult> _scan(std::shared_ptr<HttpClient> client, QString path);

    std::shared_ptr<HttpClient> _client;
};

// The API on the shared HTTP client; rebuilt when the client is replaced.
extern const Provider<LibraryManagementApi> libraryManagementApiProvider;

}  // namespace moravine
