// The collections endpoints against the fake server: paths with escaped
// ids, bodies, reading the reply, choosing the created or renamed playlist,
// and failures as ApiError with the status the synchronisation decides on.

#include "features/collections/data/collections_api.h"

#include "core/diagnostics/diag_log.h"
#include "core/network/api_error.h"
#include "core/network/http_client.h"
#include "support/api_failure.h"
#include "support/await_task.h"
#include "support/fake_collection_routes.h"
#include "support/fake_moravine_server.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QtTest>

using namespace moravine;
using moravine::test::failureOf;
using moravine::test::awaitTask;
using moravine::test::FakeMoravineServer;
using moravine::test::HttpResponse;

namespace {

// Keeps the ids in the order given, since createPlaylist may pick by position, and names each one
// "N " plus its id. An empty list still yields a playlists array, just with nothing in it.
QJsonObject playlistsReply(const QStringList &ids) {
    QJsonArray list;
    for (const QString &id : ids) list.append(QJsonObject{{"id", id}, {"name", "N " + id}});
    return QJsonObject{{"revision", 4}, {"playlists", list}};
}

}  // namespace

// Each test starts from a new server, backend and client, so revisions and favourites don't carry
// over. A test that needs a fixed reply routes the same method and path again after init() and
// expects that reply instead of the backend's.
class CollectionsApiTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeMoravineServer> _server;
    std::shared_ptr<test::FakeCollectionsBackend> _backend;
    std::shared_ptr<HttpCollectionsApi> _api;

private slots:
    // A failed listen() leaves init() at the QVERIFY, before a client exists; Qt Test then skips
    // the test function.
    void init() {
        _server = std::make_unique<FakeMoravineServer>();
        QVERIFY(_server->listen());
        _backend = test::registerCollectionRoutes(*_server);
        HttpClientOptions options;
        options.baseUrl = _server->baseUrl().toString();
        _api = std::make_shared<HttpCollectionsApi>(std::make_shared<HttpClient>(options));
    }
    void cleanup() {
        // The client goes first, so it never outlives the server its base URL points at.
        _api.reset();
        _server.reset();
    }

    void idsAreEscapedInOneSegment() {
        awaitTask(_api->addFavoriteTrack(QStringLiteral("a/b c")));
        QCOMPARE(_server->lastRequest().method, QByteArray("PUT"));
        // The slash must arrive as %2F: left bare, it would split the id into two path segments.
        // The backend check that follows shows the id decoded back to "a/b c".
        QCOMPARE(_server->lastRequest().target, QByteArray("/api/v1/me/favorites/a%2Fb%20c"));
        QCOMPARE(_backend->of().favorites, QStringList{"a/b c"});
        // Marks such as ( ) ! ~ * ' stay as they are, while é becomes its two UTF-8 bytes, %C3%A9.
        QCOMPARE(CollectionsApiPaths().playlistTrack(QStringLiteral("p(1)!"), QStringLiteral("t~*'.-_é")),
                 QStringLiteral("/api/v1/me/playlists/p(1)!/tracks/t~*'.-_%C3%A9"));
    }

    // The steps build on one another: the playlist created first is filled, renamed, emptied and
    // deleted under the id the server gave it, so their order matters.
    void everyOperationReadsTheWholeSnapshot() {
        const Playlist created = awaitTask(_api->createPlaylist(QStringLiteral("local-1"), QStringLiteral("Road")));
        QCOMPARE(_server->lastRequest().jsonObject(), (QJsonObject{{"id", "local-1"}, {"name", "Road"}}));
        QCOMPARE(created.id, QStringLiteral("srv-1"));  // not listed under the sent id: the last one
        const CollectionsSnapshot added = awaitTask(_api->addTrackToPlaylist(created.id, QStringLiteral("t1")));
        QCOMPARE(added.playlists.first().trackIds, QStringList{"t1"});
        // The create and this add are the two changes made so far on a fresh backend, hence
        // revision 2.
        QCOMPARE(added.revision, std::optional<qint64>(2));
        // The result is optional, so it is checked before it is dereferenced.
        const auto renamed = awaitTask(_api->renamePlaylist(created.id, QStringLiteral("Trip")));
        QVERIFY(renamed);
        QCOMPARE(renamed->name, QStringLiteral("Trip"));
        QCOMPARE(_server->lastRequest().method, QByteArray("PATCH"));
        awaitTask(_api->removeTrackFromPlaylist(created.id, QStringLiteral("t1")));
        awaitTask(_api->deletePlaylist(created.id));
        CollectionsSnapshot import;
        import.favoriteTrackIds = {"x"};
        awaitTask(_api->importCollections(import));
        QCOMPARE(_server->lastRequest().jsonObject().value("favorite_track_ids").toArray(), QJsonArray{"x"});
        const CollectionsSnapshot fetched = awaitTask(_api->fetchCollections());
        QCOMPARE(fetched.favoriteTrackIds, QStringList{"x"});
        QVERIFY(fetched.playlists.isEmpty());
    }

    void createdPlaylistChoice_data() {
        QTest::addColumn<QStringList>("replyIds");
        QTest::addColumn<QString>("expected");
        // The sent id is p1. Listing it first means that always taking the last playlist would
        // give q9 and fail this row; in the next row, taking the first would give q7 instead of
        // q8.
        QTest::newRow("sent id listed") << QStringList{"p1", "q9"} << "p1";
        QTest::newRow("sent id missing: last") << QStringList{"q7", "q8"} << "q8";
    }
    void createdPlaylistChoice() {
        QFETCH(QStringList, replyIds);
        QFETCH(QString, expected);
        _server->route("POST", "/api/v1/me/playlists", HttpResponse::json(playlistsReply(replyIds)));
        QCOMPARE(awaitTask(_api->createPlaylist(QStringLiteral("p1"), QStringLiteral("n"))).id, expected);
    }

    // With an empty list there is no last playlist to fall back on, so the call fails. The error
    // carries no status because it comes from reading the reply.
    void createWithoutPlaylistsFails() {
        _server->route("POST", "/api/v1/me/playlists", HttpResponse::json(playlistsReply({})));
        const ApiError error = failureOf(_api->createPlaylist(QStringLiteral("p1"), QStringLiteral("n")));
        QCOMPARE(error.message(), HttpCollectionsApi::missingCreatedMessage);
        QVERIFY(!error.statusCode());
    }

    // Unlike a create, a rename does not fall back to the last playlist: a reply listing only
    // "other" gives an empty result, not an error.
    void renameOfAPlaylistTheReplyLacksIsNone() {
        _server->route("PATCH", "/api/v1/me/playlists/:id", HttpResponse::json(playlistsReply({"other"})));
        QVERIFY(!awaitTask(_api->renamePlaylist(QStringLiteral("p1"), QStringLiteral("n"))));
    }

    void replyThatIsNoObjectIsInvalid() {
        // Valid JSON, but an array at the top level where the client needs an object.
        const HttpResponse array = HttpResponse::json(QJsonArray{1, 2});
        _server->route("GET", "/api/v1/me/collections", array);
        _server->route("PUT", "/api/v1/me/favorites/:track", array);
        _server->route("DELETE", "/api/v1/me/playlists/:id", array);
        // The log is shared by the whole process, so earlier tests may have added such entries;
        // only the growth is compared, one entry for each of the three failed calls.
        const int errorsBefore = int(DiagLog::exportText().count(QStringLiteral("action=operation_failed")));
        const QList<ApiError> errors{failureOf(_api->fetchCollections()),
                                     failureOf(_api->addFavoriteTrack(QStringLiteral("t"))),
                                     failureOf(_api->deletePlaylist(QStringLiteral("p")))};
        for (const ApiError &error : errors) {
            QCOMPARE(error.message(), HttpCollectionsApi::invalidDataMessage);
            QVERIFY(!error.statusCode());
        }
        QCOMPARE(int(DiagLog::exportText().count(QStringLiteral("action=operation_failed"))), errorsBefore + 3);
    }

    // A refusal by the server keeps its status and message, while a server that cannot be reached
    // gives an error without a status, which lets a caller tell the two apart.
    void statusesReachTheCaller() {
        const ApiError missing = failureOf(_api->removeFavoriteTrack(QStringLiteral("nope")));
        QCOMPARE(missing.statusCode(), std::optional<int>(404));
        QCOMPARE(missing.message(), QStringLiteral("favorite not found"));
        _server->stop();
        const ApiError offline = failureOf(_api->fetchCollections());
        QVERIFY(!offline.statusCode());
        QCOMPARE(offline.message(), QString(ApiError::networkUnreachable));
    }
};

MORAVINE_TEST_CORE_MAIN(CollectionsApiTest)
#include "tst_collections_api.moc"
