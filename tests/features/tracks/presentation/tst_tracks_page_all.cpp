// The tracks page in the signed-in shell against the fake server, rendered
// offscreen (see support/tracks_page_test.h): the route's search applied once
// after the first frame, typing debounced into one request, the all section
// coming back after the mode and after a failure, the sort menu, the library
// switcher, the per-track menu with hide and a tap that plays through the
// player controller.

#include "support/tracks_page_test.h"

using namespace moravine;
using namespace moravine::test;

// Drives the tracks page through a real router and window, and judges it from three sides: which
// named items are shown, what the page's controller holds, and which requests the server recorded.
// Each slot builds its own RouterScene, runs prepare() on it, shows the window and then navigates.
// From there it acts by route, click or key and waits with QTRY macros, since requests and page
// changes finish later. Checks that something did not happen come after a settle() or a wait for a
// finished state. The library data from _library supplies the expected rows, so the page is
// compared with the same source that answers its requests.
class TracksPageAllTest : public TracksPageTest {
    Q_OBJECT

private slots:
    // Follows one search text from the route into the controller, the search field and the
    // request, and checks that it is the same trimmed text in all three places.
    void routeSearchIsAppliedOnceAfterTheFirstFrame() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        QVERIFY(scene.show(1100, 760));
        // The query decodes to " jazz " with a space on each side, so the comparisons with "jazz"
        // below also prove the trimming.
        scene.router().go(QStringLiteral("/tracks?q=%20jazz%20"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("tracks-page")), 20000);
        QQuickItem *page = shown(scene, QStringLiteral("tracks-page"));
        TracksPageController *controller = controllerOf(page);
        QVERIFY(controller);
        QCOMPARE(controller->searchText(), QStringLiteral("jazz"));
        QCOMPARE(QQmlProperty::read(scene.find(QStringLiteral("library-search-field")), "text").toString(),
                 QStringLiteral("jazz"));
        QTRY_COMPARE_WITH_TIMEOUT(requestsWithQuery(scene, QStringLiteral("jazz")), 1, 20000);
        // Picks the first recorded page request for the search. The empty fallback makes the sort
        // and order comparisons fail cleanly if nothing matches.
        const RecordedRequest request = [&]() {
            for (const RecordedRequest &r : pageRequests(scene))
                if (r.queryValue("query") == "jazz") return r;
            return RecordedRequest{};
        }();
        QCOMPARE(request.queryValue("sort"), QStringLiteral("title"));
        QCOMPARE(request.queryValue("order"), QStringLiteral("asc"));
        // The wait above ends as soon as the count reaches 1, so it cannot notice a second
        // request. The count is read again after this pause to show that the search was not sent
        // twice, and that the untrimmed text was not sent either.
        scene.settle(700);
        QCOMPARE(requestsWithQuery(scene, QStringLiteral("jazz")), 1);
        QCOMPARE(requestsWithQuery(scene, QStringLiteral(" jazz ")), 0);
        QTRY_COMPARE_WITH_TIMEOUT(controller->allStatus(), QStringLiteral("data"), 20000);
    }

    void typingSendsOneQueryAfterTheLastKey() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        QVERIFY(scene.show(1100, 760));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("all-tracks-list")), 20000);
        QQuickItem *field = shown(scene, QStringLiteral("library-search-field"));
        QVERIFY(field);
        field->forceActiveFocus();
        // The keys have to arrive close together, because a long gap between two of them would let
        // the debounce send a partial text and fail the zero counts below.
        typeInOneBurst(scene, QStringLiteral("blues"));
        QCOMPARE(QQmlProperty::read(field, "text").toString(), QStringLiteral("blues"));
        QTRY_COMPARE_WITH_TIMEOUT(requestsWithQuery(scene, QStringLiteral("blues")), 1, 20000);
        // A request for a partial text might still be on its way when the "blues" request is seen,
        // so the zero counts are only meaningful after this pause.
        scene.settle(700);
        for (const QString &partial : QStringList{"b", "bl", "blu", "blue"}) QCOMPARE(requestsWithQuery(scene, partial), 0);
        QCOMPARE(requestsWithQuery(scene, QStringLiteral("blues")), 1);
    }

    // Leaving music mode while the music videos show falls back to all
    // tracks; back in music mode that list answers a search again.
    void allTracksWorkAgainAfterTheModeComesBack() {
        RouterScene scene;
        // Audiobook mode is made available here and enabled below, both before the window is
        // shown, so that the logo clicks later in this test can leave music mode and return to it.
        scene.container().overrideWithValue(audiobookModeAvailableProvider, std::make_shared<bool>(true));
        QVERIFY(prepare(scene));
        awaitTask(scene.container().read(playerPreferencesProvider)->setAudiobookModeEnabled(true));
        QVERIFY(scene.show(1100, 760));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("all-tracks-list")), 20000);
        // This pointer is read again after the page has left the screen, so the test depends on
        // the same controller living through the mode change.
        TracksPageController *controller = controllerOf(shown(scene, QStringLiteral("tracks-page")));
        QVERIFY(controller);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-initial-rail")), 20000);
        click(scene, shown(scene, QStringLiteral("library-section-chip-musicVideos")));
        QTRY_COMPARE(controller->selectedSection(), QStringLiteral("musicVideos"));

        click(scene, scene.findVisible(QStringLiteral("player-navigation-logo")));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(scene, QStringLiteral("tracks-page")), 20000);
        // The section is checked while the page is out of view, which shows that the fallback
        // happens on leaving music mode and not on coming back.
        QCOMPARE(controller->selectedSection(), QStringLiteral("all"));
        click(scene, scene.findVisible(QStringLiteral("player-navigation-logo")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("all-tracks-list")), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-initial-rail")), 20000);

        QQuickItem *field = shown(scene, QStringLiteral("library-search-field"));
        QVERIFY(field);
        click(scene, field);
        typeInOneBurst(scene, QStringLiteral("golden"));
        QTRY_COMPARE_WITH_TIMEOUT(requestsWithQuery(scene, QStringLiteral("golden")), 1, 20000);
        RecordedRequest request;
        // With no early exit the loop keeps the last match. Its library id feeds the expected
        // result below, so the test need not assume which library the page asked for.
        for (const RecordedRequest &r : pageRequests(scene))
            if (r.queryValue("query") == "golden") request = r;
        const QList<int> matches =
            _library->select(request.queryValue("library_id"), QStringLiteral("golden"), "title", "asc");
        // Guards the first() call below, and stops a search without matches from passing with a
        // total of 0.
        QVERIFY(!matches.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-card-") + DemoLibrary::trackId(matches.first())),
                                 20000);
        // The total is compared with the size of the complete match list, not with the number of
        // rows on screen.
        QTRY_COMPARE(controller->allTotal(), int(matches.size()));
    }

    // A failed load of all tracks shows the failure with Retry; Retry asks
    // the server again and the failure stays until it answers, then the
    // rows show.
    void allTracksFailureAndRetry() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        QList<std::pair<RecordedRequest, HttpResponder>> held;
        // The route's handler captures both flags by reference, so changing them here changes the
        // next answer without registering the route again. While hold is true the value of fail
        // does not matter, because hold is tested first.
        bool fail = true;
        bool hold = false;
        auto library = _library;
        QVERIFY(scene.server().removeRoute("GET", QStringLiteral("/api/v1/tracks")));
        scene.server().routeDeferred("GET", QStringLiteral("/api/v1/tracks"),
                                     [&held, &fail, &hold, library](const RecordedRequest &request, HttpResponder responder) {
                                         // Requests without a limit are answered normally in every
                                         // phase, so the failure and the holding back affect only
                                         // requests that carry a limit.
                                         if (request.queryValue(QStringLiteral("limit")).isEmpty())
                                             responder.reply(library->answerTracks(request));
                                         else if (hold)
                                             held.append({request, responder});
                                         else if (fail)
                                             responder.reply(HttpResponse::error(500, QStringLiteral("storage offline")));
                                         else
                                             responder.reply(library->answerTracks(request));
                                     });
        QVERIFY(scene.show(1100, 760));
        scene.router().go(QStringLiteral("/tracks"));
        // The error, the loading state and the list must exclude one another: once the error
        // shows, neither of the other two may be visible.
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("all-tracks-error")), 20000);
        QVERIFY(!shown(scene, QStringLiteral("all-tracks-loading")));
        QVERIFY(!shown(scene, QStringLiteral("all-tracks-list")));
        QQuickItem *error = shown(scene, QStringLiteral("all-tracks-error"));
        QCOMPARE(textOf(findShown(error, QStringLiteral("library-request-failed"))), QStringLiteral("Request failed"));
        QQuickItem *retry = findShown(error, QStringLiteral("library-retry"));
        QVERIFY(retry);
        QCOMPARE(textOf(findShown(retry, QStringLiteral("library-retry-text"))), QStringLiteral("Retry"));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/tracks_page_all_error.png")));

        // The count is taken before the click so that the later comparison proves Retry sent a new
        // request. The hold flag must also be set first, otherwise the retry would be answered
        // with another 500 at once.
        const int asked = int(pageRequests(scene).size());
        hold = true;
        click(scene, retry);
        QTRY_VERIFY_WITH_TIMEOUT(!held.isEmpty(), 20000);
        QVERIFY(int(pageRequests(scene).size()) > asked);
        // The retry is still unanswered here. The pause gives the page time to switch to a loading
        // state, so finding the error still shown means that it really stays.
        scene.settle(300);
        QVERIFY(shown(scene, QStringLiteral("all-tracks-error")));
        QVERIFY(!shown(scene, QStringLiteral("all-tracks-loading")));

        // Both flags are cleared before the held requests are answered, so any further request the
        // page sends is answered normally too.
        hold = false;
        fail = false;
        for (auto &[request, responder] : held) responder.reply(library->answerTracks(request));
        held.clear();
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("all-tracks-list")), 20000);
        QVERIFY(!shown(scene, QStringLiteral("all-tracks-error")));
        const QList<int> first = library->select(pageRequests(scene).last().queryValue("library_id"), QString(),
                                                 QStringLiteral("title"), QStringLiteral("asc"));
        QVERIFY(!first.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-card-") + DemoLibrary::trackId(first.first())), 20000);
    }

    // One long scenario whose state builds up: the search "golden", then artist descending, then
    // library 2, then one hidden track. The final queue check relies on all of these, so changing
    // an early step changes the expected queue at the end.
    void sortSwitcherMenuAndPlay() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        QVERIFY(scene.show(1100, 1000));
        scene.router().go(QStringLiteral("/tracks?q=golden"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("all-tracks-list")), 20000);
        TracksPageController *controller = controllerOf(shown(scene, QStringLiteral("tracks-page")));
        QTRY_COMPARE_WITH_TIMEOUT(requestsWithQuery(scene, QStringLiteral("golden")), 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(controller->allTracks()->count() > 0, 20000);
        scene.settle();
        // The lyric matches appear above the rows once their search returns;
        // the list keeps showing its top, header included.
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("lyric-search-panel")), 20000);
        // Gives the list time to move after the panel has appeared, and a repeated search time to
        // show up, before the exact counts and the scroll position are read.
        scene.settle(300);
        // The route's search text is searched once, in the tracks and in the
        // lyrics.
        QCOMPARE(scene.server().requestsTo(QStringLiteral("/api/v1/lyrics/search")).size(), 1);
        QCOMPARE(requestsWithQuery(scene, QStringLiteral("golden")), 1);
        QQuickItem *view = shown(scene, QStringLiteral("all-tracks-view"));
        QVERIFY(view);
        // The scroll offset is measured from originY because the start of the content need not be
        // at 0. With an originY of -200, a contentY of -200 is the top, while a contentY of 0
        // would be 200 pixels down.
        QCOMPARE(view->property("contentY").toReal() - view->property("originY").toReal(), 0.0);

        // Sort: artist, then descending.
        click(scene, shown(scene, QStringLiteral("all_tracks_sort")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("sort-entry-artist")), 10000);
        scene.settle(200);
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/tracks_page_sort.png")));
        click(scene, shown(scene, QStringLiteral("sort-entry-artist")));
        QTRY_COMPARE_WITH_TIMEOUT(controller->sortField(), QStringLiteral("artist"), 10000);
        QCOMPARE(QQmlProperty::read(shown(scene, QStringLiteral("all_tracks_sort_label")), "text").toString(),
                 QStringLiteral("Sort: Artist"));
        scene.settle(200);
        // The menu is opened a second time because field and direction are two separate choices.
        // The check of sortField below shows that choosing a direction keeps the field.
        click(scene, shown(scene, QStringLiteral("all_tracks_sort")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("sort-entry-descending")), 10000);
        click(scene, shown(scene, QStringLiteral("sort-entry-descending")));
        QTRY_COMPARE_WITH_TIMEOUT(controller->sortDirection(), QStringLiteral("descending"), 10000);
        QCOMPARE(controller->sortField(), QStringLiteral("artist"));
        // Earlier requests with other sort values remain in the record, so all of them are
        // searched for one that carries the three values together. Returning false just makes the
        // macro try again until the timeout. The controller's "descending" travels as "desc" in
        // the request.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&]() {
                for (const RecordedRequest &r : pageRequests(scene))
                    if (r.queryValue("sort") == "artist" && r.queryValue("order") == "desc" &&
                        r.queryValue("query") == "golden")
                        return true;
                return false;
            }(),
            20000);

        // The switcher lists the music libraries only; choosing one reloads
        // that library with the search and sort kept.
        scene.settle(200);
        QCOMPARE(QQmlProperty::read(shown(scene, QStringLiteral("library-switcher-label")), "text").toString(),
                 QStringLiteral("All libraries"));
        click(scene, shown(scene, QStringLiteral("library-switcher")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("library-entry-2")), 20000);
        QVERIFY(!shown(scene, QStringLiteral("library-entry-3")));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/tracks_page_switcher.png")));
        click(scene, shown(scene, QStringLiteral("library-entry-2")));
        QTRY_COMPARE_WITH_TIMEOUT(scene.container().read(currentLibraryIdProvider)->value(), QStringLiteral("2"),
                                  10000);
        // Library, sort, order and search must be found in one single request; finding them spread
        // over several would not prove that the switch kept the others.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&]() {
                for (const RecordedRequest &r : pageRequests(scene))
                    if (r.queryValue("library_id") == "2" && r.queryValue("sort") == "artist" &&
                        r.queryValue("order") == "desc" && r.queryValue("query") == "golden")
                        return true;
                return false;
            }(),
            20000);
        QTRY_COMPARE_WITH_TIMEOUT(
            QQmlProperty::read(shown(scene, QStringLiteral("library-switcher-label")), "text").toString(),
            QStringLiteral("Demo Archive"), 20000);
        // A row count alone could be met by rows from before the switch, so the status must be
        // "data" as well.
        QTRY_VERIFY_WITH_TIMEOUT(controller->allTracks()->count() > 0 && controller->allStatus() == "data", 20000);
        scene.settle();

        // The menu of the first row: 14 items and the divider in this section.
        const QString first = controller->allTracks()->tracks().first().id;
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-menu-button-") + first), 10000);
        click(scene, shown(scene, QStringLiteral("track-menu-button-") + first));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-menu-item-hideFromLibrary")), 10000);
        const QStringList expectedItems{"playNow", "playNext", "addToQueue", "pushToXiaoAi", "addToPlaylist", "viewAlbum",
                                "viewArtist", "information", "toggleFavorite", "hideFromLibrary", "lyrics",
                                "scrape", "editMetadata", "download"};
        for (const QString &action : expectedItems)
            QVERIFY2(shown(scene, QStringLiteral("track-menu-item-") + action), qPrintable(action));
        QVERIFY(!shown(scene, QStringLiteral("track-menu-item-deleteDownload")));
        QVERIFY(!shown(scene, QStringLiteral("track-menu-item-uploadToNas")));
        QVERIFY(shown(scene, QStringLiteral("track-menu-divider")));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/tracks_page_menu.png")));

        // The keyboard walks the entries (over the divider) and Return
        // chooses one. Hide: the row leaves the list and the snack says so.
        QQuickItem *entries = shown(scene, QStringLiteral("track-menu-item-playNow"))->parentItem()->parentItem();
        // Reads the property anew on each call and gives an empty name while no entry is current,
        // so it can be used before the first key press.
        const auto current = [entries] {
            auto *item = QQmlProperty::read(entries, "currentItem").value<QQuickItem *>();
            return item ? item->objectName() : QString();
        };
        QTest::keyClick(&scene.window(), Qt::Key_Down);
        QTRY_COMPARE(current(), QStringLiteral("track-menu-item-playNow"));
        // Starting from playNow, two steps down and one up end on playNext, which tests both
        // directions.
        QTest::keyClick(&scene.window(), Qt::Key_Down);
        QTest::keyClick(&scene.window(), Qt::Key_Down);
        QTest::keyClick(&scene.window(), Qt::Key_Up);
        QCOMPARE(current(), QStringLiteral("track-menu-item-playNext"));
        // The limit of 20 is more than the 14 entries, so if the keys stop moving the selection,
        // the loop ends and the comparison after it fails instead of the test hanging.
        for (int i = 0; i < 20 && current() != QLatin1String("track-menu-item-hideFromLibrary"); ++i) {
            QTest::keyClick(&scene.window(), Qt::Key_Down);
            // Checked after each step, since the final comparison alone would not reveal a stop on
            // the divider along the way.
            QVERIFY(current() != QLatin1String("track-menu-divider"));
        }
        QCOMPARE(current(), QStringLiteral("track-menu-item-hideFromLibrary"));
        QTest::keyClick(&scene.window(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(_library->hiddenIds().contains(first), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("library-snack")), 20000);
        QCOMPARE(QQmlProperty::read(scene.find(QStringLiteral("library-snack-text")), "text").toString(),
                 QStringLiteral("Hidden from my library"));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&]() {
                // An empty or still loading list would lack the hidden id too, so the absence
                // counts only when the status is "data" and there are rows.
                if (controller->allStatus() != "data" || controller->allTracks()->count() == 0) return false;
                for (const Track &t : controller->allTracks()->tracks())
                    if (t.id == first) return false;
                return true;
            }(),
            20000);
        scene.settle();
        QVERIFY(!shown(scene, QStringLiteral("track-card-") + first));

        // A tap plays the whole matching list from that row and opens the player.
        const Track tapped = controller->allTracks()->tracks().first();
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-card-") + tapped.id), 10000);
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/tracks_page.png")));
        click(scene, shown(scene, QStringLiteral("track-card-") + tapped.id));
        QTRY_COMPARE_WITH_TIMEOUT(scene.router().location(), QStringLiteral("/player"), 20000);
        // There may be no current track yet while this is polled, so its presence is tested before
        // its id is read.
        QTRY_VERIFY_WITH_TIMEOUT(_player->state().currentTrack && _player->state().currentTrack->id == tapped.id,
                                 20000);
        // Computed after the hide, with the library, search and sort that the steps above arrived
        // at. The queue must be as long as this whole list, not just the rows loaded on the page.
        const QList<int> expected = _library->select("2", "golden", "artist", "desc");
        QCOMPARE(_player->state().queueTrackIds.size(), expected.size());
        QVERIFY(!_player->state().queueTrackIds.contains(first));
    }
};

// The class with Q_OBJECT is defined in this .cpp, so the generated moc code is included below,
// after the complete class definition it needs.
MORAVINE_TEST_MAIN(TracksPageAllTest)
#include "tst_tracks_page_all.moc"
