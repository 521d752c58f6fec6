// The mini player's view model over the real player controller (libmpv with
// ao=null) against the fake server: position reports move only the progress
// group, the queue rows and their current mark, the queue panel's removal
// and reorder rules, and the quality sheet's AAC preset, which saves the
// settings and reopens the playing track transcoded.

#include "core/config/server_config.h"
#include "core/media/media_engine.h"
#include "core/network/http_client.h"
#include "core/network/media_access_token.h"
#include "core/providers/provider_container.h"
#include "core/storage/memory_secure_store.h"
#include "core/storage/preference_store.h"
#include "core/storage/preference_store_provider.h"
#include "core/storage/secure_store_provider.h"
#include "features/player/application/playback_settings_controllers.h"
#include "features/player/application/player_controller.h"
#include "features/player/application/remote_outputs.h"
#include "l10n/app_localizations.h"
#include "features/player/data/mpv_audio_player_backend.h"
#include "features/player/presentation/playback_quality_model.h"
#include "features/collections/application/collections_controller.h"
#include "features/player/presentation/player_view_model.h"
#include "features/player/presentation/queue_add_model.h"
#include "library/application/tracks_providers.h"
#include "library/data/tracks_api.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_moravine_server.h"
#include "support/fake_stream_routes.h"
#include "support/test_env.h"

#include <QSignalSpy>
#include <QTemporaryDir>

using namespace moravine;
using namespace moravine::test;
using namespace std::chrono_literals;

namespace {

// Tests name tracks by index: the demo library on the fake server and the expected values both
// take their ids from here, so id(2) is the same track on either side.
QString id(int index) { return DemoLibrary::trackId(index); }

// ids(3) gives id(0), id(1), id(2), so in a fresh queue the row number equals the track's index.
// That holds only until a test removes or moves a row.
QStringList ids(int count) {
    QStringList list;
    for (int i = 0; i < count; ++i) list << id(i);
    return list;
}

// A state with `count` queued tracks, the current one at `current`.
PlaybackState stateWith(int count, int current, PlaybackStatus status) {
    PlaybackState state;
    state.queueTrackIds = ids(count);
    // A negative index leaves currentTrack and currentIndex as a new PlaybackState has them, which
    // is how the tables below express a queue with nothing current.
    if (current >= 0) {
        state.currentTrack = Track(id(current), QStringLiteral("t"));
        state.currentIndex = current;
    }
    state.status = status;
    return state;
}

// Favourites from a fixed set.
class FixedFavorites : public CollectionsController {
public:
    // Written directly by the test. Changing the set tells nobody, so the test emits stateChanged
    // itself afterwards. Inside this class the name hides the free function ids().
    QSet<QString> ids;
    // Only the id asked for is trimmed, so the entries of the set must be stored without
    // surrounding blanks.
    bool isFavoriteTrack(const QString &trackId) const override { return ids.contains(trackId.trimmed()); }
};

// The XiaoAi output as the player reads it: its settings, changed by the test.
class SpeakerOutput : public RemoteOutput {
public:
    SpeakerOutput() : RemoteOutput(QStringLiteral("xiaoai")) {}
    RemoteOutputConfig config() const override { return _config; }
    // Config and name are both stored before the signal goes out, so a slot called directly by it
    // reads the new pair and never a new config with the old name. The signal is emitted even when
    // nothing differs.
    void set(RemoteOutputConfig config, const QString &name) {
        _config = std::move(config);
        setProperty("selectedDeviceName", name);
        Q_EMIT configChanged();
    }

private:
    RemoteOutputConfig _config;
};

Track libraryTrack(int index, const QString &title, const QString &artist = {}, const QStringList &genres = {}) {
    Track track(id(index), title);
    // An empty artist leaves the Track's own default in place; addSheetCandidates relies on that
    // for its "Unknown artist" row.
    if (!artist.isEmpty()) track.artist = artist;
    track.genres = genres;
    return track;
}

}  // namespace

// Each test function, and each data row of one, runs on its own provider scope, fake server, HTTP
// client and player, built in init() and taken down in cleanup(). Only the temporary directory and
// the media engine's initialisation are shared by the whole run. The models under test are locals
// of the test functions, so they are gone before cleanup() disposes the player they watch.
class PlayerViewModelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ProviderScope> _scope;
    // Lives as long as the test object, so the preference files of all tests end up side by side
    // in it; init() keeps them apart by name.
    QTemporaryDir _dir;
    std::unique_ptr<FakeMoravineServer> _server;
    std::shared_ptr<DemoLibrary> _library;
    // Its list of stream requests is the evidence of whether a track was reopened: tests note its
    // size, act, and then compare the size or read the entry at the noted index.
    std::shared_ptr<FakeStreamBackend> _streams;
    std::shared_ptr<HttpClient> _client;
    std::shared_ptr<TracksApi> _api;
    std::shared_ptr<PlayerController> _player;

    // Valid only between init() and cleanup(), as it dereferences the scope.
    ProviderContainer &container() { return _scope->container(); }

    // Builds the real controller with its outside needs passed in as functions. _server and _api
    // must exist already, because the address and the API pointer are taken here, at the time of
    // the call.
    std::shared_ptr<PlayerController> makePlayer() {
        PlayerControllerDependencies d;
        const QString base = _server->baseUrl().toString();
        d.readServerBaseUrl = [base]() { return base; };
        // A local copy of the shared pointer, so that the lambda captures the API itself and not
        // this test object; the loader then keeps it alive for as long as the player holds the
        // function.
        auto api = _api;
        d.loadTracksByIds = [api](QStringList wanted) { return api->fetchAllTracksByIds(wanted); };
        // Reads the settings anew at each call instead of capturing them, so a preset saved after
        // the player was made counts when the track is opened again.
        d.readTranscodingSettings = []() {
            return ProviderContainer::instance().read(playbackTranscodingProvider)->settingsOrDefaults();
        };
        // mpv's null output makes no sound but still keeps time, so positions advance at normal
        // speed without an audio device. The waits on the position depend on that.
        auto backend = std::make_shared<MpvAudioPlayerBackend>(MpvAudioPlayerBackend::Options{{{"ao", "null"}}});
        return std::make_shared<PlayerController>(backend, std::move(d));
    }

    // Queues the first `count` demo tracks and starts at row `index`, which must be below `count`
    // for the track to be in the queue. Sequential mode is set first so that the order of play is
    // the order of the list. The player is then awaited until it reports playing; a model may
    // still need a QTRY of its own.
    void startQueue(int count, int index) {
        _player->setPlaybackMode(PlaybackMode::sequential);
        awaitTask(_player->setQueueTrackIds(ids(count), id(index)));
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().status, PlaybackStatus::playing, 20000);
    }

    // Asks the player and not the view model, so a check of the queue after a model call shows
    // that the change reached the controller.
    QStringList queueIds() const { return _player->state().effectiveQueueTrackIds(); }

private slots:
    // Runs once, before the first init() creates an mpv backend.
    void initTestCase() { MediaEngine::ensureInitialized(); }

    // The order matters: the stores are overridden before anything reads settings through the
    // container, the server listens before its address is handed to the client and the player, and
    // the player is made last because it takes both the address and the API.
    void init() {
        _scope = std::make_unique<ProviderScope>();
        // The file is named after the test function, so settings saved by one test, such as the
        // AAC preset, do not become the starting settings of another.
        container().overrideWithValue(
            preferenceStoreProvider,
            std::make_shared<PreferenceStore>(_dir.filePath(QStringLiteral("prefs-%1.json").arg(QTest::currentTestFunction()))));
        container().overrideWithValue<SecureStore>(secureStoreProvider, std::make_shared<MemorySecureStore>());
        _server = std::make_unique<FakeMoravineServer>();
        QVERIFY(_server->listen());
        // Twelve tracks cover every index used here; the largest library a test builds for itself
        // has six.
        _library = registerDemoLibraryRoutes(*_server, 12);
        _streams = registerStreamRoutes(*_server, _library);
        // Twenty seconds of tone keep a track from ending while a test watches its position for
        // two or three seconds, and keep the progress below 1.
        _streams->toneDurationMs = 20000;
        HttpClientOptions options;
        options.baseUrl = _server->baseUrl().toString();
        _client = std::make_shared<HttpClient>(options);
        _api = std::make_shared<TracksApi>(_client);
        _player = makePlayer();
        // Models constructed without a player argument, like the add sheet's and the quality
        // sheet's, work on this same player through the container.
        container().overrideWithValue(playerControllerProvider, _player);
    }

    // Takes things down from user to used: the player first, then the providers and their scope,
    // then the API and client, and the server last, so that it outlives all that talks to it. The
    // media token is static and would otherwise carry over into the next test. _player is null
    // when init() stopped at a failed listen().
    void cleanup() {
        MediaAccessToken::setMediaToken(std::nullopt);
        if (_player) _player->dispose();
        _player.reset();
        container().disposeAll();
        _scope.reset();
        _api.reset();
        _client.reset();
        _server.reset();
    }

    // ---- the groups ----

    void positionReportsMoveOnlyTheProgress() {
        PlayerViewModel model(_player);
        QVERIFY(!model.hasTrack());
        startQueue(3, 1);
        QTRY_VERIFY(model.playing());
        QCOMPARE(model.trackId(), id(1));
        // Just after the start either may hold: going back is offered, or the position is still
        // zero. The wait further down settles on the first.
        QVERIFY(model.canGoBack() || model.positionMs() == 0);
        // Row 1 of three in sequential mode still has id(2) after it.
        QVERIFY(model.canGoForward());
        // Once playing and past zero (canGoBack settles), the summary rests.
        QTRY_VERIFY_WITH_TIMEOUT(model.positionMs() > 0 && model.canGoBack(), 20000);
        // The spies are attached only now, so the changes made by starting up are not counted.
        QSignalSpy summary(&model, &PlayerViewModel::summaryChanged);
        QSignalSpy progress(&model, &PlayerViewModel::progressChanged);
        QSignalSpy queue(&model, &PlayerViewModel::queueChanged);
        QSignalSpy rowsChanged(model.queueRowsModel(), &QAbstractItemModel::dataChanged);
        QSignalSpy rowsReset(model.queueRowsModel(), &QAbstractItemModel::modelReset);
        const double before = model.positionMs();
        // Three reports and 300 ms of progress prove that the position really moved; without them
        // the zero counts below would also hold for a player that stands still.
        QTRY_VERIFY_WITH_TIMEOUT(progress.count() >= 3 && model.positionMs() > before + 300, 20000);
        QCOMPARE(summary.count(), 0);
        // Nor do they touch the queue's rows.
        QCOMPARE(queue.count(), 0);
        QCOMPARE(rowsChanged.count(), 0);
        QCOMPARE(rowsReset.count(), 0);
        QVERIFY(model.progress() > 0 && model.progress() < 1);
        // The artwork of a track without its own URL is the server's.
        QVERIFY(model.artworkUrl().contains(QStringLiteral("/api/v1/tracks/%1/artwork").arg(id(1))));

        // Pausing is a summary change.
        model.togglePlay();
        QTRY_COMPARE(_player->state().status, PlaybackStatus::paused);
        QTRY_VERIFY(summary.count() >= 1);
        QVERIFY(!model.playing());
    }

    // The server's cover address carries the media token: a token renewed
    // while the same track plays reaches the address with the next report,
    // and the chips' texts change no more often than their seconds.
    void renewedTokenReachesTheArtwork() {
        // Set before the queue starts, so that the first artwork address already carries a token
        // to be replaced.
        MediaAccessToken::setMediaToken(QStringLiteral("first-token"));
        PlayerViewModel model(_player);
        startQueue(3, 1);
        QTRY_VERIFY_WITH_TIMEOUT(model.positionMs() > 0 && model.canGoBack(), 20000);
        QVERIFY(model.artworkUrl().contains(QStringLiteral("access_token=first-token")));
        QSignalSpy summary(&model, &PlayerViewModel::summaryChanged);
        QSignalSpy info(&model, &PlayerViewModel::infoChanged);
        QSignalSpy progress(&model, &PlayerViewModel::progressChanged);
        const double start = model.positionMs();

        MediaAccessToken::setMediaToken(QStringLiteral("second-token"));
        QTRY_VERIFY_WITH_TIMEOUT(model.artworkUrl().contains(QStringLiteral("access_token=second-token")), 20000);
        // One change for the renewal and no more: the same count is checked again after 2.2 s of
        // playback, so reports that leave the address as it is must not announce it again.
        QCOMPARE(summary.count(), 1);
        QCOMPARE(model.trackId(), id(1));
        QTRY_VERIFY_WITH_TIMEOUT(model.positionMs() > start + 2200, 20000);
        QCOMPARE(summary.count(), 1);
        QVERIFY(progress.count() >= 8);
        // Counts the whole-second boundaries passed, not the time elapsed: from 900 ms to 3150 ms
        // is 3 - 0 = 3, though only 2250 ms went by. The check allows one change beyond that.
        const int seconds = int(model.positionMs() / 1000) - int(start / 1000);
        QVERIFY2(info.count() <= seconds + 1, qPrintable(QStringLiteral("%1 chip changes in %2 s").arg(info.count()).arg(seconds)));
        MediaAccessToken::setMediaToken(std::nullopt);
    }

    void queueRowsMarkTheCurrentTrack() {
        PlayerViewModel model(_player);
        startQueue(4, 2);
        QTRY_COMPARE(model.queueCount(), 4);
        QCOMPARE(model.currentQueueIndex(), 2);
        const QVariantMap current = model.queueRow(2);
        QCOMPARE(current.value("trackId").toString(), id(2));
        QVERIFY(current.value("current").toBool());
        QVERIFY(current.value("playing").toBool());
        QVERIFY(!model.queueRow(0).value("current").toBool());

        // A pause changes the current row's glyph: that row alone is told.
        QSignalSpy rowsChanged(model.queueRowsModel(), &QAbstractItemModel::dataChanged);
        QSignalSpy rowsReset(model.queueRowsModel(), &QAbstractItemModel::modelReset);
        model.togglePlay();
        QTRY_VERIFY(!model.queueRow(2).value("playing").toBool());
        QCOMPARE(rowsReset.count(), 0);
        QVERIFY(rowsChanged.count() >= 1);
        // Both ends of each changed range must be row 2. A range over the whole list would include
        // the row too, but would make the other delegates update for nothing.
        for (const QList<QVariant> &signal : rowsChanged) {
            QCOMPARE(signal.at(0).toModelIndex().row(), 2);
            QCOMPARE(signal.at(1).toModelIndex().row(), 2);
        }
        // The delegate's role reads the same row.
        const QModelIndex third = model.queueRowsModel()->index(2);
        QCOMPARE(model.queueRowsModel()->data(third, QueueRowsModel::ModelDataRole).toMap().value("trackId").toString(),
                 id(2));
    }

    void currentIndex_data() {
        QTest::addColumn<int>("currentIndex");
        QTest::addColumn<QString>("currentId");
        QTest::addColumn<int>("expected");
        // The queue is id(0) to id(4). Index 2 holds id(2), so the index is taken as it is. In the
        // next row index 3 holds id(3) and not id(1), so the id is searched for and found at 1. In
        // the last the search finds nothing and gives -1.
        QTest::newRow("index holds the track") << 2 << id(2) << 2;
        QTest::newRow("index points elsewhere: first row of the id") << 3 << id(1) << 1;
        QTest::newRow("track not queued") << 0 << QStringLiteral("other") << -1;
    }
    void currentIndex() {
        QFETCH(int, currentIndex);
        QFETCH(QString, currentId);
        QFETCH(int, expected);
        // Built without a current track; the pair from the table is then put in by hand, since
        // stateWith() can only make an index and a track that agree.
        PlaybackState state = stateWith(5, -1, PlaybackStatus::paused);
        state.currentTrack = Track(currentId, QStringLiteral("t"));
        state.currentIndex = currentIndex;
        QCOMPARE(PlayerViewModel::currentQueueIndexOf(state), expected);
        QCOMPARE(PlayerViewModel::currentQueueIndexOf(PlaybackState()), -1);
    }

    // ---- removing and reordering ----

    void removalRules_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<int>("removed");
        QTest::addColumn<bool>("clear");
        QTest::addColumn<QString>("initial");
        QTest::newRow("only row clears") << 1 << 0 << true << 0 << true << QString();
        // Taking row 1 out of 0, 1, 2, 3 leaves 0, 2, 3, and the track that moved up into row 1,
        // id(2), comes next. The paused case below picks the same track and differs only in
        // autoplay.
        QTest::newRow("current row of a playing queue") << 4 << 1 << true << 1 << false << id(2);
        QTest::newRow("current row of a paused queue") << 4 << 1 << false << 1 << false << id(2);
        // Removing row 3 leaves 0, 1, 2, so no track moves up into its place; the new last row,
        // id(2), is taken.
        QTest::newRow("last row while current") << 4 << 3 << true << 3 << false << id(2);
        // The current track is not the one removed, so it stays the initial one, although its row
        // goes from 2 to 1.
        QTest::newRow("row above the current") << 4 << 2 << true << 0 << false << id(2);
        // With nothing current the choice falls on the first remaining track, id(0).
        QTest::newRow("no current track") << 3 << -1 << false << 1 << false << id(0);
    }
    void removalRules() {
        QFETCH(int, count);
        QFETCH(int, current);
        QFETCH(bool, playing);
        QFETCH(int, removed);
        QFETCH(bool, clear);
        QFETCH(QString, initial);
        const auto state = stateWith(count, current, playing ? PlaybackStatus::playing : PlaybackStatus::paused);
        const auto removal = PlayerViewModel::queueRemovalFor(state, removed);
        QCOMPARE(removal.clear, clear);
        // A removal that clears the queue has no meaningful ids or initial track, so the table's
        // other columns are not compared.
        if (clear) return;
        QStringList expected = ids(count);
        expected.removeAt(removed);
        QCOMPARE(removal.ids, expected);
        QCOMPARE(removal.initialTrackId, initial);
        // Removing a row must neither start a paused queue nor stop a playing one.
        QCOMPARE(removal.autoplay, playing);
    }

    void removingTheCurrentRowPlaysTheNextOne() {
        PlayerViewModel model(_player);
        startQueue(4, 1);
        model.removeFromQueue(1);
        QTRY_COMPARE(queueIds(), QStringList({id(0), id(2), id(3)}));
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().currentTrack->id, id(2), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().status, PlaybackStatus::playing, 20000);
        QTRY_COMPARE(model.currentQueueIndex(), 1);

        // A row above the current one: the same track keeps playing.
        const auto streamsBefore = _streams->requests.size();
        model.removeFromQueue(0);
        QTRY_COMPARE(queueIds(), QStringList({id(2), id(3)}));
        QTRY_COMPARE(model.currentQueueIndex(), 0);
        QCOMPARE(_player->state().currentTrack->id, id(2));
        QCOMPARE(_player->state().status, PlaybackStatus::playing);
        QCOMPARE(_streams->requests.size(), streamsBefore);  // not reopened

        // Down to the last row, then the queue is cleared.
        model.removeFromQueue(1);
        QTRY_COMPARE(queueIds(), QStringList({id(2)}));
        model.removeFromQueue(0);
        QTRY_VERIFY(queueIds().isEmpty());
        QTRY_VERIFY(!model.hasTrack());
        QCOMPARE(model.queueCount(), 0);
    }

    void reorderKeepsTheCurrentTrack() {
        PlayerViewModel model(_player);
        startQueue(4, 1);
        QSignalSpy queue(&model, &PlayerViewModel::queueChanged);
        model.moveQueueItem(2, 2);  // dropped where it started
        // A move that does nothing gives no signal to wait for, so a fixed pause gives a wrong
        // change the time to appear.
        QTest::qWait(200);
        QCOMPARE(queueIds(), ids(4));
        // The target is the row the track ends up in: from 0 to 3 turns 0, 1, 2, 3 into 1, 2, 3,
        // 0. The current id(1) thereby goes from row 1 to row 0.
        model.moveQueueItem(0, 3);
        QTRY_COMPARE(queueIds(), QStringList({id(1), id(2), id(3), id(0)}));
        QTRY_COMPARE(model.currentQueueIndex(), 0);
        QCOMPARE(_player->state().currentTrack->id, id(1));
        QCOMPARE(_player->state().status, PlaybackStatus::playing);
        QVERIFY(queue.count() >= 1);
    }

    // ---- the queue add sheet ----

    // With auto-push to a XiaoAi speaker the speaker chip names it (or says
    // "XiaoAi Speaker" without a name) apart from the other chips; with
    // auto-push off there is none.
    void speakerChipFollowsXiaoAiAutoPush() {
        // The chip texts compared below are the English ones, so the locale must not depend on the
        // machine.
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
        auto speaker = std::make_shared<SpeakerOutput>();
        container().overrideWithValue<RemoteOutput>(xiaoAiOutputProvider, speaker);
        PlayerViewModel model;
        startQueue(2, 0);
        // Waiting for the other chips first shows that the chips have been built, so the empty
        // speaker text is a result and not just an early read.
        QTRY_VERIFY(!model.chipTexts().isEmpty());
        QCOMPARE(model.speakerChipText(), QString());

        speaker->set({true, true, QStringLiteral("dev-1")}, QStringLiteral("Kitchen"));
        QTRY_COMPARE(model.speakerChipText(), QStringLiteral("XiaoAi: Kitchen"));
        QVERIFY(!model.chipTexts().contains(QStringLiteral("XiaoAi: Kitchen")));
        speaker->set({true, true, QStringLiteral("dev-1")}, QString());
        QTRY_COMPARE(model.speakerChipText(), QStringLiteral("XiaoAi Speaker"));
        // Device and name stay as they were and only the second flag goes off, so the chip
        // disappears because of that flag alone.
        speaker->set({true, false, QStringLiteral("dev-1")}, QStringLiteral("Kitchen"));
        QTRY_COMPARE(model.speakerChipText(), QString());
    }

    void addSheetCandidates() {
        // The library is given a finished value up front, so the sheet has its tracks at once and
        // the checks need no wait for loading.
        auto library = std::make_shared<TracksAsyncValue<TrackList>>();
        TrackList list;
        list.tracks = {libraryTrack(0, QStringLiteral("b")), libraryTrack(1, QStringLiteral("B")),
                       libraryTrack(2, QStringLiteral("Zebra"), QStringLiteral("Fav Artist")),
                       libraryTrack(3, QStringLiteral("Quiet"), QString(), {QStringLiteral("Hard Rock")}),
                       libraryTrack(4, QStringLiteral("Already queued"))};
        library->setValue(list);
        container().overrideWithValue(tracksProvider, library);
        auto favorites = std::make_shared<FixedFavorites>();
        container().overrideWithValue<CollectionsController>(collectionsControllerProvider, favorites);
        // Favourites reach the sheet by two ways, the collections controller and this list of ids.
        // The test starts with both empty and later fills both before it emits stateChanged.
        container().overrideWithValue(favoriteTrackIdsProvider, std::make_shared<QStringList>());
        // Queued without starting playback, which the append check further down needs: it expects
        // the player not to be playing afterwards.
        awaitTask(_player->setQueueTrackIds({id(4)}, id(4), {}, false));
        QTRY_COMPARE(_player->state().effectiveQueueTrackIds(), QStringList({id(4)}));

        QueueAddModel add;
        auto rowIds = [&add]() {
            QStringList list;
            for (const QVariant &row : add.rows()) list << row.toMap().value("trackId").toString();
            return list;
        };
        // Queued tracks are left out; titles by character codes: B, Quiet, Zebra, b.
        QCOMPARE(rowIds(), QStringList({id(1), id(3), id(2), id(0)}));
        QCOMPARE(add.subtitle(), QStringLiteral("Your library"));
        QCOMPARE(add.rows().at(1).toMap().value("artist").toString(), QStringLiteral("Unknown artist"));

        // Favourites first, even with later titles.
        favorites->ids = {id(2)};
        container().overrideWithValue(favoriteTrackIdsProvider, std::make_shared<QStringList>(QStringList{id(2)}));
        Q_EMIT favorites->stateChanged();
        QCOMPARE(rowIds(), QStringList({id(2), id(1), id(3), id(0)}));
        QCOMPARE(add.subtitle(), QStringLiteral("Favorites appear first"));
        // A favourite of another library counts too: the subtitle asks
        // whether there are favourites at all.
        container().overrideWithValue(favoriteTrackIdsProvider,
                                      std::make_shared<QStringList>(QStringList{QStringLiteral("trk-elsewhere")}));
        QCOMPARE(add.subtitle(), QStringLiteral("Favorites appear first"));
        container().overrideWithValue(favoriteTrackIdsProvider, std::make_shared<QStringList>(QStringList{id(2)}));

        // The blanks around the query and its case do not count. No title contains "rock"; the
        // match is the genre "Hard Rock" of id(3).
        add.setQuery(QStringLiteral("  ROCK "));
        QCOMPARE(rowIds(), QStringList({id(3)}));
        // Part of an artist's name is enough: "Fav Artist" belongs to id(2).
        add.setQuery(QStringLiteral("fav art"));
        QCOMPARE(rowIds(), QStringList({id(2)}));
        // Matches only a queued track: no matches, but candidates exist.
        add.setQuery(QStringLiteral("already"));
        QVERIFY(add.rows().isEmpty());
        QVERIFY(add.hasCandidates());

        // Appending while paused: at the end, the current track unchanged.
        add.setQuery(QString());
        QSignalSpy appended(&add, &QueueAddModel::appended);
        add.append(id(3));
        QTRY_COMPARE(appended.count(), 1);
        QVERIFY(appended.first().first().toBool());
        QCOMPARE(_player->state().effectiveQueueTrackIds(), QStringList({id(4), id(3)}));
        QCOMPARE(_player->state().currentTrack->id, id(4));
        QVERIFY(_player->state().status != PlaybackStatus::playing);

        // Everything queued: no candidates (the empty-queue view), whatever
        // the query.
        QVERIFY(add.hasCandidates());
        // One at a time: each id must show up in the queue before the next is appended.
        for (int i : {0, 1, 2}) {
            add.append(id(i));
            QTRY_VERIFY(_player->state().effectiveQueueTrackIds().contains(id(i)));
        }
        QVERIFY(!add.hasCandidates());
        // Would match "b", "B" and "Zebra" if they were still on offer, so the empty result comes
        // from the queue and not from the query.
        add.setQuery(QStringLiteral("b"));
        QVERIFY(!add.hasCandidates());
        QVERIFY(add.rows().isEmpty());
    }

    // The sheet sorts its candidates once per change of its list: the
    // player's position reports leave it alone, a change of the queue does not.
    void addSheetFollowsTheQueueNotThePosition() {
        auto library = std::make_shared<TracksAsyncValue<TrackList>>();
        TrackList list;
        // The titles run against the indices: id(0) is "Title 5" and id(5) is "Title 0". Sorting
        // by title therefore reverses the list, and an unsorted one would be noticed.
        for (int i = 0; i < 6; ++i) list.tracks.append(libraryTrack(i, QStringLiteral("Title %1").arg(5 - i)));
        library->setValue(list);
        container().overrideWithValue(tracksProvider, library);
        container().overrideWithValue<CollectionsController>(collectionsControllerProvider,
                                                             std::make_shared<FixedFavorites>());
        startQueue(2, 0);

        QueueAddModel add;
        // Six tracks less the two queued, id(0) and id(1).
        QCOMPARE(add.candidates().size(), 4);
        QSignalSpy changed(&add, &QueueAddModel::changed);
        const auto before = _player->state().position;
        QTRY_VERIFY_WITH_TIMEOUT(_player->state().position > before + 600ms, 20000);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(add.candidates().size(), 4);

        add.append(id(5));
        QTRY_VERIFY(changed.count() >= 1);
        QCOMPARE(add.candidates().size(), 3);
        // With id(5) queued as well, id(2), id(3) and id(4) remain as "Title 3", "Title 2" and
        // "Title 1", so id(4) leads.
        QCOMPARE(add.candidates().first().id, id(4));
    }

    // ---- quality ----

    void aacPresetReopensTheTrackTranscoded() {
        PlayerViewModel model(_player);
        startQueue(2, 0);
        // Lets the track get 1.5 s in, so that there is a position to carry over the reopening.
        QTRY_VERIFY_WITH_TIMEOUT(_player->state().position >= 1500ms, 20000);
        PlaybackQualityModel quality;
        quality.setExtension(model.trackExtension());
        // Defaults on a public connection: direct and the source row.
        QVERIFY(quality.directSelected());
        QVERIFY(!quality.transcodeSelected());
        for (const QVariant &row : quality.presetRows()) QVERIFY(!row.toMap().value("selected").toBool());

        QSignalSpy applied(&quality, &PlaybackQualityModel::applied);
        // The size before the preset is also the index of the first request made after it, which
        // is read below.
        const auto before = _streams->requests.size();
        const auto positionBefore = _player->state().position;
        quality.applyPreset(1);  // AAC 256k
        QTRY_COMPARE_WITH_TIMEOUT(applied.count(), 1, 20000);
        QVERIFY(applied.first().first().toBool());

        // The same provider that the player's readTranscodingSettings reads, so what is checked
        // here is what the reopened stream is built from.
        const auto saved = container().read(playbackTranscodingProvider)->settingsOrDefaults();
        QVERIFY(saved.enabled);
        QVERIFY(!saved.forceDirect);
        QCOMPARE(saved.format, PlaybackTranscodingFormat::aac);
        QCOMPARE(saved.bitrate, QStringLiteral("256k"));

        QTRY_VERIFY(_streams->requests.size() > before);
        const auto &request = _streams->requests.at(before);
        QCOMPARE(request.trackId, id(0));
        QCOMPARE(request.transcode, QStringLiteral("aac"));
        QCOMPARE(request.bitrate, QStringLiteral("256k"));
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().status, PlaybackStatus::playing, 20000);
        QVERIFY(_player->state().isTranscoding);
        // Playback goes on from where it was, not from the start.
        QTRY_VERIFY_WITH_TIMEOUT(_player->state().position >= positionBefore, 20000);
        QVERIFY(quality.transcodeSelected());
        QVERIFY(!quality.directSelected());
        QVERIFY(quality.presetRows().at(1).toMap().value("selected").toBool());
        QTRY_VERIFY(model.chipTexts().contains(QStringLiteral("Transcoding")));

        // Back to direct play: the stream loses its transcode parameters.
        const auto beforeDirect = _streams->requests.size();
        quality.applyDirect();
        // The spy has been counting since before the preset, so the second apply brings it to 2.
        QTRY_COMPARE_WITH_TIMEOUT(applied.count(), 2, 20000);
        QTRY_VERIFY(_streams->requests.size() > beforeDirect);
        QVERIFY(_streams->requests.at(beforeDirect).transcode.isEmpty());
        QVERIFY(quality.directSelected());
    }
};

MORAVINE_TEST_MAIN(PlayerViewModelTest)
#include "tst_player_view_model.moc"
