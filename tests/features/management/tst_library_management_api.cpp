// The library management calls against the fake server: each request's
// method, path, query and body (key order included), ids percent-encoded in
// paths, the scans' time limits, the answers read into records, every
// failure as ApiError (with the server's message and status, or the read
// failure's text without a status), and administrator rights enforced by
// the server (403 for a plain user).

#include "core/network/api_error.h"
#include "core/network/http_client.h"
#include "core/network/http_client_provider.h"
#include "core/providers/provider_container.h"
#include "features/management/application/library_admin_providers.h"
#include "features/management/data/library_management_api.h"
#include "support/api_failure.h"
#include "support/await_task.h"
#include "support/fake_auth_routes.h"
#include "support/fake_library_admin_routes.h"
#include "support/fake_moravine_server.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

using namespace moravine;
using namespace moravine::test;

// Drives the HTTP client for the library management calls against a fake server on a local port
// and checks both ends: the value a call returns and the request the server recorded. Qt Test runs
// init() and cleanup() around each test function and each data row, so a test may change the
// seeded users, roots and library freely. awaitTask() is used where a call has to succeed,
// failureOf() where it has to fail. lastRequest() is the newest request, so it has to be checked
// before the next call goes out.
class LibraryManagementApiTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ProviderScope> _scope;
    std::unique_ptr<FakeMoravineServer> _server;
    std::shared_ptr<FakeAuthBackend> _auth;
    // The state behind the fake library routes. Tests change it to steer the next answers
    // (scanReplies, scanDelayMs, failNext) and read it to see what a request really changed.
    std::shared_ptr<FakeLibraryAdminBackend> _admin;
    std::shared_ptr<HttpLibraryManagementApi> _api;

    // Takes the address from _server, so it works only after init() has created the server.
    // plainUsersAreRefused() uses it to get a second client next to the administrator's _api.
    std::shared_ptr<HttpLibraryManagementApi> apiAs(const QString &token) {
        return std::make_shared<HttpLibraryManagementApi>(clientSignedAs(token, _server->baseUrl()));
    }

private slots:
    void init() {
        _scope = std::make_unique<ProviderScope>();
        _server = std::make_unique<FakeMoravineServer>();
        // A failed QVERIFY returns from init() at once, and Qt Test then skips the test function,
        // so no test runs against a half-built fixture.
        QVERIFY(_server->listen());
        _auth = registerAuthRoutes(*_server);
        _auth->addUser({QStringLiteral("u1"), QStringLiteral("root"), QStringLiteral("pw"), QStringLiteral("admin")});
        _auth->addUser({QStringLiteral("u2"), QStringLiteral("ann"), QStringLiteral("pw"), QStringLiteral("user")});
        // A session names its user by the second field of addUser() ("root"), not by the id
        // ("u1"). The two users differ in the last field, which decides who gets 403.
        _auth->addSession(QStringLiteral("admin-token"), QStringLiteral("root"));
        _auth->addSession(QStringLiteral("user-token"), QStringLiteral("ann"));
        _admin = registerLibraryAdminRoutes(*_server);
        // The library routes look up tokens among the same users and sessions. The 403 answers in
        // plainUsersAreRefused() depend on this link.
        _admin->auth = _auth;
        // The slash in "r/1" is deliberate: root ids travel in queries and bodies, and must come
        // back unchanged from both.
        _admin->roots = {FakeLibraryRoot{QStringLiteral("r/1"), QStringLiteral("Music")},
                         FakeLibraryRoot{QStringLiteral("r2"), QStringLiteral("More")}};
        // Only the deepest folder is registered. Browsing the root still lists "Jazz" as an entry
        // with children, because "Jazz/Live" lies beneath it.
        _admin->addTreePath(QStringLiteral("r/1"), QStringLiteral("Jazz/Live"));
        _admin->addTreePath(QStringLiteral("r/1"), QStringLiteral("Rock"));
        _admin->addTreePath(QStringLiteral("r2"), QStringLiteral("Pop"));
        // The id holds a blank and a slash, so a path built without encoding would miss this
        // library. The 5 is its track count, which comes back from fetchStatus() and as the total
        // of a scan with no queued reply.
        _admin->libraries = {FakeLibrary{QStringLiteral("a b/c"), QStringLiteral("Odd id"), QStringLiteral("music"), 5, {}}};
        _api = apiAs(QStringLiteral("admin-token"));
    }

    // The client goes before the server it talks to, and the provider scope goes last. _auth is
    // left alone here; the next init() replaces it.
    void cleanup() {
        _api.reset();
        _admin.reset();
        _server.reset();
        _scope.reset();
    }

    void libraryLifecycle() {
        const LibrarySummary created = awaitTask(_api->createLibrary(QStringLiteral("Jazz"), QStringLiteral("music_video")));
        QCOMPARE(created.name, QStringLiteral("Jazz"));
        QCOMPARE(created.kind, QStringLiteral("music_video"));
        // Compared as bytes, so key order counts. A QJsonObject writes its keys sorted, which
        // would put "kind" before "name"; the body has to be built in a way that keeps the order
        // given.
        QCOMPARE(_server->lastRequest().body, QByteArray(R"({"name":"Jazz","kind":"music_video"})"));

        // The id comes from the server's answer to the create call, so rename and delete also
        // prove that it was read correctly.
        const LibrarySummary renamed = awaitTask(_api->renameLibrary(created.id, QStringLiteral("Jazz videos")));
        QCOMPARE(renamed.name, QStringLiteral("Jazz videos"));
        QCOMPARE(_server->lastRequest().method, QByteArray("PUT"));
        QCOMPARE(_server->lastRequest().body, QByteArray(R"({"name":"Jazz videos"})"));

        QList<LibrarySummary> all = awaitTask(_api->fetchLibraries());
        // The library seeded in init() plus the new one, which the server lists last. After the
        // delete only the seeded one is left.
        QCOMPARE(all.size(), 2);
        QCOMPARE(all.at(1).name, QStringLiteral("Jazz videos"));

        awaitTask(_api->deleteLibrary(created.id));
        QCOMPARE(_server->lastRequest().method, QByteArray("DELETE"));
        QCOMPARE(awaitTask(_api->fetchLibraries()).size(), 1);
    }

    void idsArePercentEncodedInPaths() {
        awaitTask(_api->renameLibrary(QStringLiteral("a b/c"), QStringLiteral("Renamed")));
        // target is the undecoded request target: the blank becomes %20 and the slash %2F. A bare
        // slash would split the id into two path segments and match another route or none.
        QCOMPARE(_server->lastRequest().target, QByteArray("/api/v1/admin/libraries/a%20b%2Fc"));
        QCOMPARE(_admin->libraries.first().name, QStringLiteral("Renamed"));
        const LibraryDirectory added =
            awaitTask(_api->addLibraryDirectory(QStringLiteral("a b/c"), QStringLiteral("r/1"), QStringLiteral("Rock")));
        QCOMPARE(_server->lastRequest().target, QByteArray("/api/v1/admin/libraries/a%20b%2Fc/directories"));
        // Encoding belongs to the path only; in the JSON body the root id keeps its plain slash.
        QCOMPARE(_server->lastRequest().body, QByteArray(R"({"root":"r/1","path":"Rock"})"));
        awaitTask(_api->removeLibraryDirectory(QStringLiteral("a b/c"), added.id));
        // Directory ids are numbers given out by the server, so the expected path is built from
        // the answer to the add call.
        QCOMPARE(_server->lastRequest().target,
                 QByteArray("/api/v1/admin/libraries/a%20b%2Fc/directories/") + QByteArray::number(added.id));
        QVERIFY(_admin->libraries.first().directories.isEmpty());
        // An id cannot reach another endpoint.
        const ApiError error = failureOf(_api->deleteLibrary(QStringLiteral("../../library/scan")));
        // Left unencoded, "../../library/scan" after /api/v1/admin/libraries/ would resolve to
        // /api/v1/library/scan. Encoded, it stays one segment that names no library, hence 404 and
        // no request recorded for the scan path.
        QCOMPARE(error.statusCode(), std::optional<int>(404));
        QVERIFY(_server->requestsTo(QStringLiteral("/api/v1/library/scan")).isEmpty());
    }

    void batchAndBrowse() {
        // An empty path selects the root folder itself. It has to be sent as "" and not left out,
        // as the body check below shows.
        const QList<LibraryDirectory> added = awaitTask(_api->addLibraryDirectories(
            QStringLiteral("a b/c"), {LibraryDirectorySelection{QStringLiteral("r2"), QStringLiteral("Pop")},
                                     LibraryDirectorySelection{QStringLiteral("r/1"), QString()}}));
        QCOMPARE(_server->lastRequest().body,
                 QByteArray(R"({"directories":[{"root":"r2","path":"Pop"},{"root":"r/1","path":""}]})"));
        QCOMPARE(added.size(), 2);
        // Answers keep the order of the request, so index 1 is root "r/1". Its path is the
        // server's full one, ending in the root's name "Music", not the empty path that was sent.
        QCOMPARE(added.at(1).path, QStringLiteral("/music/Music"));

        const QList<LibraryRoot> roots = awaitTask(_api->fetchLibraryRoots());
        QCOMPARE(roots.size(), 2);
        QCOMPARE(roots.first().id, QStringLiteral("r/1"));

        const LibraryRootBrowse top = awaitTask(_api->browseLibraryRoot(QStringLiteral("r/1"), QString()));
        // Kept in its own variable so the checks below stay tied to this request, whatever is sent
        // later.
        const RecordedRequest browse = _server->lastRequest();
        QVERIFY(browse.query.hasQueryItem(QStringLiteral("path")));  // sent, empty
        QCOMPARE(browse.queryValue(QStringLiteral("path")), QString());
        QCOMPARE(browse.queryValue(QStringLiteral("root")), QStringLiteral("r/1"));
        QVERIFY(top.occupied);  // the root itself was just added
        QCOMPARE(top.libraryName, std::optional<QString>(QStringLiteral("Odd id")));
        // "Jazz" and "Rock" from init(). Only "Jazz" has a folder beneath it, so only the first
        // entry has children.
        QCOMPARE(top.entries.size(), 2);
        QCOMPARE(top.entries.first().path, QStringLiteral("Jazz"));
        QVERIFY(top.entries.first().hasChildren);
        QVERIFY(!top.entries.last().hasChildren);
        const LibraryRootBrowse jazz = awaitTask(_api->browseLibraryRoot(QStringLiteral("r/1"), QStringLiteral("Jazz")));
        QCOMPARE(jazz.entries.size(), 1);
        // Entry paths count from the root, not from the folder being browsed: "Jazz/Live", not
        // "Live". An entry's path can therefore be passed straight back to browseLibraryRoot().
        QCOMPARE(jazz.entries.first().path, QStringLiteral("Jazz/Live"));
    }

    void scansAndWatcher() {
        // Answers the first scan only. It carries one track and no total, so the total of 1 below
        // is counted from the track list; the later scans get the fake's own answer.
        _admin->scanReplies.append(
            HttpResponse::json(QJsonObject{{"tracks", QJsonArray{QJsonObject{{"id", "t1"}}}}, {"scanned_at", "2024-05-01T10:00:00Z"}}));
        const LibraryScanResult full = awaitTask(_api->scanFullLibrary());
        QCOMPARE(full.total, 1);
        QCOMPARE(_server->lastRequest().path, QStringLiteral("/api/v1/library/scan"));
        QCOMPARE(_server->lastRequest().method, QByteArray("POST"));
        QVERIFY(_server->lastRequest().body.isEmpty());
        awaitTask(_api->scanIncrementalLibrary());
        QCOMPARE(_server->lastRequest().path, QStringLiteral("/api/v1/library/scan/incremental"));
        awaitTask(_api->scanMusicVideos());
        QCOMPARE(_server->lastRequest().path, QStringLiteral("/api/v1/mv/scan"));

        const LibraryStatus status = awaitTask(_api->fetchStatus());
        QVERIFY(status.lastScannedAt);
        // The 5 is the seeded library's count; the one track in the queued scan reply does not
        // change it.
        QCOMPARE(status.trackCount, 5);
        QCOMPARE(status.libraries.size(), 1);

        const LibraryWatchStatus watch = awaitTask(_api->updateWatchEnabled(false));
        QCOMPARE(_server->lastRequest().method, QByteArray("PUT"));
        QCOMPARE(_server->lastRequest().body, QByteArray(R"({"enabled":false})"));
        QVERIFY(!watch.enabled);
        awaitTask(_api->updateWatchEnabled(true));
        // Reads the flag back with a separate call, so it checks what the server kept and not just
        // the reply to the update.
        QVERIFY(awaitTask(_api->fetchWatchStatus()).enabled);
    }

    void aScanWaitsLongerThanOtherCalls() {
        // The shared client gives up after 60 s in all; a scan may take 120 s.
        HttpClientOptions options;
        options.baseUrl = _server->baseUrl().toString();
        // Shortened so that the test need not wait out the real limits. The scan answers after 900
        // ms, three times both values, and so succeeds only if the scan call brings its own
        // limits.
        options.receiveTimeout = std::chrono::milliseconds(300);
        options.deadline = std::chrono::milliseconds(300);
        HttpLibraryManagementApi api(clientSignedAs(QStringLiteral("admin-token"), options));
        _admin->scanDelayMs = 900;
        QCOMPARE(awaitTask(api.scanFullLibrary()).total, 5);
        _admin->scanDelayMs = 0;
        _admin->scanReplies.append(HttpResponse::json(QJsonObject{{"tracks", QJsonArray{}}}).withDelay(900));
        // Status reads keep the client's limits.
        _server->route("GET", QStringLiteral("/api/v1/library/status"),
                       HttpResponse::json(QJsonObject{}).withDelay(900));
        // The status answer is also held back for 900 ms, but this call runs under the client's
        // 300 ms and has to time out. A longer limit set for every call would fail here.
        const ApiError slow = failureOf(api.fetchStatus());
        QCOMPARE(slow.message(), QString(ApiError::networkRequestTimedOut));
    }

    void failuresAreApiErrors_data() {
        QTest::addColumn<int>("replyStatus");
        QTest::addColumn<QByteArray>("replyBody");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("status");  // 0: none
        // The body has both "error" and "message", and "message" wins. The "not offered" row has
        // only "error", so that text is used instead.
        QTest::newRow("scan already running") << 409 << QByteArray(R"({"error":"conflict","message":"A library scan is already running"})")
                                              << "A library scan is already running" << 409;
        // The server answered 200, so the failure comes from reading the record: the reader's own
        // text and no status.
        QTest::newRow("no scan time") << 200 << QByteArray(R"({"tracks":[{"id":"t"}]})") << "Invalid library scan timestamp" << 0;
        QTest::newRow("not offered") << 405 << QByteArray(R"({"error":"no route"})") << "no route" << 405;
        // No server message can be read from this body, so a general text is used, but the 502 is
        // kept.
        QTest::newRow("not JSON") << 502 << QByteArray("<html>bad gateway</html>") << "Network request failed" << 502;
    }

    void failuresAreApiErrors() {
        QFETCH(int, replyStatus);
        QFETCH(QByteArray, replyBody);
        QFETCH(QString, message);
        QFETCH(int, status);
        // Sent as application/json even for the HTML body, so the body itself and not the content
        // type has to reveal that it is no JSON.
        _admin->scanReplies.append(HttpResponse::bytes(replyBody, "application/json", replyStatus));
        const ApiError error = failureOf(_api->scanFullLibrary());
        QCOMPARE(error.message(), message);
        QCOMPARE(error.statusCode(), status ? std::optional<int>(status) : std::nullopt);
    }

    void badRecordsFailWithoutStatus() {
        // The numeric id is accepted; the text "3" as track_count is what fails. The error has to
        // name that field so the bad record can be found.
        _server->route("GET", QStringLiteral("/api/v1/admin/libraries"),
                       HttpResponse::json(QJsonObject{{"libraries", QJsonArray{QJsonObject{{"id", 1}, {"track_count", "3"}}}}}));
        ApiError error = failureOf(_api->fetchLibraries());
        QVERIFY(!error.statusCode());
        QVERIFY2(error.message().contains(QStringLiteral("track_count")), qPrintable(error.message()));
        // Setting the route again replaces the previous answer. Here a bare list stands where an
        // object with "libraries" is expected.
        _server->route("GET", QStringLiteral("/api/v1/admin/libraries"), HttpResponse::json(QJsonArray{}));
        QVERIFY(!failureOf(_api->fetchLibraries()).statusCode());
        _server->route("GET", QStringLiteral("/api/v1/admin/library-roots"), HttpResponse::json(QJsonObject{{"roots", "r"}}));
        QVERIFY(!failureOf(_api->fetchLibraryRoots()).statusCode());
        _server->route("GET", QStringLiteral("/api/v1/admin/library-roots"), HttpResponse::json(QJsonObject{}));
        // A missing "roots" means no roots and is no error, unlike the text value just before,
        // which fails.
        QVERIFY(awaitTask(_api->fetchLibraryRoots()).isEmpty());
    }

    void plainUsersAreRefused_data() {
        QTest::addColumn<int>("call");
        // Each number selects a case in the switch of plainUsersAreRefused(). A new call needs
        // both a new case and a higher bound here.
        for (int call = 0; call < 6; ++call) QTest::newRow(qPrintable(QString::number(call))) << call;
    }

    void plainUsersAreRefused() {
        QFETCH(int, call);
        const auto api = apiAs(QStringLiteral("user-token"));
        // A number without a case would leave this error empty, and the 403 check below would then
        // fail.
        ApiError error;
        switch (call) {
        case 0: error = failureOf(api->fetchLibraries()); break;
        case 1: error = failureOf(api->createLibrary(QStringLiteral("x"), QStringLiteral("music"))); break;
        case 2: error = failureOf(api->fetchLibraryRoots()); break;
        case 3: error = failureOf(api->scanFullLibrary()); break;
        case 4: error = failureOf(api->updateWatchEnabled(true)); break;
        case 5: error = failureOf(api->deleteLibrary(QStringLiteral("a b/c"))); break;
        }
        QCOMPARE(error.statusCode(), std::optional<int>(403));
        QCOMPARE(error.message(), QStringLiteral("Administrator access required"));
        // The refused create and delete changed nothing: the seeded library is still the only one.
        // Likewise the refused scan left no scan time.
        QCOMPARE(_admin->libraries.size(), 1);
        QVERIFY(!_admin->lastScannedAt);
        // The status stays readable for every signed-in user.
        QCOMPARE(awaitTask(api->fetchStatus()).libraries.size(), 1);
    }

    void holdersFollowTheApi() {
        // Has to come before the first read, so that the holders fetch through _api and reach the
        // fake server.
        _scope->container().overrideWithValue<LibraryManagementApi>(libraryManagementApiProvider, _api);
        auto libraries = _scope->container().read(adminLibrariesProvider);
        QCOMPARE(awaitTask(libraries->future()).size(), 1);
        awaitTask(_api->createLibrary(QStringLiteral("New"), QStringLiteral("music")));
        // Invalidated, the next reader fetches again.
        _scope->container().invalidate(adminLibrariesProvider);
        auto again = _scope->container().read(adminLibrariesProvider);
        // libraries still holds the old notifier, so its address cannot be reused and a different
        // pointer really means a new notifier.
        QVERIFY(again != libraries);
        QCOMPARE(awaitTask(again->future()).size(), 2);
        // Makes the next request fail with 500. It has to be set before the watcher status is
        // read, since reading the provider starts the fetch.
        _admin->failNext = {500};
        _scope->container().invalidate(libraryWatchStatusProvider);
        auto watch = _scope->container().read(libraryWatchStatusProvider);
        QSignalSpy changed(watch.get(), &TracksAsyncNotifier::changed);
        // The read returns before the answer is in, so the check is repeated while the event loop
        // runs, until the error shows or the wait ends.
        QTRY_VERIFY(watch->hasError());
    }
};

// The .moc include that follows has to stay: the Q_OBJECT class is declared in a .cpp, and without
// its generated code the test does not link.
MORAVINE_TEST_MAIN(LibraryManagementApiTest)
#include "tst_library_management_api.moc"
