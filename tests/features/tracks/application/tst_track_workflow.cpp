// The track workflow against the fake server with a real player controller
// (on a scripted engine): playing ids with the start id rules, play-all with
// and without a query, the full-library play and its offline fallback, the
// queue actions and their messages, routes with encoded segments, metadata
// edits (refused for non-administrators), hiding, and steps skipped once the
// view that started them has gone.

#include "core/network/http_client.h"
#include "core/providers/provider_container.h"
#include "features/player/application/player_controller.h"
#include "library/application/track_route_extra.h"
#include "library/application/track_workflow.h"
#include "library/application/tracks_providers.h"
#include "library/data/tracks_api.h"
#include "l10n/app_localizations.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_moravine_server.h"
#include "support/scripted_audio_backend.h"
#include "support/test_env.h"

#include <QPointer>
#include <QSignalSpy>

using namespace moravine;
using namespace moravine::test;

// Drives a TrackWorkflow through real HTTP calls to a local fake server and checks what comes out
// on three sides: the player's queue and mode, the requested routes and the shown messages. init()
// builds a fresh set for each test, from the server up to the workflow, with both provider
// overrides in place before the workflow exists. Two signal spies collect the workflow's output,
// and routes() and messages() read it back in the order of emission. Tests await each call to its
// end before they look at the state, except the last one, which deletes the workflow while a call
// is still waiting.
Q_DECLARE_METATYPE(PlaybackMode)

class TrackWorkflowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ProviderScope> _scope;
    std::unique_ptr<FakeMoravineServer> _server;
    std::shared_ptr<DemoLibrary> _library;
    // Shared three ways: by this fixture, by the provider override and by the player's track
    // loader.
    std::shared_ptr<TracksApi> _api;
    std::shared_ptr<PlayerController> _player;
    // Becomes null when the workflow is deleted, so a test may delete it early and the delete in
    // cleanup() then does nothing.
    QPointer<TrackWorkflow> _workflow;
    std::unique_ptr<QSignalSpy> _routes;
    std::unique_ptr<QSignalSpy> _messages;
    // Read by the server's permission callback at every edit, so a test can withdraw the right
    // between two calls.
    bool _admin = true;

    Track track(int index) const { return Track::fromJson(_library->track(index)); }
    QList<Track> tracks(int count) const {
        QList<Track> list;
        for (int i = 0; i < count; ++i) list << track(i);
        return list;
    }
    // The route is the signal's first argument; the second carries the extra data that
    // routesEncodeTheirSegments() unwraps. The spy is never cleared within a test, so the list
    // covers everything since init().
    QStringList routes() const {
        QStringList list;
        for (const auto &call : *_routes) list << call.at(0).toString();
        return list;
    }
    QStringList messages() const {
        QStringList list;
        for (const auto &call : *_messages) list << call.at(0).toString();
        return list;
    }
    QList<RecordedRequest> idRequests() const { return _server->requestsTo(QStringLiteral("/api/v1/tracks/ids")); }

private slots:
    void initTestCase() {
        qRegisterMetaType<PlaybackMode>();
        // Messages are compared as English text, so the result must not depend on the language of
        // the machine.
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
    }

    void init() {
        _scope = std::make_unique<ProviderScope>();
        _server = std::make_unique<FakeMoravineServer>();
        QVERIFY(_server->listen());
        // More tracks than any test passes in by hand, so a queue of 1500 can only have come from
        // the server's id list.
        _library = registerDemoLibraryRoutes(*_server, 1500);
        _admin = true;
        _library->canEditMetadata = [this](const RecordedRequest &) { return _admin; };
        HttpClientOptions options;
        options.baseUrl = _server->baseUrl().toString();
        _api = std::make_shared<TracksApi>(std::make_shared<HttpClient>(options));
        _scope->container().overrideWithValue(tracksApiProvider, _api);
        PlayerControllerDependencies deps;
        const QString base = options.baseUrl;
        // The lambda keeps its own copy of the address, because options is gone once init()
        // returns while the player lives on.
        deps.readServerBaseUrl = [base]() { return base; };
        // A local copy of the shared pointer lets the loader own the API itself instead of
        // reaching it through the fixture.
        auto api = _api;
        deps.loadTracksByIds = [api](QStringList ids) { return api->fetchAllTracksByIds(ids); };
        _player = std::make_shared<PlayerController>(std::make_shared<ScriptedAudioBackend>(), std::move(deps));
        _scope->container().overrideWithValue(playerControllerProvider, _player);
        _workflow = new TrackWorkflow(this);
        _routes = std::make_unique<QSignalSpy>(_workflow.data(), &TrackWorkflow::routeRequested);
        _messages = std::make_unique<QSignalSpy>(_workflow.data(), &TrackWorkflow::messageRequested);
    }

    void cleanup() {
        // Taken down from the outside in: the spies before the workflow they watch, then the
        // player, then the scope with its overrides, and the server last, so that its clients go
        // before it does.
        _routes.reset();
        _messages.reset();
        delete _workflow;
        // Disposed explicitly before the references are dropped, since the provider override still
        // holds the player at this point. The check covers a run in which no player was built.
        if (_player) _player->dispose();
        _player.reset();
        _scope.reset();
        _server.reset();
    }

    void playTrackIdsNeedsTheStartId_data() {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("queue");
        const QString a = DemoLibrary::trackId(0), b = DemoLibrary::trackId(1), c = DemoLibrary::trackId(2);
        // The ids are trimmed and blank ones dropped before the start id is looked up, so the four
        // entries become a and b, and b is found.
        QTest::newRow("blanks dropped, ids trimmed") << QStringList{" " + a, "", b + " ", "  "} << b
                                                      << QStringList{a, b};
        // Only the ids are trimmed, not the start id: "b " with its blank equals neither a nor b,
        // so nothing is played.
        QTest::newRow("start id with a trailing blank") << QStringList{a, b} << b + " " << QStringList{};
        QTest::newRow("start id missing") << QStringList{a, b} << c << QStringList{};
        QTest::newRow("only blanks") << QStringList{" ", ""} << a << QStringList{};
    }
    void playTrackIdsNeedsTheStartId() {
        QFETCH(QStringList, ids);
        QFETCH(QString, start);
        QFETCH(QStringList, queue);
        awaitTask(_workflow->playTrackIds(ids, start, {}));
        QCOMPARE(_player->state().queueTrackIds, queue);
        // The player page opens only when something was queued. A refused start is silent, which
        // the check for no messages confirms.
        QCOMPARE(routes(), queue.isEmpty() ? QStringList{} : QStringList{"/player"});
        QVERIFY(messages().isEmpty());
    }

    void playAllWithoutQueryPlaysTheGivenTracks() {
        // Neither of the two modes that play-all sets, so a change made for the empty list below
        // would show.
        _player->setPlaybackMode(PlaybackMode::sequential);
        awaitTask(_workflow->playTracksWithMode({}, true));
        // Nothing to play: the mode is left alone.
        QCOMPARE(_player->state().playbackMode, PlaybackMode::sequential);
        QVERIFY(routes().isEmpty());

        awaitTask(_workflow->playTracksWithMode(tracks(5), false));
        // False as the second argument gives repeatAll and true gives shuffle.
        QCOMPARE(_player->state().playbackMode, PlaybackMode::repeatAll);
        QCOMPARE(_player->state().queueTrackIds.size(), 5);
        QCOMPARE(_player->state().currentIndex, 0);
        QCOMPARE(routes(), QStringList{"/player"});

        // With a single track the shuffled start has just one possible place, so the test can name
        // the current track.
        awaitTask(_workflow->playTracksWithMode(tracks(1), true));
        QCOMPARE(_player->state().playbackMode, PlaybackMode::shuffle);
        QCOMPARE(_player->state().currentTrack->id, DemoLibrary::trackId(0));
    }

    void playAllWithQueryAsksForTheQueryAsGiven() {
        // The two tracks passed in play no part once a query is given; the queue comes from the
        // server's id list.
        awaitTask(_workflow->playTracksWithMode(tracks(2), false, QStringLiteral("1"), QStringLiteral("  golden  "),
                                                QStringLiteral("artist"), QStringLiteral("desc")));
        QCOMPARE(idRequests().size(), 1);
        const RecordedRequest request = idRequests().first();
        // The blanks around the text are sent unchanged. The expected list below is selected with
        // plain "golden", so the demo server has to find the same tracks for both.
        QCOMPARE(request.queryValue("query"), QStringLiteral("  golden  "));
        QCOMPARE(request.queryValue("library_id"), QStringLiteral("1"));
        QCOMPARE(request.queryValue("sort"), QStringLiteral("artist"));
        QCOMPARE(request.queryValue("order"), QStringLiteral("desc"));
        const QList<int> expected = _library->select("1", "golden", "artist", "desc");
        QVERIFY(!expected.isEmpty());
        QCOMPARE(_player->state().queueTrackIds.size(), expected.size());
        QCOMPARE(_player->state().queueTrackIds.first(), DemoLibrary::trackId(expected.first()));
        QCOMPARE(routes(), QStringList{"/player"});
    }

    void playAllWithEmptyQueryPlaysTheWholeLibrary() {
        // A query that is present but empty still counts as a query and asks the server for ids,
        // while a call without the argument plays the tracks it was given.
        awaitTask(_workflow->playTracksWithMode({}, false, std::nullopt, QString()));
        QCOMPARE(_player->state().queueTrackIds.size(), 1500);
    }

    void playAllWithQueryMatchingNothingSwitchesModeOnly() {
        _player->setPlaybackMode(PlaybackMode::sequential);
        awaitTask(_workflow->playTracksWithMode(tracks(3), true, std::nullopt, QStringLiteral("no such words")));
        // Unlike an empty track list without a query, a query with no hits does switch the mode.
        // The three tracks passed in are not used as a substitute, so the queue stays empty.
        QCOMPARE(_player->state().playbackMode, PlaybackMode::shuffle);
        QVERIFY(_player->state().queueTrackIds.isEmpty());
        QVERIFY(routes().isEmpty());
    }

    // The start is drawn from the whole list: in a list of 100,000 every
    // part of it is reached alike (not only the first thousand), and a list
    // of fewer than two starts at its first track.
    void shuffledStartIsDrawnFromTheWholeList_data() {
        QTest::addColumn<int>("count");
        QTest::newRow("seven") << 7;
        QTest::newRow("a hundred thousand") << 100000;
    }
    void shuffledStartIsDrawnFromTheWholeList() {
        QFETCH(int, count);
        // The fixed seed gives the same draws in every run, so the tolerance below cannot be
        // missed by chance now and then.
        QRandomGenerator random(20261225);
        constexpr int kDraws = 7000;
        constexpr int kBins = 7;
        QList<int> perBin(kBins, 0);
        for (int i = 0; i < kDraws; ++i) {
            const int start = TrackWorkflow::shuffledStartIndex(count, random);
            QVERIFY(start >= 0 && start < count);
            // Maps a start to its seventh of the list: 99,999 of 100,000 gives 699,993 / 100,000 =
            // 6, the last bin. Starts taken from the first thousand alone would all fall into bin
            // 0. The 64-bit product leaves room for larger counts.
            ++perBin[int(qint64(start) * kBins / count)];
        }
        // Each seventh of the list holds about a seventh of the starts.
        for (int bin = 0; bin < kBins; ++bin)
            QVERIFY2(perBin[bin] > kDraws / kBins * 0.8 && perBin[bin] < kDraws / kBins * 1.2,
                     qPrintable(QStringLiteral("part %1 of %2: %3 starts").arg(bin).arg(kBins).arg(perBin[bin])));
        QCOMPARE(TrackWorkflow::shuffledStartIndex(1, random), 0);
        QCOMPARE(TrackWorkflow::shuffledStartIndex(0, random), 0);
        // No generator is passed here, so no particular value can be expected, just one within the
        // list.
        const int fromTheApp = TrackWorkflow::shuffledStartIndex(count);
        QVERIFY(fromTheApp >= 0 && fromTheApp < count);
    }

    void fullLibraryPlayKeepsTheTappedTrack() {
        const QList<Track> loaded = tracks(3);
        // Three tracks are loaded, yet the queue gets the ids of the whole library, and play
        // starts at the tapped track instead of the first in the order.
        awaitTask(_workflow->playFullLibrary(track(2), loaded, "all", "asc", "", "title"));
        const QList<int> order = _library->select("", "", "title", "asc");
        QCOMPARE(_player->state().queueTrackIds.size(), order.size());
        QCOMPARE(_player->state().currentTrack->id, DemoLibrary::trackId(2));

        // Offline (the id list fails): the tapped track alone.
        _server->route("GET", QStringLiteral("/api/v1/tracks/ids"), HttpResponse::error(503, "down"));
        awaitTask(_workflow->playFullLibrary(track(1), loaded, "all", "asc", "", "title"));
        // The other loaded tracks are not queued either. The player opens all the same, hence the
        // second "/player" below.
        QCOMPARE(_player->state().queueTrackIds, QStringList{DemoLibrary::trackId(1)});
        QCOMPARE(routes(), (QStringList{"/player", "/player"}));
    }

    void queueActionsTellWhatHappened() {
        // Nothing playing: the track starts, the player opens, no message.
        awaitTask(_workflow->addToQueue(track(0)));
        QCOMPARE(_player->state().currentTrack->id, DemoLibrary::trackId(0));
        QCOMPARE(routes(), QStringList{"/player"});
        QVERIFY(messages().isEmpty());

        // Four outcomes in turn: added, already queued, already playing, and placed next. The last
        // call puts track 2 directly behind the playing track 0 and so ahead of track 1, which
        // gives the order 0, 2, 1.
        awaitTask(_workflow->addToQueue(track(1)));
        awaitTask(_workflow->addToQueue(track(1)));
        awaitTask(_workflow->playNext(track(0)));
        awaitTask(_workflow->playNext(track(2)));
        QCOMPARE(messages(), (QStringList{"Added to the queue.", "This track is already in the queue.",
                                          "This track is already playing.", "Will play next."}));
        QCOMPARE(_player->state().queueTrackIds,
                 (QStringList{DemoLibrary::trackId(0), DemoLibrary::trackId(2), DemoLibrary::trackId(1)}));
        // Still the single entry from the first call: adding to a running queue does not open the
        // player.
        QCOMPARE(routes(), QStringList{"/player"});
    }

    void routesEncodeTheirSegments_data() {
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("album");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("expected");
        // The slash inside the name becomes %2F, so the artist stays one path segment. The album
        // name is trimmed before its inner blanks are encoded.
        QTest::newRow("AC/DC") << "AC/DC" << " Back in Black " << "7"
                               << QStringList{"/artists/AC%2FDC", "/albums/Back%20in%20Black",
                                              "/tracks/7/details", "/library-lyrics/7", "/tracks/7/scrape"};
        // Five calls but three routes: a blank artist and an empty album request no route, while
        // the pages that go by id still open.
        QTest::newRow("blank names open nothing") << "  " << "" << "a/b"
                                                  << QStringList{"/tracks/a%2Fb/details", "/library-lyrics/a%2Fb",
                                                                 "/tracks/a%2Fb/scrape"};
        // The marks ' ( ) ! * ~ stay as they are; é is written as its two UTF-8 bytes, C3 and A9.
        QTest::newRow("marks kept, others escaped")
            << "Guns N' Roses (Live)!" << "Café*~" << "x"
            << QStringList{"/artists/Guns%20N'%20Roses%20(Live)!", "/albums/Caf%C3%A9*~", "/tracks/x/details",
                           "/library-lyrics/x", "/tracks/x/scrape"};
    }
    void routesEncodeTheirSegments() {
        QFETCH(QString, artist);
        QFETCH(QString, album);
        QFETCH(QString, id);
        QFETCH(QStringList, expected);
        Track t(id, QStringLiteral("Song"));
        t.artist = artist;
        t.album = album;
        _workflow->viewArtist(t);
        _workflow->viewAlbum(t);
        _workflow->showInformation(t);
        _workflow->showLyrics(t);
        _workflow->scrapeMetadata(t);
        QCOMPARE(routes(), expected);
        // The details and matching pages get the track along.
        for (const auto &call : *_routes) {
            const QString route = call.at(0).toString();
            // Artist, album and lyrics routes are passed over; the check below concerns the two
            // pages that receive the track as the signal's second argument.
            if (!route.endsWith(QLatin1String("/details")) && !route.endsWith(QLatin1String("/scrape"))) continue;
            const std::optional<Track> given = TrackRouteExtra::unwrap(call.at(1));
            QVERIFY2(given && given->id == id, qPrintable(route));
        }
    }

    void metadataEditsNeedAnAdministrator() {
        QVERIFY(awaitTask(_workflow->saveMetadata(track(4), " New title ", " Someone ", "", "Rock, Pop ")));
        const RecordedRequest put = _server->requestsTo("/api/v1/tracks/" + DemoLibrary::trackId(4) + "/metadata").last();
        // Outer blanks are trimmed from each field, the comma inside the genre text stays, and the
        // empty album is sent as "" instead of being left out.
        QCOMPARE(put.jsonObject(), (QJsonObject{{"title", "New title"}, {"artist", "Someone"}, {"album", ""},
                                                {"genre", "Rock, Pop"}}));
        QCOMPARE(messages(), QStringList{"Track info saved"});

        _admin = false;
        // A refused edit is reported by the returned false and by a message; it does not reach the
        // caller as an exception.
        QVERIFY(!awaitTask(_workflow->saveMetadata(track(5), "x", "y", "z", "")));
        QCOMPARE(messages().last(), QStringLiteral("Could not save the track info"));
        QCOMPARE(_library->track(5).value("title").toString(), track(5).title);
    }

    void hidingReloadsTheListsOrSaysWhy() {
        // Holding the old value keeps its address from being reused, so the pointer comparison
        // below really tells a new value from the old one.
        auto tracksValue = ProviderContainer::instance().read(tracksProvider);
        const int before = awaitTask(tracksValue->future()).tracks.size();
        QVERIFY(awaitTask(_workflow->hideTrack(track(3))));
        QVERIFY(_library->hiddenIds().contains(DemoLibrary::trackId(3)));
        QCOMPARE(messages(), QStringList{"Hidden from my library"});
        auto reloaded = ProviderContainer::instance().read(tracksProvider);
        // Hiding makes the provider hold a new value. The list already handed out is not edited in
        // place.
        QVERIFY(reloaded != tracksValue);
        QCOMPARE(awaitTask(reloaded->future()).tracks.size(), before - 1);

        QVERIFY(!awaitTask(_workflow->hideTrack(Track("missing", "Gone"))));
        QVERIFY(messages().last().startsWith(QStringLiteral("Could not hide the track: ")));
        // The text after the prefix must not be empty, but its wording is left open.
        QVERIFY(messages().last().size() > QStringLiteral("Could not hide the track: ").size());
    }

    void stepsAfterTheViewHasGoneAreSkipped() {
        // The reply is held back for 300 ms, so the deletion below comes while the ids are still
        // on their way.
        _server->route("GET", QStringLiteral("/api/v1/tracks/ids"), [this](const RecordedRequest &request) {
            return _library->answerIds(request).withDelay(300);
        });
        // A QCoro task starts running when it is called, not when it is awaited, so the workflow
        // is already at work when it is deleted. The empty query is what makes it ask for ids.
        auto task = _workflow->playTracksWithMode(tracks(2), false, std::nullopt, QStringLiteral(""));
        delete _workflow;  // the page closes while the ids load
        awaitTask(std::move(task));
        // The queue is still filled, because the player does not belong to the closed page. What
        // is dropped is the route, so no player page opens after the user has left.
        QCOMPARE(_player->state().queueTrackIds.size(), 1500);
        QVERIFY(routes().isEmpty());
    }
};

MORAVINE_TEST_CORE_MAIN(TrackWorkflowTest)
#include "tst_track_workflow.moc"
