// Folder browsing against the fake server: reading a level's reply, loading
// a level's tracks by id, the library id kept to one path segment, folder
// artwork only on the server's own address, the page's back protocol, a
// late reply for a folder already left, taps that play the level, the
// selection and the stored view settings.

#include "core/network/api_error.h"
#include "core/network/http_client.h"
#include "core/network/http_client_provider.h"
#include "core/network/media_access_token.h"
#include "core/providers/provider_container.h"
#include "core/storage/preference_store.h"
#include "core/storage/preference_store_provider.h"
#include "core/routing/folders_back_requests.h"
#include "features/folders/data/folders_api.h"
#include "features/folders/presentation/folders_page_controller.h"
#include "features/player/application/player_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "library/data/tracks_api.h"
#include "l10n/app_localizations.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_folder_routes.h"
#include "support/fake_moravine_server.h"
#include "support/scripted_audio_backend.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace moravine;
using namespace moravine::test;

namespace {

// Builds the reply for one folder level. Without a `mount` argument it claims mount 1;
// `std::nullopt` is for libraries without mounts and for replies that name none.
QJsonObject level(const QString &path, const QStringList &dirs, const QStringList &ids, std::optional<int> mount = 1) {
    QJsonObject o{{"path", path},
                  {"directories", QJsonArray::fromStringList(dirs)},
                  {"track_ids", QJsonArray::fromStringList(ids)}};
    // With no mount the key is left out altogether, not written as null, so the reader meets a
    // reply in which `mount_id` is absent.
    if (mount) o.insert("mount_id", *mount);
    return o;
}

}  // namespace

// Runs the folder API, the level loader and the page controller against a fake HTTP server. init()
// gives each test and data row its own server, preference file, player and provider scope; a test
// then scripts replies in `_folders` and drives the code with real requests. FoldersPageController
// takes no arguments here, so the overrides from init() must stand before one is built. Pages are
// locals of the test, so they are gone before cleanup() takes the scope and server away.
class FoldersTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<ProviderScope> _scope;
    std::unique_ptr<FakeMoravineServer> _server;
    std::shared_ptr<DemoLibrary> _library;
    // Scripted replies, keyed by library, mount and path. A test may add to them after init(), as
    // long as the level is in place before it is requested.
    std::shared_ptr<FakeFoldersBackend> _folders;
    std::shared_ptr<HttpClient> _client;
    std::shared_ptr<PlayerController> _player;
    std::shared_ptr<PreferenceStore> _prefs;

    // Keeps the requests under the libraries path, in the order of `requests()`. Both `/browse`
    // and `/browse/ids` match, while fetches of the tracks themselves do not, so a count of 2
    // means one level request and one for its ids.
    QList<RecordedRequest> browseRequests() const {
        QList<RecordedRequest> out;
        for (const RecordedRequest &r : _server->requests())
            if (r.path.startsWith(QLatin1String("/api/v1/libraries/"))) out.append(r);
        return out;
    }

    // Library "1": mounts 7 and 8; mount 7 holds a/b/c with two tracks at each level.
    void scriptLibrary() {
        // A key without a mount is the library's first level. Its reply lists mounts instead of
        // directories, so a page has to go through openMount() before it reaches a folder.
        _folders->levels.insert(FakeFoldersBackend::key("1", std::nullopt, ""),
                                QJsonObject{{"level", "mounts"},
                                            {"mounts", QJsonArray{QJsonObject{{"id", 7}, {"name", "Music"}, {"path", "/srv/music"}},
                                                                  QJsonObject{{"id", 8}, {"name", "More"}, {"path", "/srv/more"}}}}});
        // Each entry is the parent of the next one, and the position decides the tracks: "a/b" is
        // entry 2 and gets tracks 4 and 5.
        const QStringList paths{"", "a", "a/b", "a/b/c"};
        for (int i = 0; i < paths.size(); ++i) {
            // A level lists its child by bare name, not by full path: for "a" the next entry is
            // "a/b", whose last part is "b". The last entry has no next one, so its directory list
            // is empty.
            const QString next = i + 1 < paths.size() ? paths.at(i + 1).section('/', -1) : QString();
            _folders->levels.insert(FakeFoldersBackend::key("1", 7, paths.at(i)),
                                    level(paths.at(i), next.isEmpty() ? QStringList{} : QStringList{next},
                                          {DemoLibrary::trackId(2 * i), DemoLibrary::trackId(2 * i + 1)}, 7));
        }
    }

private slots:
    // Tests compare English texts such as "3 tracks", so the language must not depend on the
    // machine.
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }

    // Runs before every test function and every data row, so scripted levels, recorded requests
    // and stored preferences do not carry over.
    void init() {
        _dir = std::make_unique<QTemporaryDir>();
        _scope = std::make_unique<ProviderScope>();
        _server = std::make_unique<FakeMoravineServer>();
        // Must come before `baseUrl()` is read below, since the client and the player both take
        // the server's address from it.
        QVERIFY(_server->listen());
        _library = registerDemoLibraryRoutes(*_server, 40);
        _folders = registerFolderRoutes(*_server);
        HttpClientOptions options;
        options.baseUrl = _server->baseUrl().toString();
        _client = std::make_shared<HttpClient>(options);
        auto tracks = std::make_shared<TracksApi>(_client);
        // The page gets the same client and tracks API that the tests use directly, so its
        // requests end up in this server's record as well.
        _scope->container().overrideWithValue(httpClientProvider, _client);
        _scope->container().overrideWithValue(tracksApiProvider, tracks);
        // The file lies in this test's own temporary folder, so a new store starts without saved
        // view settings.
        _prefs = std::make_shared<PreferenceStore>(_dir->filePath(QStringLiteral("prefs.json")));
        _scope->container().overrideWithValue(preferenceStoreProvider, _prefs);
        PlayerControllerDependencies deps;
        const QString base = options.baseUrl;
        // Both callbacks outlive init(), so they capture by value: a copy of the address, and a
        // shared pointer that keeps the tracks API alive as long as the player holds it.
        deps.readServerBaseUrl = [base]() { return base; };
        deps.loadTracksByIds = [tracks](QStringList ids) { return tracks->fetchAllTracksByIds(ids); };
        _player = std::make_shared<PlayerController>(std::make_shared<ScriptedAudioBackend>(), std::move(deps));
        _scope->container().overrideWithValue(playerControllerProvider, _player);
        // This object is a singleton and is not rebuilt with the scope. Clearing the flag keeps a
        // page left open by one test from making the next one start with back enabled.
        FoldersBackRequests::instance().setCanHandleBack(false);
    }

    // Takes things down from user to used: the player is disposed while the scope and server still
    // exist, then the scope goes, and the server last. The null check covers an init() that
    // returned early at `listen()`, before a player was made.
    void cleanup() {
        if (_player) _player->dispose();
        _player.reset();
        _scope.reset();
        _server.reset();
    }

    // ---- reading a level ----

    void readsALevel_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("directories");
        QTest::addColumn<QString>("level");
        QTest::addColumn<int>("mount");  // -1: none
        QTest::addColumn<int>("firstMountId");  // -1: no mounts
        // A reply with no keys is valid: the level falls back to "folders", the path to empty and
        // the mount to none.
        QTest::newRow("empty object") << QByteArray("{}") << "" << QStringList{} << "folders" << -1 << -1;
        // Scalars are read leniently: the number 1 becomes the name "1", and 3.9 is cut to mount
        // 3, not rounded to 4.
        QTest::newRow("names as text, truncated mount")
            << QByteArray(R"({"directories":[1,"x"],"mount_id":3.9,"path":"a/b"})") << "a/b" << QStringList{"1", "x"}
            << "folders" << 3 << -1;
        // Of the three entries the bare 7 is skipped because it is no object, which leaves two.
        // The first has no `id` and gets 0. A null `path` reads as empty.
        QTest::newRow("mount level, mount without id")
            << QByteArray(R"({"level":"mounts","mounts":[{"name":"M"},7,{"id":2}],"path":null})") << "" << QStringList{}
            << "mounts" << -1 << 0;
    }
    void readsALevel() {
        QFETCH(QByteArray, reply);
        const LibraryBrowsePage page = LibraryBrowsePage::fromJson(QJsonDocument::fromJson(reply).object());
        QTEST(page.path, "path");
        QTEST(page.directories, "directories");
        QTEST(page.level, "level");
        QFETCH(int, mount);
        // The data table has no column type for "no mount", so -1 is turned back into `nullopt`
        // before comparing.
        QCOMPARE(page.mount, mount < 0 ? std::nullopt : std::optional<int>(mount));
        QFETCH(int, firstMountId);
        if (firstMountId < 0) QVERIFY(page.mounts.isEmpty());
        else {
            QCOMPARE(page.mounts.size(), 2);
            QCOMPARE(page.mounts.first().id, firstMountId);
        }
        // None of the rows carries these lists; a missing list has to read as empty and must not
        // fail the whole level.
        QVERIFY(page.trackIds.isEmpty() && page.breadcrumb.isEmpty() && page.directoryArtwork.isEmpty());
    }

    // Here leniency ends: a list that is an object, a mount id given as text (even the numeric
    // "3") and a top-level array are errors, not empty levels.
    void wrongTypesFailWithoutStatus_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("directories as object") << QByteArray(R"({"directories":{"a":1}})");
        QTest::newRow("mount_id as text") << QByteArray(R"({"mount_id":"3"})");
        QTest::newRow("not an object") << QByteArray(R"([1,2])");
    }
    void wrongTypesFailWithoutStatus() {
        QFETCH(QByteArray, reply);
        // `rawLevels` takes bytes where `levels` takes objects, which lets the last row send an
        // array as the whole reply.
        _folders->rawLevels.insert(FakeFoldersBackend::key("9", std::nullopt, ""), reply);
        HttpFoldersApi api(_client);
        try {
            awaitTask(api.browseLibrary("9", std::nullopt, "", 100, 0));
            // Reached only if the reply was accepted, since browseLibrary() throws on the expected
            // path.
            QFAIL("no failure");
        } catch (const ApiError &error) {
            // The failure lies in the reply's content and not in an HTTP status, so the error
            // carries no status code, yet it still needs a message to show.
            QVERIFY(!error.statusCode());
            QVERIFY(!error.message().isEmpty());
        }
    }

    // ---- loading a level's tracks ----

    void levelTracksComeFromTheIdList_data() {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<int>("selectionMount");  // -1: none
        QTest::addColumn<QString>("idsMountQuery");  // "-": no ids request; "": no mount key
        QTest::addColumn<QStringList>("expected");
        QJsonArray embedded;
        for (int i = 10; i < 20; ++i) embedded.append(QJsonObject{{"id", DemoLibrary::trackId(i)}, {"title", "x"}});
        // The ids are deliberately in the order 1, 0: the loaded tracks must follow the list's
        // order, not the library's. The embedded tracks 10 to 19 differ from them, so using the
        // wrong source would show.
        QJsonObject withIds = level("p", {}, {DemoLibrary::trackId(1), DemoLibrary::trackId(0)});
        withIds.insert("tracks", embedded);
        QTest::newRow("own ids win over embedded tracks")
            << withIds << 1 << "-" << QStringList{DemoLibrary::trackId(1), DemoLibrary::trackId(0)};
        // The reply names mount 5 and the selection mount 1; the second request must go by the
        // reply.
        QTest::newRow("no ids: the reply's mount") << level("p", {}, {}, 5) << 1 << "5" << QStringList{DemoLibrary::trackId(3)};
        QTest::newRow("no ids nor reply mount: the selection's") << level("p", {}, {}, std::nullopt) << 4 << "4"
                                                                  << QStringList{DemoLibrary::trackId(3)};
        QTest::newRow("no mount anywhere: no key") << level("p", {}, {}, std::nullopt) << -1 << ""
                                                    << QStringList{DemoLibrary::trackId(3)};
        // A mount level has neither ids nor a path of its own, so its embedded tracks are taken as
        // they are, without a second request.
        QJsonObject mounts{{"level", "mounts"}, {"tracks", embedded}};
        QStringList embeddedIds;
        for (int i = 10; i < 20; ++i) embeddedIds << DemoLibrary::trackId(i);
        QTest::newRow("mount level: one request") << mounts << -1 << "-" << embeddedIds;
    }
    void levelTracksComeFromTheIdList() {
        QFETCH(QJsonObject, reply);
        QFETCH(int, selectionMount);
        QFETCH(QString, idsMountQuery);
        const std::optional<int> mount = selectionMount < 0 ? std::nullopt : std::optional<int>(selectionMount);
        // Scripted under the selection's mount, because that is what the first request sends; the
        // mount inside the reply matters only for the request for ids.
        _folders->levels.insert(FakeFoldersBackend::key("1", mount, "p"), reply);
        // The same track is answered for no mount, 4 and 5. A wrong mount would therefore still
        // load track 3, which is why the query itself is checked below.
        for (const QString &m : {QString(), QStringLiteral("4"), QStringLiteral("5")})
            _folders->ids.insert("1|" + m + "|p", {DemoLibrary::trackId(3)});
        const FolderLevel loaded = awaitTask(loadFolderLevel(std::make_shared<HttpFoldersApi>(_client),
                                                             std::make_shared<TracksApi>(_client),
                                                             FolderSelection{"1", "Lib", mount, "p"}));
        QStringList ids;
        for (const Track &t : loaded.tracks) ids << t.id;
        QTEST(ids, "expected");
        const QList<RecordedRequest> browse = browseRequests();
        QCOMPARE(browse.first().queryValue("limit"), QStringLiteral("100"));
        QCOMPARE(browse.first().queryValue("offset"), QStringLiteral("0"));
        // Checks that the key is present, apart from its value.
        QVERIFY(browse.first().query.hasQueryItem("path"));
        if (idsMountQuery == "-") {
            QCOMPARE(browse.size(), 1);
        } else {
            QCOMPARE(browse.size(), 2);
            QVERIFY(browse.last().path.endsWith("/browse/ids"));
            // The value alone can't tell a missing `mount` from an empty one, so the presence of
            // the key is checked first. An expected "" means the key must be absent.
            QCOMPARE(browse.last().query.hasQueryItem("mount"), !idsMountQuery.isEmpty());
            QCOMPARE(browse.last().queryValue("mount"), idsMountQuery);
            QCOMPARE(browse.last().queryValue("path"), QStringLiteral("p"));
        }
        // The embedded tracks are already complete for this case, so nothing may be fetched by id.
        if (reply.value("level") == "mounts")
            QVERIFY(_server->requestsTo(QStringLiteral("/api/v1/tracks")).isEmpty());
    }

    // ---- the library id stays one path segment ----

    void libraryIdIsOneSegment_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("targetPath");
        QTest::newRow("slash and query") << "a/b?c=1" << QByteArray("/api/v1/libraries/a%2Fb%3Fc%3D1/browse");
        QTest::newRow("dots inside") << "../x" << QByteArray("/api/v1/libraries/..%2Fx/browse");
        QTest::newRow("hash and space") << "l #1" << QByteArray("/api/v1/libraries/l%20%231/browse");
    }
    void libraryIdIsOneSegment() {
        QFETCH(QString, id);
        QFETCH(QByteArray, targetPath);
        _folders->levels.insert(FakeFoldersBackend::key(id, std::nullopt, ""), level("", {"d"}, {}));
        HttpFoldersApi api(_client);
        const LibraryBrowsePage page = awaitTask(api.browseLibrary(id, std::nullopt, "", 100, 0));
        QCOMPARE(page.directories, QStringList{"d"});
        const RecordedRequest request = browseRequests().first();
        // Compares the raw request target, since in a decoded path %2F and a real slash would look
        // alike. The id's own question mark is encoded, so the first plain one starts the query.
        QCOMPARE(request.target.left(request.target.indexOf('?')), targetPath);
        // The round trip: decoded on the server side, the segment gives back the id that was asked
        // for.
        QCOMPARE(_folders->requestedLibraries, QStringList{id});
    }

    // Encoding can't help here, because dots are left as they are and a segment of "." or ".." is
    // resolved away as a path step. Such ids fail in both calls before anything is sent. "../x"
    // above is different: its slash is encoded, so it stays an ordinary segment.
    void aDotsOnlyLibraryIdIsRefused() {
        HttpFoldersApi api(_client);
        for (const QString &id : {QStringLiteral(".."), QStringLiteral(".")}) {
            QVERIFY_THROWS_EXCEPTION(ApiError, awaitTask(api.browseLibrary(id, std::nullopt, "", 100, 0)));
            QVERIFY_THROWS_EXCEPTION(ApiError, awaitTask(api.browseLibraryTrackIds(id, 1, "")));
        }
        QVERIFY(browseRequests().isEmpty());
    }

    // ---- folder artwork ----

    void folderArtworkStaysOnTheServer_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // Both slashes at the end of the base go, the old `size=64` gives way to 128 instead of
        // standing beside it, and the encoded %2F in `p` stays encoded.
        QTest::newRow("trailing slashes, size replaced, token added")
            << "http://nas.local:4533//" << "/api/v1/folders/art?p=a%2Fb&size=64"
            << "http://nas.local:4533/api/v1/folders/art?p=a%2Fb&size=128&access_token=tok";
        QTest::newRow("base with a path") << "https://h/app/" << "/art" << "https://h/app/art?size=128&access_token=tok";
        // An empty path gives an empty result, not the server's bare address with a token on it.
        QTest::newRow("no artwork") << "http://h" << "" << "";
        // Appended to the base, a "//host" path is still a path on the server.
        QTest::newRow("protocol-relative stays a path") << "http://h:1" << "//evil.example/a.jpg"
                                                        << "http://h:1//evil.example/a.jpg?size=128&access_token=tok";
        QTest::newRow("user info turns the host") << "http://h:1" << "@evil.example/a.jpg" << "";
        // Appended to a base without a port, ":8080" changes the port and not the path, which
        // counts as another server.
        QTest::newRow("another port") << "http://h" << ":8080/a.jpg" << "";
        QTest::newRow("a whole address") << "http://h" << "http://evil.example/a.jpg" << "";
    }
    void folderArtworkStaysOnTheServer() {
        QFETCH(QString, base);
        QFETCH(QString, path);
        // The token is static state that init() doesn't rebuild. It is set for the row's own base
        // before the address is built, and cleared afterwards so that other tests build theirs
        // without it.
        MediaAccessToken::useSession(base, QStringLiteral("tok"));
        QTEST(FoldersPageController::folderArtworkUrl(base, path, 128), "expected");
        MediaAccessToken::clear();
    }

    // ---- the page ----

    void backStepsUpToTheLibraryList() {
        scriptLibrary();
        FoldersPageController page;
        QVERIFY(!FoldersBackRequests::instance().canHandleBack());
        page.openLibrary("1", "Lib");
        QTRY_VERIFY(page.hasPage());
        QVERIFY(page.mountLevel());
        QCOMPARE(page.mounts().size(), 2);
        page.openMount(7);
        QTRY_VERIFY(page.hasPage());
        // Three steps without waiting for a reply: each builds on the path already selected, not
        // on the level last loaded, so the path is a/b/c whatever has arrived so far.
        page.enterFolder("a");
        page.enterFolder("b");
        page.enterFolder("c");
        QTRY_VERIFY(page.hasPage() && !page.loading());
        QCOMPARE(page.path(), QStringLiteral("a/b/c"));
        QCOMPARE(page.trackCount(), 2);

        // Each request of the root navigation is one step up.
        const QStringList paths{"a/b", "a", "", ""};
        for (int i = 0; i < paths.size(); ++i) {
            QVERIFY(FoldersBackRequests::instance().canHandleBack());
            FoldersBackRequests::instance().requestBack();
            // Checked without waiting: the selection moves within the request itself, and only the
            // level's content arrives later.
            QCOMPARE(page.path(), paths.at(i));
            QVERIFY(page.libraryOpen());
            QTRY_VERIFY(page.hasPage());
        }
        QCOMPARE(page.selection()->mount, std::nullopt);  // the library's first level again
        QVERIFY(page.mountLevel());
        FoldersBackRequests::instance().requestBack();
        QVERIFY(!page.libraryOpen());
        QVERIFY(!FoldersBackRequests::instance().canHandleBack());
        // With the list showing a request changes nothing.
        FoldersBackRequests::instance().requestBack();
        QVERIFY(!page.libraryOpen());
    }

    void aLibraryWithoutMountsStepsBackToTheList() {
        // With no mount in the selection or the replies, every level of this library is keyed by
        // path alone.
        _folders->levels.insert(FakeFoldersBackend::key("2", std::nullopt, ""), level("", {"x"}, {}, std::nullopt));
        _folders->levels.insert(FakeFoldersBackend::key("2", std::nullopt, "x"), level("x", {}, {}, std::nullopt));
        FoldersPageController page;
        page.openLibrary("2", "Two");
        QTRY_VERIFY(page.hasPage());
        QCOMPARE(page.breadcrumb().size(), 1);  // made from the library's name, disabled
        QCOMPARE(page.breadcrumb().first().toMap().value("label").toString(), QStringLiteral("Two"));
        QCOMPARE(page.breadcrumb().first().toMap().value("enabled").toBool(), false);
        page.enterFolder("x");
        page.handleBack();
        QCOMPARE(page.path(), QString());
        // There is no list of mounts between the root and the library list, so this second step
        // already closes the library.
        page.handleBack();
        QVERIFY(!page.libraryOpen());
    }

    void aFailedBrowseShowsTheErrorAndCanStepBack() {
        scriptLibrary();
        FoldersPageController page;
        page.openLibrary("1", "Lib");
        page.openMount(7);
        // No level is scripted under this name, so the server's answer is a failure.
        page.enterFolder("missing");
        QTRY_VERIFY(!page.errorText().isEmpty());
        // Told in the user's words, not as the server's reply.
        QCOMPARE(page.errorText(), AppLocalizations::of().text(QStringLiteral("failure.notFound")));
        QVERIFY(!page.hasPage());
        // The failed folder stays the current selection, so one step back leads to the root of
        // mount 7. Loading that level also clears the error.
        page.handleBack();
        QTRY_VERIFY(page.hasPage());
        QVERIFY(page.errorText().isEmpty());
        QCOMPARE(page.path(), QString());
    }

    void aLateReplyForAFolderLeftIsDropped() {
        scriptLibrary();
        // The folder "never" and track 30 occur in no other level here, so a late reply that got
        // through would be visible in the page's folders.
        _folders->levels.insert(FakeFoldersBackend::key("1", 7, "slow"),
                                level("slow", {"never"}, {DemoLibrary::trackId(30)}, 7));
        _folders->delays.insert(FakeFoldersBackend::key("1", 7, "slow"), 800);
        FoldersPageController page;
        page.openLibrary("1", "Lib");
        page.openMount(7);
        QTRY_VERIFY(page.hasPage());
        page.enterFolder("slow");
        page.handleBack();  // back to the mount root before the slow reply came
        QTRY_VERIFY(page.hasPage() && !page.loading());
        // Wait until the slow level was answered, then some.
        QTRY_VERIFY_WITH_TIMEOUT(_server->requestsTo(QStringLiteral("/api/v1/libraries/1/browse")).size() >= 3, 10000);
        // Longer than the 800 ms delay, so the slow reply has had time to arrive before the
        // checks. Without this wait the test would pass even if late replies were shown.
        QTest::qWait(1200);
        QCOMPARE(page.path(), QString());
        // "a" is the folder of the mount's root; "never" here would mean the abandoned reply had
        // replaced it.
        QCOMPARE(page.folders().first().toMap().value("name").toString(), QStringLiteral("a"));
        QVERIFY(!page.loading());
    }

    void aTapPlaysTheLevelFromThatTrack() {
        QStringList ids;
        for (int i = 0; i < 5; ++i) ids << DemoLibrary::trackId(i);
        _folders->levels.insert(FakeFoldersBackend::key("1", std::nullopt, ""), level("", {"sub"}, ids, std::nullopt));
        FoldersPageController page;
        QSignalSpy routes(&page, &FoldersPageController::routeRequested);
        page.openLibrary("1", "Lib");
        QTRY_COMPARE(page.trackCount(), 5);
        // The index counts tracks only: the level also holds the folder "sub", yet 2 means the
        // third track. The whole level becomes the queue, starting there.
        page.tapTrack(2);
        // Polled, because the player first loads the tracks by id from the server.
        QTRY_COMPARE(_player->state().queueTrackIds, ids);
        QCOMPARE(_player->state().currentIndex, 2);
        QTRY_COMPARE(routes.size(), 1);
        QCOMPARE(routes.first().first().toString(), QStringLiteral("/player"));
    }

    // "Edit info" opens the track editor on the page (its fields are the
    // track's), never the details page.
    void editInfoOpensTheEditor() {
        QStringList ids{DemoLibrary::trackId(0), DemoLibrary::trackId(1)};
        _folders->levels.insert(FakeFoldersBackend::key("1", std::nullopt, ""), level("", {}, ids, std::nullopt));
        FoldersPageController page;
        // Both signals are watched, so that opening the editor and also leaving the page would be
        // caught.
        QSignalSpy routes(&page, &FoldersPageController::routeRequested);
        QSignalSpy edits(&page, &FoldersPageController::editMetadataRequested);
        page.openLibrary("1", "Lib");
        QTRY_COMPARE(page.trackCount(), 2);
        page.triggerMenuAction(ids[1], QStringLiteral("editMetadata"));
        QCOMPARE(edits.size(), 1);
        QCOMPARE(edits.first().first().toString(), ids[1]);
        QCOMPARE(routes.size(), 0);
        QVERIFY(!page.metadataFields(ids[1]).value(QStringLiteral("title")).toString().isEmpty());
    }

    // With the auto-hide preference on, scrolling down by hand hides the
    // breadcrumb and toolbar, scrolling back up (or to the top) shows them;
    // without it nothing moves.
    void barsHideWhileScrollingDown() {
        FoldersPageController page;
        QSignalSpy changes(&page, &FoldersPageController::chromeChanged);
        // The arguments are the position, the change since the last call and whether the user
        // scrolled by hand.
        page.handleScroll(200, 40, true);
        QVERIFY(!page.chromeHidden());
        QCOMPARE(changes.size(), 0);
        awaitTask(_scope->container().read(playerPreferencesProvider)->setAutoHideLibraryChrome(true));
        QTest::qWait(50);
        page.handleScroll(200, 10, false);  // not the user's drag
        QVERIFY(!page.chromeHidden());
        // The comma expression scrolls again on every poll, because the changed preference may
        // reach the controller later than the first attempt. A single call before the wait could
        // come too early and never be repeated.
        QTRY_VERIFY((page.handleScroll(220, 30, true), page.chromeHidden()));
        // Position 0 shows the bars even though this move isn't by hand, unlike hiding, which
        // needs the user's drag.
        page.handleScroll(0, -220, false);  // back at the top
        QVERIFY(!page.chromeHidden());
        QTest::qWait(250);  // past the bars' own move
        page.handleScroll(100, 30, true);
        QVERIFY(page.chromeHidden());
        QTest::qWait(250);
        // Still 60 away from the top, so it is the upward direction that brings the bars back, not
        // the position.
        page.handleScroll(60, -40, true);
        QVERIFY(!page.chromeHidden());
    }

    void selection() {
        QStringList ids;
        for (int i = 0; i < 3; ++i) ids << DemoLibrary::trackId(i);
        _folders->levels.insert(FakeFoldersBackend::key("1", std::nullopt, ""), level("", {}, ids, std::nullopt));
        FoldersPageController page;
        page.openLibrary("1", "Lib");
        QTRY_COMPARE(page.trackCount(), 3);
        QCOMPARE(page.countText(), QStringLiteral("3 tracks"));
        // Entering the mode selects the given track at once, hence "1 selected".
        page.enterSelection(ids[1]);
        QVERIFY(page.selectionMode());
        QCOMPARE(page.countText(), QStringLiteral("1 selected"));
        page.tapTrack(0);  // toggles instead of playing
        QCOMPARE(page.selectedCount(), 2);
        page.toggleSelection(ids[0]);
        // Taking out the last selected track also ends the mode; there is no selection mode with
        // nothing selected.
        page.toggleSelection(ids[1]);
        QVERIFY(!page.selectionMode());
        page.enterSelection(ids[2]);
        page.selectAll();
        QCOMPARE(page.selectedCount(), 3);
        // No level is scripted for "x", and none is needed: the selection is dropped as soon as
        // the folder changes, before a reply.
        page.enterFolder("x");  // a new level clears the selection
        QVERIFY(!page.selectionMode());
        QCOMPARE(page.selectedCount(), 0);
        // The tap above must not have reached the player, so its queue is still empty.
        QVERIFY(_player->state().queueTrackIds.isEmpty());
    }

    void storedViewSettings_data() {
        QTest::addColumn<QString>("style");
        QTest::addColumn<double>("size");
        QTest::addColumn<QString>("expectedStyle");
        QTest::addColumn<double>("expectedSize");
        // Stored sizes are limited to the range 100 to 190: 500 comes out as 190, 50 as 100, and
        // 140 stays as it is. An unknown style falls back to "detailed".
        QTest::newRow("grid, too large") << "grid" << 500.0 << "grid" << 190.0;
        QTest::newRow("unknown style, too small") << "tiles" << 50.0 << "detailed" << 100.0;
        QTest::newRow("list") << "list" << 140.0 << "list" << 140.0;
    }
    void storedViewSettings() {
        QFETCH(QString, style);
        QFETCH(double, size);
        // Written before the page is built, so that it starts from the stored values, including
        // those out of range.
        _prefs->set(FoldersPageController::viewStyleKey, style);
        _prefs->set(FoldersPageController::gridSizeKey, size);
        FoldersPageController page;
        QTEST(page.viewStyle(), "expectedStyle");
        QTEST(page.gridSize(), "expectedSize");
        page.setViewStyle("grid");
        page.setGridSize(100);
        // A second controller shares only the preference store with the first, so it sees the new
        // values only if the setters saved them.
        FoldersPageController next;
        QCOMPARE(next.viewStyle(), QStringLiteral("grid"));
        QCOMPARE(next.gridSize(), 100.0);
    }
};

// The test class with its Q_OBJECT stands in this .cpp, so the generated .moc has to be included
// here, after the full class.
MORAVINE_TEST_MAIN(FoldersTest)
#include "tst_folders.moc"
