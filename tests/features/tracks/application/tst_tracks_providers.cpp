// The current library and the track providers built on it: the stored
// selection, reloads when the library changes, one track by id, and the
// paged window following the library.

#include "core/providers/provider_container.h"
#include "core/storage/preference_store.h"
#include "core/storage/preference_store_provider.h"
#include "core/network/http_client.h"
#include "library/application/current_library_controller.h"
#include "library/application/paginated_tracks_controller.h"
#include "library/application/tracks_providers.h"

#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_moravine_server.h"
#include "support/test_env.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace moravine;
using moravine::test::awaitTask;
using moravine::test::DemoLibrary;
using moravine::test::FakeMoravineServer;

// Exercises the library selection and the providers that depend on it inside a fresh provider
// scope, with a preference file in a temporary folder and a fake server of 60 tracks. init()
// overrides the API and the preference store before any provider is read. A test then changes the
// selection through its controller and watches what the track providers deliver and which requests
// reach the server. Subscriptions live as long as the test that made them, and cleanup() drops the
// scope before the server it talks to.
class TstTracksProviders : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<ProviderScope> _scope;
    // Parented to the test object but deleted in cleanup(), so servers do not pile up until the
    // end of the run.
    FakeMoravineServer *_server = nullptr;
    std::shared_ptr<DemoLibrary> _library;

    // The folder is new for each test, so no stored selection passes from one test to the next.
    QString storePath() const { return _dir->filePath(QStringLiteral("preferences.json")); }

    // Replaces the store that init() set. A test that needs stored contents calls this before it
    // first reads the library provider.
    void useStore(std::shared_ptr<PreferenceStore> store) {
        _scope->container().overrideWithValue(preferenceStoreProvider, std::move(store));
    }

private slots:
    void init() {
        _dir = std::make_unique<QTemporaryDir>();
        _scope = std::make_unique<ProviderScope>();
        _server = new FakeMoravineServer(this);
        QVERIFY(_server->listen());
        // Of these 60 tracks, 48 belong to library 1 and 12 to library 2; the totals further down
        // rely on that split.
        _library = test::registerDemoLibraryRoutes(*_server, 60);
        HttpClientOptions options;
        options.baseUrl = _server->baseUrl().toString();
        _scope->container().overrideWithValue(tracksApiProvider,
                                              std::make_shared<TracksApi>(std::make_shared<HttpClient>(options)));
        useStore(std::make_shared<PreferenceStore>(storePath()));
    }

    void cleanup() {
        _scope.reset();
        delete _server;
        _server = nullptr;
    }

    void selectionIsStored_data() {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("value");
        QTest::newRow("trimmed") << " 2 " << "2";
        QTest::newRow("blank is all") << "   " << "all";
    }
    void selectionIsStored() {
        QFETCH(QString, selected);
        QFETCH(QString, value);
        auto controller = ProviderContainer::instance().read(currentLibraryIdProvider);
        QCOMPARE(controller->value(), QStringLiteral("all"));
        // Moves off the default first. Otherwise the blank row would end at "all" even if select()
        // ignored it.
        controller->select(QStringLiteral("7"));
        controller->select(selected);
        QCOMPARE(controller->value(), value);
        // A second store opened on the same file shows what was written to disk, not what the
        // first store holds in memory.
        QCOMPARE(PreferenceStore(storePath()).getString("current_library_id"), std::optional<QString>(value));
    }

    void storedSelectionIsRestored_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("value");
        // A restored id keeps its blank, whereas select() trims. Text made of blanks alone becomes
        // "all" on both paths.
        QTest::newRow("an id, untrimmed") << " 3" << " 3";
        QTest::newRow("spaces are ignored") << "   " << "all";
    }
    void storedSelectionIsRestored() {
        QFETCH(QString, stored);
        QFETCH(QString, value);
        auto store = std::make_shared<PreferenceStore>(storePath());
        store->set("current_library_id", stored);
        useStore(store);
        QCOMPARE(ProviderContainer::instance().read(currentLibraryIdProvider)->value(), value);
    }

    void tracksFollowTheCurrentLibrary() {
        auto &container = ProviderContainer::instance();
        int settled = 0;
        std::shared_ptr<TracksAsyncValue<TrackList>> latest;
        const ProviderSubscription subscription = container.listen<TracksAsyncValue<TrackList>>(
            tracksProvider,
            [&](const std::shared_ptr<TracksAsyncValue<TrackList>> &value) {
                latest = value;
                // Loading values are delivered here too; counting just the others gives one for
                // each finished load.
                if (!value->isLoading()) ++settled;
            },
            true);
        // The last argument of listen() asks for the current value at once, so latest is set
        // before anything is awaited.
        QVERIFY(latest);
        const TrackList all = awaitTask(latest->future());
        QCOMPARE(all.tracks.size(), 60);
        QCOMPARE(all.total, 60);
        // "all" is expressed by leaving the parameter out, not by sending it.
        QVERIFY(!_server->requestsTo("/api/v1/tracks").last().query.hasQueryItem("library_id"));

        container.read(currentLibraryIdProvider)->select(QStringLiteral("2"));
        // The switch takes effect within select(): latest is already the loading value, so
        // awaiting its future cannot return the previous library's list.
        QVERIFY(latest->isLoading());
        const TrackList second = awaitTask(latest->future());
        QCOMPARE(second.total, 12);
        for (const Track &t : second.tracks) QVERIFY(_library->track(*_library->indexOf(t.id))["library_id"] == "2");
        QCOMPARE(_server->requestsTo("/api/v1/tracks").last().queryValue("library_id"), QStringLiteral("2"));
        // One settled value per library. A needless reload after the switch would raise the count.
        QCOMPARE(settled, 2);
    }

    void trackById() {
        auto &container = ProviderContainer::instance();
        const QString id = DemoLibrary::trackId(4);
        auto known = container.read(trackByIdProvider(id));
        // Held until the test ends, so the provider has a listener while its future is awaited.
        const ProviderSubscription keep = container.listen<TracksAsyncValue<Track>>(trackByIdProvider(id), [](auto &) {});
        QCOMPARE(awaitTask(known->future()).id, id);
        QCOMPARE(known->value()->title, _library->track(4)["title"].toString());

        auto unknown = container.read(trackByIdProvider(QStringLiteral("trk-nope")));
        const ProviderSubscription keep2 =
            container.listen<TracksAsyncValue<Track>>(trackByIdProvider(QStringLiteral("trk-nope")), [](auto &) {});
        try {
            awaitTask(unknown->future());
            QFAIL("an unknown track was found");
        } catch (const TrackUnavailableError &error) {
            // The caller gets an error type of its own with a fixed text, not the server's reply.
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Track is no longer available."));
        }
        // The failure is kept in the value as well, for listeners that never await the future.
        QVERIFY(unknown->hasError());
    }

    void pagedWindowFollowsTheLibrary() {
        auto &container = ProviderContainer::instance();
        std::shared_ptr<PaginatedTracksController> controller;
        // The variable follows each delivery, so the second await below uses the controller
        // current after the switch, whether or not it is the same object.
        const ProviderSubscription subscription = container.listen<PaginatedTracksController>(
            paginatedTracksProvider, [&](const auto &value) { controller = value; }, true);
        awaitTask(controller->settled());
        QCOMPARE(controller->value()->libraryId, QStringLiteral("all"));
        QCOMPARE(controller->value()->total, 60);

        container.read(currentLibraryIdProvider)->select(QStringLiteral("1"));
        awaitTask(controller->settled());
        QCOMPARE(controller->value()->libraryId, QStringLiteral("1"));
        QCOMPARE(controller->value()->total, 48);
    }
};

MORAVINE_TEST_CORE_MAIN(TstTracksProviders)
#include "tst_tracks_providers.moc"
