// The collections controller against the fake server with a real store:
// local-first mutations and their outbox items, the replay of offline edits
// under the server's playlist ids, the status rules of the outbox (a
// conflict or a rejected session keeps the item, a client error gives it
// up, a missing removal counts as done), owner switches during a run,
// the one-time import of adopted signed-out data and the sync triggers.

#include "features/collections/application/collections_controller.h"
#include "features/collections/data/collections_api.h"
#include "features/collections/data/collections_repository.h"

#include "core/diagnostics/diag_log.h"
#include "core/network/http_client.h"
#include "core/storage/preference_store.h"
#include "support/await_task.h"
#include "support/fake_collection_routes.h"
#include "support/fake_moravine_server.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

using namespace moravine;
using moravine::test::awaitTask;
using moravine::test::FakeMoravineServer;
using moravine::test::HttpResponder;
using moravine::test::HttpResponse;
using moravine::test::RecordedRequest;

namespace {

// An upper limit for a wait, not a delay: the tests go on as soon as the task is done.
constexpr std::chrono::seconds kLong{60};

// The name goes into the user name and the token, so two names on one server give two separate
// owners.
AuthSession session(const QString &base, const QString &name) {
    AuthSession s;
    s.serverBaseUrl = base;
    s.username = name;
    s.token = QStringLiteral("token-") + name;
    return s;
}

// Counts over the whole exported log, which goes on growing from test to test. Callers therefore
// take a count beforehand and compare the difference.
int logged(const QString &action) {
    return int(DiagLog::exportText().count(QStringLiteral("action=") + action));
}

// "METHOD target" of every request but the reads of the collection.
QStringList changes(const FakeMoravineServer &server) {
    // The order of arrival is kept, because the replay tests depend on which change was sent
    // first.
    QStringList out;
    for (const RecordedRequest &r : server.requests())
        if (r.path != QLatin1String("/api/v1/me/collections"))
            out << QString::fromLatin1(r.method + ' ' + r.target);
    return out;
}

}  // namespace

class CollectionsControllerTest : public QObject {
    Q_OBJECT

    QTemporaryDir _tmp;
    std::unique_ptr<FakeMoravineServer> _server;
    // The server side's collections. Held apart from the routes, so they can be read, edited by
    // hand and given to newly registered routes.
    std::shared_ptr<test::FakeCollectionsBackend> _backend;
    std::shared_ptr<PreferenceStore> _prefs;
    std::shared_ptr<StoredCollectionsRepository> _repository;
    std::shared_ptr<CollectionsApi> _api;
    std::shared_ptr<CollectionsController> _controller;

    // Also called while the server is stopped. The tests rely on its address staying the same over
    // a stop and restart, since the session names that address and the client keeps the one from
    // init().
    AuthSession ann() const { return session(_server->baseUrl().toString(), QStringLiteral("ann")); }
    AuthSession bob() const { return session(_server->baseUrl().toString(), QStringLiteral("bob")); }
    CollectionsScope scopeOf(const AuthSession &s) const { return CollectionsScope::fromSession(s); }

    // Returns once the store is loaded and the first run is over, so counts taken afterwards leave
    // out the start. A second call in a test replaces the controller but keeps the store, which
    // stands for a restart of the program.
    std::shared_ptr<CollectionsController> start(std::optional<AuthSession> s) {
        auto api = _api;
        _controller = CollectionsController::create(_repository, [api]() { return api; }, std::move(s));
        awaitTask(_controller->started(), kLong);
        awaitTask(_controller->settled(), kLong);
        return _controller;
    }
    void settle() { awaitTask(_controller->settled(), kLong); }
    // Reads through the repository and not from the controller, so it shows what would still be
    // there after a restart.
    CollectionsCache stored(const AuthSession &s) { return awaitTask(_repository->load(scopeOf(s))); }
    QStringList outboxActions(const AuthSession &s) {
        QStringList out;
        for (const auto &item : stored(s).outbox) out << collectionsOutboxActionName(item.action);
        return out;
    }

private slots:
    void init() {
        _server = std::make_unique<FakeMoravineServer>();
        QVERIFY(_server->listen());
        // Registers the collection routes and hands back the state behind them, which the tests
        // read as the server's truth.
        _backend = test::registerCollectionRoutes(*_server);
        _prefs = std::make_shared<PreferenceStore>(
            _tmp.filePath(QStringLiteral("%1.json").arg(QTest::currentTestFunction())));
        // Created once per test and shared by every controller the test starts; that is how stored
        // data passes from one to the next.
        _repository = std::make_shared<StoredCollectionsRepository>(_prefs);
        HttpClientOptions options;
        options.baseUrl = _server->baseUrl().toString();
        _api = std::make_shared<HttpCollectionsApi>(std::make_shared<HttpClient>(options));
    }
    void cleanup() {
        // A run still under way must end before the client and server go. The pointer is null in a
        // test that never calls start(), such as outboxReplayRules.
        if (_controller) awaitTask(_controller->settled(), kLong);
        _controller.reset();
        _api.reset();
        _server.reset();
    }

    void mutationsChangeTheStoredCacheFirst() {
        start(ann());
        auto &c = *_controller;
        // A blank id is an error of the caller and throws, unlike a change that has no effect,
        // which returns false.
        QVERIFY_THROWS_EXCEPTION(CollectionsArgumentError, awaitTask(c.addFavoriteTrack(QStringLiteral("  "))));
        // Blanks around the id are trimmed before it is stored, so the next line adds the same
        // track and reports no change.
        QVERIFY(awaitTask(c.addFavoriteTrack(QStringLiteral(" t1 "))));
        QVERIFY(!awaitTask(c.addFavoriteTrack(QStringLiteral("t1"))));
        const Playlist p = awaitTask(c.createPlaylist(QStringLiteral(" Road ")));
        QCOMPARE(p.name, QStringLiteral("Road"));
        QVERIFY(p.id.startsWith(QStringLiteral("playlist_")));
        // The name equals the stored one and nothing changes. The comparison respects case, so
        // "road" in the next line does count as a rename.
        QVERIFY(!awaitTask(c.renamePlaylist(p.id, QStringLiteral("Road"))));
        QVERIFY(awaitTask(c.renamePlaylist(p.id, QStringLiteral("road"))));
        // An unknown playlist is reported as false and does not throw.
        QVERIFY(!awaitTask(c.addTrackToPlaylist(QStringLiteral("unknown"), QStringLiteral("t1"))));
        QVERIFY(c.isFavoriteTrack(QStringLiteral(" t1")));
        QCOMPARE(c.state().playlistById(p.id)->name, QStringLiteral("road"));
        settle();
        // Everything reached the server; the view keeps the local playlist id.
        QVERIFY(stored(ann()).outbox.isEmpty());
        QCOMPARE(_backend->of().favorites, QStringList{"t1"});
        QCOMPARE(_backend->of().playlists.first().name, QStringLiteral("road"));
        QCOMPARE(c.state().playlists.size(), 1);
        // The server knows this playlist as srv-1, yet the sheet of playlists must go on using the
        // id that createPlaylist returned, or ids already held by callers would stop working.
        QCOMPARE(c.state().playlists.first().id, p.id);
        QCOMPARE(stored(ann()).mappedPlaylistId(p.id), std::optional<QString>(QStringLiteral("srv-1")));
    }

    void localFilesAreNeverNamedToTheServer() {
        start(ann());
        const QString local = QStringLiteral("local:/home/ann/Music/a.mp3");
        QVERIFY(awaitTask(_controller->addFavoriteTrack(local)));
        QVERIFY(awaitTask(_controller->addFavoriteTrack(QStringLiteral("t2"))));
        const Playlist p = awaitTask(_controller->createPlaylist(QStringLiteral("Mixed")));
        QVERIFY(awaitTask(_controller->addTrackToPlaylist(p.id, local)));
        settle();
        // Changes to local files must not sit in the outbox either. They could never be sent, and
        // would hold up the ones behind them.
        QVERIFY(stored(ann()).outbox.isEmpty());
        // Both path and body are checked for every request so far, since an id can travel in
        // either.
        for (const RecordedRequest &request : _server->requests()) {
            QVERIFY2(!request.path.contains(QLatin1String("local")), qPrintable(request.path));
            QVERIFY(!request.body.contains("local:"));
        }
        QCOMPARE(_backend->of().favorites, QStringList{"t2"});
        // The local entries stay in the lists, where they were put, through
        // this synchronisation, the next one and a restart.
        for (int round = 0; round < 3; ++round) {
            // Round 0 looks at the state after the edits' own runs, round 1 after one more full
            // run, and round 2 with a new controller on the same store.
            if (round == 1) awaitTask(_controller->sync(), kLong);
            if (round == 2) start(ann());
            // The server's list is just t2, so taking it over as it stands would lose the local
            // entry. It must also keep its place in front of t2.
            QCOMPARE(_controller->state().favoriteTrackIds, QStringList({local, QStringLiteral("t2")}));
            QCOMPARE(_controller->state().playlistById(p.id)->trackIds, QStringList{local});
            QCOMPARE(stored(ann()).snapshot.favoriteTrackIds, QStringList({local, QStringLiteral("t2")}));
        }
        // Removal works like the addition: it takes effect here and the server's entry stays
        // untouched.
        QVERIFY(awaitTask(_controller->removeFavoriteTrack(local)));
        settle();
        QCOMPARE(_controller->state().favoriteTrackIds, QStringList{QStringLiteral("t2")});
        CollectionsSnapshot adopted;
        adopted.favoriteTrackIds = {local, QStringLiteral("t3")};
        adopted.playlists = {Playlist{QStringLiteral("p"), QStringLiteral("P"), {local, QStringLiteral("t3")}, {}, {}}};
        // The one-time import has its own way of writing the collections, so the filter is checked
        // there separately, for favourites and for the tracks inside a playlist.
        const QJsonObject json = adopted.toRemoteImportJson();
        QCOMPARE(json.value(QLatin1String("favorite_track_ids")).toArray(), QJsonArray{QStringLiteral("t3")});
        QCOMPARE(json.value(QLatin1String("playlists")).toArray().first().toObject().value(QLatin1String("track_ids")).toArray(),
                 QJsonArray{QStringLiteral("t3")});
    }

    void offlineEditsReplayUnderTheServersId() {
        // Stopped before the controller starts, so not even the first run reaches the server.
        _server->stop();
        start(ann());
        // Taken after start(), whose own run is therefore not part of the difference checked
        // below.
        const int failures = logged(QStringLiteral("fallback_after_error"));
        const Playlist p = awaitTask(_controller->createPlaylist(QStringLiteral("P")));
        QVERIFY(awaitTask(_controller->addTrackToPlaylist(p.id, QStringLiteral("t"))));
        QVERIFY(awaitTask(_controller->renamePlaylist(p.id, QStringLiteral("Q"))));
        settle();
        // The edits wait in the order they were made. Creation has to stay first, because the two
        // others need the id its answer brings.
        QCOMPARE(outboxActions(ann()),
                 QStringList({"createPlaylist", "addTrackToPlaylist", "renamePlaylist"}));
        QCOMPARE(logged(QStringLiteral("fallback_after_error")), failures + 3);  // one per run
        QCOMPARE(_controller->state().playlists.first().name, QStringLiteral("Q"));

        QVERIFY(_server->restart());
        awaitTask(_controller->sync(), kLong);
        // The later two were queued under the local id. The answer to the POST maps it to srv-1,
        // and both then go out under that id within the same run.
        QCOMPARE(changes(*_server), QStringList({
            "POST /api/v1/me/playlists",
            "PUT /api/v1/me/playlists/srv-1/tracks/t",
            "PATCH /api/v1/me/playlists/srv-1",
        }));
        // The local id travels along in the body of the creation, while the server assigns its
        // own.
        QCOMPARE(_server->requestsTo("POST", "/api/v1/me/playlists").first().jsonObject().value("id").toString(), p.id);
        const CollectionsCache cache = stored(ann());
        QVERIFY(cache.outbox.isEmpty());
        QCOMPARE(cache.playlistIdMappings, (QList<std::pair<QString, QString>>{{p.id, "srv-1"}}));
        // Looked up by the local id: after the replay the view is built from the server's copy,
        // with its id mapped back.
        const auto shown = _controller->state().playlistById(p.id);
        QVERIFY(shown);
        QCOMPARE(shown->name, QStringLiteral("Q"));
        QCOMPARE(shown->trackIds, QStringList{"t"});
        QVERIFY(shown->createdAt);  // the server's copy
    }

    // An edit made while the server is away reaches it once the server
    // answers again, with no further edit or trigger.
    void pendingEditsAreRetriedOnceTheServerAnswers() {
        _server->stop();
        start(ann());
        // Short delays, 50 and 400 ms, so that the 700 ms wait below leaves room for more than one
        // failed attempt.
        _controller->setRetryDelays({std::chrono::milliseconds(50), std::chrono::milliseconds(400)});
        const Playlist p = awaitTask(_controller->createPlaylist(QStringLiteral("Made offline")));
        settle();
        QCOMPARE(outboxActions(ann()), QStringList{"createPlaylist"});
        // Still away after a few retries: nothing is lost, nothing is sent.
        QTest::qWait(700);
        QCOMPARE(outboxActions(ann()), QStringList{"createPlaylist"});

        QVERIFY(_server->restart());
        // No sync() and no edit comes between the restart and this wait, so only the controller's
        // own retry can empty the outbox.
        QTRY_VERIFY_WITH_TIMEOUT(stored(ann()).outbox.isEmpty(), 10000);
        // The failed attempts must not add up: one playlist made offline is one POST and one
        // playlist on the server.
        QCOMPARE(changes(*_server), QStringList{"POST /api/v1/me/playlists"});
        QCOMPARE(_backend->of().playlists.size(), 1);
        QCOMPARE(_backend->of().playlists.first().name, QStringLiteral("Made offline"));
        QCOMPARE(stored(ann()).mappedPlaylistId(p.id), std::optional<QString>(QStringLiteral("srv-1")));

        // Once everything went, the controller stops asking.
        settle();
        const int requests = _server->requestCount();
        // Longer than the longest retry delay of 400 ms, so a retry still pending would show up as
        // a request.
        QTest::qWait(600);
        QCOMPARE(_server->requestCount(), requests);
    }

    // The second column tells whether the item stays in the outbox. Among the client errors, 409,
    // 429 and 401 are kept because the same change may be accepted later; 403, 400 and 404 on an
    // addition are given up.
    void outboxStatusRules_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("kept");
        QTest::newRow("409 conflict") << 409 << true;
        QTest::newRow("429 busy") << 429 << true;
        QTest::newRow("500") << 500 << true;
        QTest::newRow("401 session rejected") << 401 << true;
        QTest::newRow("403 forbidden") << 403 << false;
        QTest::newRow("400 refused") << 400 << false;
        QTest::newRow("404 on an addition") << 404 << false;
    }
    void outboxStatusRules() {
        QFETCH(int, status);
        QFETCH(bool, kept);
        start(ann());
        const int refusalsLogged = logged(QStringLiteral("change_refused"));
        QSignalSpy refusedSignals(_controller.get(), &CollectionsController::changeRefused);
        // The pattern covers any track, so both additions meet the same status. Reads of the
        // collection still work, which the rebuilt view relies on.
        _server->route("PUT", "/api/v1/me/favorites/:track", HttpResponse::error(status, QStringLiteral("no")));
        QVERIFY(awaitTask(_controller->addFavoriteTrack(QStringLiteral("t1"))));
        QVERIFY(awaitTask(_controller->addFavoriteTrack(QStringLiteral("t2"))));
        settle();
        const QStringList sent = changes(*_server);
        // Two edits start two runs. With a kept item both runs try t1 and stop, so t2 is never
        // sent; otherwise each run or step moves on to the next item.
        if (kept) {
            // Each run stops at the first item; the one behind it never goes.
            QCOMPARE(sent, QStringList({"PUT /api/v1/me/favorites/t1", "PUT /api/v1/me/favorites/t1"}));
            QCOMPARE(stored(ann()).outbox.size(), 2);
            // Kept changes stay visible, since the view is the server's state with the outbox
            // applied on top.
            QCOMPARE(_controller->state().favoriteTrackIds, QStringList({"t1", "t2"}));
        } else {
            // Both given up, the view rebuilt from the server after each.
            QCOMPARE(sent, QStringList({"PUT /api/v1/me/favorites/t1", "PUT /api/v1/me/favorites/t2"}));
            QVERIFY(stored(ann()).outbox.isEmpty());
            QVERIFY(_controller->state().favoriteTrackIds.isEmpty());
        }
        // A refusal is logged and told once; kept items are not refusals.
        QCOMPARE(logged(QStringLiteral("change_refused")) - refusalsLogged, kept ? 0 : 2);
        QCOMPARE(refusedSignals.size(), kept ? 0 : 2);
        // Taking the refusals also empties the list, which the second call below confirms, so none
        // is told twice.
        const auto refused = _controller->takeRefusedChanges();
        QCOMPARE(refused.size(), kept ? 0 : 2);
        if (!kept) {
            QCOMPARE(refused.first().statusCode, status);
            QCOMPARE(*refused.first().item.trackId, QStringLiteral("t1"));
        }
        QVERIFY(_controller->takeRefusedChanges().isEmpty());
        // Once the server accepts, the kept items go, oldest first.
        _server->removeRoute("PUT", "/api/v1/me/favorites/:track");
        // The existing backend is passed in, so the new routes go on with the same collections and
        // do not start from empty ones.
        test::registerCollectionRoutes(*_server, nullptr, _backend);
        awaitTask(_controller->sync(), kLong);
        QVERIFY(stored(ann()).outbox.isEmpty());
        // Given-up changes must not come back: even with a willing server the sync has nothing
        // left to send for them.
        QCOMPARE(_backend->of().favorites, kept ? QStringList({"t1", "t2"}) : QStringList());
    }

    // A playlist the server refuses takes its track additions with it (they
    // name a playlist the server does not have); the changes behind them
    // still go, and each refusal is told.
    void refusedPlaylistDoesNotBlockTheRest() {
        // Made offline, so all three wait in the outbox.
        _server->stop();
        start(ann());
        const Playlist p = awaitTask(_controller->createPlaylist(QStringLiteral("P")));
        QVERIFY(awaitTask(_controller->addTrackToPlaylist(p.id, QStringLiteral("t"))));
        QVERIFY(awaitTask(_controller->addFavoriteTrack(QStringLiteral("t9"))));
        settle();
        QCOMPARE(stored(ann()).outbox.size(), 3);
        QVERIFY(_server->restart());
        // Only the creation is refused. The routes for tracks and favourites answer as usual, so
        // what happens to the items behind it is up to the outbox.
        _server->route("POST", "/api/v1/me/playlists", HttpResponse::error(403, QStringLiteral("no")));
        awaitTask(_controller->sync(), kLong);
        QVERIFY(stored(ann()).outbox.isEmpty());
        // The favourite was last in the outbox and still arrived, so neither refusal ended the
        // run.
        QCOMPARE(_backend->of().favorites, QStringList{"t9"});
        QVERIFY(_controller->state().playlists.isEmpty());
        const auto refused = _controller->takeRefusedChanges();
        QCOMPARE(refused.size(), 2);
        // Refusals come in outbox order, each with its own status: 403 for the creation and 404
        // for the addition to the playlist that was never made.
        QCOMPARE(refused[0].item.action, CollectionsOutboxAction::createPlaylist);
        QCOMPARE(refused[0].statusCode, 403);
        QCOMPARE(refused[1].item.action, CollectionsOutboxAction::addTrackToPlaylist);
        QCOMPARE(refused[1].statusCode, 404);
    }

    void missingRemovalsCountAsDone() {
        _server->stop();
        start(ann());
        const Playlist p = awaitTask(_controller->createPlaylist(QStringLiteral("P")));
        settle();
        QVERIFY(_server->restart());
        awaitTask(_controller->sync(), kLong);
        // The deletion below needs this mapping, so the playlist has to reach the server first.
        QCOMPARE(stored(ann()).mappedPlaylistId(p.id), std::optional<QString>(QStringLiteral("srv-1")));
        _server->stop();
        // Deleted while the server is away: the playlist goes from the view and the deletion waits
        // in the outbox.
        QVERIFY(awaitTask(_controller->deletePlaylist(p.id)));
        settle();
        _backend->of().playlists.clear();  // another device deleted it meanwhile
        QVERIFY(_server->restart());
        awaitTask(_controller->sync(), kLong);
        // The deletion goes out under the server's id, so the mapping must outlive the local
        // playlist until then.
        QCOMPARE(changes(*_server).last(), QStringLiteral("DELETE /api/v1/me/playlists/srv-1"));
        const CollectionsCache cache = stored(ann());
        QVERIFY(cache.outbox.isEmpty());
        // Once the deletion counts as done, its mapping has no further use and is removed along
        // with the item.
        QVERIFY(cache.playlistIdMappings.isEmpty());
    }

    void ownerSwitchDuringARunSendsNothingMoreForTheOldOwner() {
        _server->stop();
        start(ann());
        QVERIFY(awaitTask(_controller->addFavoriteTrack(QStringLiteral("t1"))));
        QVERIFY(awaitTask(_controller->addFavoriteTrack(QStringLiteral("t2"))));
        settle();
        QVERIFY(_server->restart());
        HttpResponder held;
        // The answer is held back, which keeps the run inside its first request for as long as the
        // test needs.
        _server->routeDeferred("PUT", "/api/v1/me/favorites/:track",
                               [&held](const RecordedRequest &, HttpResponder responder) { held = responder; });
        // Deliberately not awaited here; the run has to be in progress when the owner changes.
        auto run = _controller->sync();
        // Turns true when the request for t1 has arrived, so the switch below surely falls between
        // request and answer.
        QTRY_VERIFY_WITH_TIMEOUT(held.isConnected(), 60000);
        _controller->switchToSession(bob());
        QVERIFY(_controller->state().favoriteTrackIds.isEmpty());  // nothing of ann stays visible
        // The deferred route replaces the one that would have stored the track, so the server's
        // side of the change is made by hand before its state is sent as the answer.
        _backend->of().favorites << QStringLiteral("t1");
        held.reply(HttpResponse::json(_backend->of().toJson()));
        awaitTask(std::move(run), kLong);
        settle();
        // t1 was accepted and leaves ann's outbox; t2 waits for ann's next run.
        QCOMPARE(_server->requestsTo("PUT", "/api/v1/me/favorites/t2").size(), 0);
        const CollectionsCache annCache = stored(ann());
        // The answer arrives when bob is already the owner, yet it has to be booked in ann's
        // stored cache. If it were dropped, t1 would be sent again; if it went to bob, his outbox
        // and view would be wrong.
        QCOMPARE(annCache.outbox.size(), 1);
        QCOMPARE(annCache.outbox.first().trackId, std::optional<QString>(QStringLiteral("t2")));
        QCOMPARE(_controller->currentScope(), scopeOf(bob()));
        QVERIFY(stored(bob()).outbox.isEmpty());
    }

    void adoptedSignedOutDataIsImportedOnce() {
        // No session: edits go to the signed-out store, whose key is checked below.
        start(std::nullopt);
        QVERIFY(awaitTask(_controller->addFavoriteTrack(QStringLiteral("a"))));
        const Playlist p = awaitTask(_controller->createPlaylist(QStringLiteral("Mine")));
        settle();
        QCOMPARE(_server->requestCount(), 0);  // signed out: nothing queued, nothing sent
        QVERIFY(_prefs->contains(StoredCollectionsRepository::signedOutFavoritesKey));

        // Stopped before the sign-in, so the first attempt at the import fails and must be kept
        // for later.
        _server->stop();
        _controller->switchToSession(ann());
        settle();
        QCOMPARE(_controller->state().favoriteTrackIds, QStringList{"a"});  // shown at once
        QVERIFY(!stored(ann()).legacyImported);  // the failed import waits for the next run

        QVERIFY(_server->restart());
        awaitTask(_controller->sync(), kLong);
        // A second run after the successful one; the count of one import shows that it is not
        // repeated.
        awaitTask(_controller->sync(), kLong);
        QCOMPARE(_server->requestCount("/api/v1/me/collections/import"), 1);
        const QJsonObject body = _server->lastRequest("/api/v1/me/collections/import").jsonObject();
        QCOMPARE(body.value("favorite_track_ids").toArray(), QJsonArray{"a"});
        // The import carries the local playlist ids, as a creation does.
        QCOMPARE(body.value("playlists").toArray().first().toObject().value("id").toString(), p.id);
        const CollectionsCache cache = stored(ann());
        QVERIFY(cache.legacyImported);
        // The copy kept for the import is dropped once it went through, so nothing remains that
        // could be sent again.
        QVERIFY(!cache.legacyImportSnapshot);
        // The playlist made before signing in keeps its id through adoption and import.
        QCOMPARE(_controller->state().playlists.first().id, p.id);

        // A second account starts empty and imports nothing.
        _controller->switchToSession(bob());
        settle();
        QCOMPARE(_server->requestCount("/api/v1/me/collections/import"), 1);
    }

    void signOutDuringAMutationKeepsItForItsOwner() {
        start(ann());
        _controller->switchToSession(ann());  // same owner: nothing happens
        // Started but not awaited, so the owner changes while the addition may still be under way.
        auto adding = _controller->addFavoriteTrack(QStringLiteral("t1"));
        _controller->switchToSession(std::nullopt);
        QVERIFY(_controller->state().favoriteTrackIds.isEmpty());
        // The addition still succeeds for the caller, though the view already belongs to someone
        // else.
        QVERIFY(awaitTask(std::move(adding), kLong));
        settle();
        QVERIFY(_controller->state().favoriteTrackIds.isEmpty());  // signed-out data shown
        // The change is written to the owner it was made under and not to whoever is current when
        // it finishes.
        QCOMPARE(stored(ann()).snapshot.favoriteTrackIds, QStringList{"t1"});
        // Nothing is sent once ann is signed out; her change waits in the store.
        QCOMPARE(_server->requestsTo("PUT", "/api/v1/me/favorites/t1").size(), 0);
    }

    void returningToTheForegroundSynchronises() {
        start(ann());
        const int reads = _server->requestCount("/api/v1/me/collections");
        // The three calls together must give a single run, so an Active without an Inactive before
        // it may not add a second one.
        _controller->handleApplicationStateChanged(Qt::ApplicationActive);
        _controller->handleApplicationStateChanged(Qt::ApplicationInactive);
        _controller->handleApplicationStateChanged(Qt::ApplicationActive);
        settle();
        QCOMPARE(_server->requestCount("/api/v1/me/collections"), reads + 2);  // one run: two reads

        _controller->switchToSession(std::nullopt);
        settle();
        const int before = _server->requestCount();
        // The same return to the foreground while signed out has no owner to synchronise for and
        // sends nothing.
        _controller->handleApplicationStateChanged(Qt::ApplicationInactive);
        _controller->handleApplicationStateChanged(Qt::ApplicationActive);
        settle();
        QCOMPARE(_server->requestCount(), before);
    }

    // Calls the static functions directly on hand-made snapshots, without a controller, so the
    // rules are checked apart from timing and requests.
    void outboxReplayRules() {
        CollectionsSnapshot server;
        server.revision = 9;
        server.favoriteTrackIds = {"x"};
        Playlist s1;
        s1.id = QStringLiteral("srv-1");
        s1.name = QStringLiteral("Old");
        server.playlists << s1;
        const CollectionsSnapshot mapped =
            CollectionsController::mapRemotePlaylistIds(server, {{"local-a", "srv-1"}, {"local-b", "srv-1"}});
        QCOMPARE(mapped.playlists.first().id, QStringLiteral("local-b"));  // a later entry wins
        // The fields an action does not need stay empty, and the last row below uses that to build
        // an invalid item.
        auto item = [](CollectionsOutboxAction action, std::optional<QString> playlist, std::optional<QString> track,
                       std::optional<QString> name = std::nullopt) {
            CollectionsOutboxItem i;
            i.id = QStringLiteral("o");
            i.action = action;
            i.playlistId = playlist;
            i.trackId = track;
            i.playlistName = name;
            return i;
        };
        const CollectionsSnapshot result = CollectionsController::applyOutbox(
            mapped, {item(CollectionsOutboxAction::createPlaylist, "gone", std::nullopt, "Back"),
                     item(CollectionsOutboxAction::addTrackToPlaylist, "gone", "t"),
                     item(CollectionsOutboxAction::renamePlaylist, "local-b", std::nullopt, "New"),
                     item(CollectionsOutboxAction::removeFavorite, std::nullopt, "x")});
        // Applying the outbox leaves the revision at the server's 9, since these changes are not
        // part of any server state yet.
        QCOMPARE(result.revision, std::optional<qint64>(9));
        QVERIFY(result.favoriteTrackIds.isEmpty());
        QCOMPARE(result.playlists.size(), 2);
        // The server's playlist keeps its place, with the new name, and the one created by the
        // outbox is appended behind it.
        QCOMPARE(result.playlists.at(0).name, QStringLiteral("New"));
        QCOMPARE(result.playlists.at(1).trackIds, QStringList{"t"});
        // An item without the track its action needs is a format error and throws; skipping it
        // would lose a change without a word.
        QVERIFY_THROWS_EXCEPTION(CollectionsFormatError,
                                 CollectionsController::applyOutbox(
                                     mapped, {item(CollectionsOutboxAction::addFavorite, std::nullopt, std::nullopt)}));
    }
};

MORAVINE_TEST_MAIN(CollectionsControllerTest)
#include "tst_collections_controller.moc"
