// Favourites and playlists as full tracks: sequential batches of 50 ids in
// collection order, ids the server no longer knows left out, no request
// without ids, the preview of first tracks, and reloads when the
// collections publish or the library revision grows; files of this computer
// ("local:" ids) come from the local library, never from the server.

#include "features/collections/application/collection_tracks_providers.h"
#include "features/collections/application/collections_controller.h"
#include "features/collections/data/collections_repository.h"
#include "features/local_music/application/local_music_controller.h"

#include "core/network/http_client.h"
#include "core/providers/provider_container.h"
#include "core/storage/preference_store.h"
#include "library/data/tracks_api.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_moravine_server.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

using namespace moravine;
using moravine::test::awaitTask;
using moravine::test::DemoLibrary;
using moravine::test::FakeMoravineServer;

namespace {

using Tracks = QList<Track>;
using TracksHolder = TracksAsyncValue<Tracks>;

QString tid(int i) { return DemoLibrary::trackId(i); }

// Order and duplicates are kept, so comparing two results also checks the order of the tracks.
QStringList idsOf(const Tracks &tracks) {
    QStringList ids;
    for (const Track &t : tracks) ids << t.id;
    return ids;
}

// One playlist in the form the store keeps it, with the id used as the name as well.
QJsonObject playlist(const QString &id, const QStringList &tracks) {
    return QJsonObject{{"id", id}, {"name", id}, {"trackIds", QJsonArray::fromStringList(tracks)}};
}

}  // namespace

class CollectionTracksTest : public QObject {
    Q_OBJECT

    QTemporaryDir _tmp;
    std::unique_ptr<ProviderScope> _scope;
    std::unique_ptr<FakeMoravineServer> _server;
    std::shared_ptr<PreferenceStore> _prefs;
    std::shared_ptr<CollectionsController> _controller;
    // Subscriptions are kept for the length of a test, so the lists stay watched and load again on
    // changes.
    std::vector<ProviderSubscription> _subscriptions;

    ProviderContainer &container() { return _scope->container(); }

    // Signed-out collections as a previous run stored them.
    void storeSignedOut(const QStringList &favorites, const QJsonArray &playlists = {}) {
        // Favourites are stored as a string list but playlists as compact JSON text. Both have to
        // be written before startController(), which is where the controller reads them.
        _prefs->set(StoredCollectionsRepository::signedOutFavoritesKey, favorites);
        _prefs->set(StoredCollectionsRepository::signedOutPlaylistsKey,
                    QString::fromUtf8(QJsonDocument(playlists).toJson(QJsonDocument::Compact)));
    }

    void startController() {
        auto repository = std::make_shared<StoredCollectionsRepository>(_prefs);
        // No session and a factory that returns no API: the collections work from the store alone.
        // The requests the server counts are then those for tracks.
        _controller = CollectionsController::create(repository, []() -> std::shared_ptr<CollectionsApi> { return {}; },
                                                    std::nullopt);
        // The stored collections must be loaded before a list is watched; otherwise a test could
        // see the empty state and count the wrong requests.
        awaitTask(_controller->started());
        auto controller = _controller;
        container().overrideProvider(collectionsControllerProvider, [controller](ProviderRef &ref) {
            // Ties the provider to the controller's signal, so that a published change reaches the
            // lists that depend on it. The lambda holds its own shared pointer, which keeps the
            // controller alive as long as the override.
            ref.bindChanges(controller.get(), &CollectionsController::stateChanged);
            return controller;
        });
    }

    // Watches the list like a screen does and waits for its value.
    Tracks watched(const Provider<TracksHolder> &provider) {
        // The callback does nothing; the subscription itself is what matters. Use settled() alone
        // for a list that is already watched.
        _subscriptions.push_back(container().listen<TracksHolder>(provider, [](const auto &) {}));
        return settled(provider);
    }
    Tracks settled(const Provider<TracksHolder> &provider) {
        // The QTRY macros leave the enclosing function with a bare return when they fail, which
        // does not compile in one that returns a list. The lambda gives them a void function to
        // leave.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!container().read(provider)->isLoading(), 60000); }();
        const auto holder = container().read(provider);
        // A failed load is thrown on with its own exception, so it cannot pass for an empty list
        // in the tests that expect one.
        if (holder->hasError()) std::rethrow_exception(holder->error());
        return holder->value().value_or(Tracks());
    }

    // One inner list per request, which keeps the batches apart. Empty parts are skipped, so a
    // request without ids gives an empty list and not a list with one empty id.
    QList<QStringList> idRequests() const {
        QList<QStringList> out;
        for (const auto &r : _server->requestsTo("/api/v1/tracks"))
            out << r.queryValue(QStringLiteral("ids")).split(QLatin1Char(','), Qt::SkipEmptyParts);
        return out;
    }

private slots:
    void init() {
        _scope = std::make_unique<ProviderScope>();
        _server = std::make_unique<FakeMoravineServer>();
        // The server has to listen before baseUrl() is read for the client below.
        QVERIFY(_server->listen());
        test::registerDemoLibraryRoutes(*_server, 150);
        HttpClientOptions options;
        options.baseUrl = _server->baseUrl().toString();
        container().overrideWithValue(tracksApiProvider, std::make_shared<TracksApi>(std::make_shared<HttpClient>(options)));
        // The directory lasts for the whole class, so the file is named after the running test
        // function and no test finds the collections of another.
        _prefs = std::make_shared<PreferenceStore>(
            _tmp.filePath(QStringLiteral("%1.json").arg(QTest::currentTestFunction())));
    }
    void cleanup() {
        // Torn down from the user to the used: first the subscriptions on the container, then the
        // scope whose override shares the controller, then the controller, and last the server the
        // client talks to.
        _subscriptions.clear();
        _scope.reset();
        _controller.reset();
        _server.reset();
    }

    void noFavouritesNoRequest() {
        startController();
        QVERIFY(watched(favoriteTracksProvider).isEmpty());
        // A playlist id that does not exist gives an empty list, not an error, and costs no
        // request either.
        QVERIFY(watched(playlistTracksProvider(QStringLiteral("unknown"))).isEmpty());
        QVERIFY(watched(playlistPreviewTracksProvider).isEmpty());
        QCOMPARE(_server->requestCount("/api/v1/tracks"), 0);
    }

    void favouritesComeInBatchesOfFiftyInOrder() {
        QStringList favorites;
        // The ids run backwards from 119 to 0, so a list returned in ascending order would fail.
        // The 120 ids split into 119 to 70, 69 to 20 and a last batch of 20, 19 to 0.
        for (int i = 119; i >= 0; --i) favorites << tid(i);
        storeSignedOut(favorites);
        startController();
        QCOMPARE(idsOf(watched(favoriteTracksProvider)), favorites);
        const auto requests = idRequests();
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests.at(0), favorites.mid(0, 50));
        QCOMPARE(requests.at(1), favorites.mid(50, 50));
        QCOMPARE(requests.at(2), favorites.mid(100));
    }

    void playlistLeavesOutTracksTheServerLacks() {
        storeSignedOut({}, QJsonArray{playlist("A", {tid(1), "gone", tid(3)})});
        startController();
        // The id is looked up with its blanks trimmed. The track the server lacks leaves no gap:
        // the two others close up in order.
        QCOMPARE(idsOf(watched(playlistTracksProvider(QStringLiteral(" A ")))), QStringList({tid(1), tid(3)}));
        // Only the loaded list is shorter. The playlist itself keeps all three ids, so loading
        // must not edit the collection.
        QCOMPARE(_controller->state().playlistById(QStringLiteral("A"))->trackIds.size(), 3);
    }

    void previewAsksForEachFirstTrackOnce() {
        // A and C begin with the same track and B is empty, which covers a duplicate and a
        // playlist with nothing to show in one request for one id.
        storeSignedOut({}, QJsonArray{playlist("A", {tid(1), tid(2)}), playlist("B", {}), playlist("C", {tid(1)})});
        startController();
        QCOMPARE(idsOf(watched(playlistPreviewTracksProvider)), QStringList{tid(1)});
        QCOMPARE(idRequests(), QList<QStringList>{QStringList{tid(1)}});
    }

    // A favourite or playlist entry that is a local file: the lists load
    // with it from the local library, in collection order, and the server
    // is asked only for its own ids. A local file the library no longer
    // lists is left out like a track the server lacks.
    void localFilesComeFromTheLocalLibrary() {
        const QString diary = QStringLiteral("local:/home/ann/Music/Private Diary.wav");
        const QString gone = QStringLiteral("local:/home/ann/Music/Deleted.flac");
        Track local(diary, QStringLiteral("Private Diary"));
        LocalMusicState state;
        state.tracks = {local};
        // The library is given as already initialised, with the one file it knows; the other local
        // id is absent from it.
        state.isInitialized = true;
        auto library = std::make_shared<LocalMusicController>(state);
        // Put in place before any list is watched, so the first load already finds the local file.
        container().overrideWithValue(localMusicControllerProvider, library);
        storeSignedOut({tid(1), diary, gone, tid(2)},
                       QJsonArray{playlist("A", {diary, tid(3)}), playlist("B", {gone}), playlist("C", {tid(4)})});
        startController();

        const Tracks favourites = watched(favoriteTracksProvider);
        // The local file sits between two server tracks, which shows that both sources are merged
        // by collection order and not appended one after the other.
        QCOMPARE(idsOf(favourites), QStringList({tid(1), diary, tid(2)}));
        QCOMPARE(favourites.at(1).title, QStringLiteral("Private Diary"));
        QCOMPARE(idsOf(watched(playlistTracksProvider(QStringLiteral("A")))), QStringList({diary, tid(3)}));
        QCOMPARE(idsOf(watched(playlistTracksProvider(QStringLiteral("B")))), QStringList());
        // Playlist B has only the missing file and contributes nothing. A gives its local first
        // track and C its server one.
        QCOMPARE(idsOf(watched(playlistPreviewTracksProvider)), QStringList({diary, tid(4)}));
        // One request each for the favourites, playlist A and the preview. Playlist B has no id
        // for the server and so sends none.
        QCOMPARE(idRequests(), QList<QStringList>({{tid(1), tid(2)}, {tid(3)}, {tid(4)}}));
        // The raw target is searched, query included, over every request of the test and not just
        // those for tracks.
        for (const auto &request : _server->requests())
            QVERIFY2(!QString::fromUtf8(request.target).contains(QLatin1String("local")), request.target.constData());
    }

    void listsLoadAgainOnChangesAndRevisions() {
        storeSignedOut({tid(5)}, QJsonArray{playlist("A", {tid(7)})});
        startController();
        QCOMPARE(idsOf(watched(favoriteTracksProvider)), QStringList{tid(5)});
        // The results do not matter here; the calls make these two lists watched, so that they
        // take part in the reload below.
        watched(playlistTracksProvider(QStringLiteral("A")));
        watched(playlistPreviewTracksProvider);
        const int before = _server->requestCount("/api/v1/tracks");

        // A library update burst: all three load again, no collection changed.
        container().read(collectionTracksRevisionProvider)->increment();
        // Each of the three lists fits in one batch, so one reload of all of them is exactly three
        // more requests.
        QTRY_COMPARE_WITH_TIMEOUT(_server->requestCount("/api/v1/tracks"), before + 3, 60000);

        QVERIFY(awaitTask(_controller->addFavoriteTrack(tid(6))));
        // The list is still watched from above, so settled() is enough to read it after the
        // change.
        QCOMPARE(idsOf(settled(favoriteTracksProvider)), QStringList({tid(5), tid(6)}));
    }
};

MORAVINE_TEST_MAIN(CollectionTracksTest)
#include "tst_collection_tracks.moc"
