// The tracks page in the signed-in shell against the fake server, rendered
// offscreen (see support/tracks_page_test.h): the favourites section, its
// empty, loading and failed states, the server's favourites in the list and
// grid styles, and an unfavourited track leaving the list.

#include "support/tracks_page_test.h"

using namespace moravine;
using namespace moravine::test;

class TracksPageFavouritesTest : public TracksPageTest {
    Q_OBJECT

private slots:
    void favouritesShowTheirEmptyState() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        QVERIFY(scene.show(1100, 760));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("library-section-chip-favorites")), 20000);
        click(scene, shown(scene, QStringLiteral("library-section-chip-favorites")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("section-empty-state")), 20000);
        QCOMPARE(QQmlProperty::read(shown(scene, QStringLiteral("section-empty-title")), "text").toString(),
                 QStringLiteral("No favorites yet"));
        QCOMPARE(QQmlProperty::read(shown(scene, QStringLiteral("section-empty-message")), "text").toString(),
                 QStringLiteral("Tracks you favorite will appear here."));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/tracks_page_favorites.png")));
    }

    // The favourites come from the server: while their tracks are on the way
    // the section shows the loading view, a failed reply the error view with
    // Retry (never "No favorites yet"), and Retry brings the list.
    void favouritesShowLoadingAndFailure() {
        RouterScene scene;
        auto collections = registerCollectionRoutes(scene.server());
        QVERIFY(prepare(scene));
        const QString id = DemoLibrary::trackId(7);
        collections->of().favorites = {id};
        collections->of().revision = 1;
        // The favourite tracks' requests (ids=) wait for the test.
        QList<std::pair<RecordedRequest, HttpResponder>> held;
        bool answer = false;
        auto library = _library;
        QVERIFY(scene.server().removeRoute("GET", QStringLiteral("/api/v1/tracks")));
        scene.server().routeDeferred("GET", QStringLiteral("/api/v1/tracks"),
                                     [&held, &answer, library](const RecordedRequest &request, HttpResponder responder) {
                                         if (answer || request.queryValue(QStringLiteral("ids")).isEmpty())
                                             responder.reply(library->answerTracks(request));
                                         else
                                             held.append({request, responder});
                                     });
        QVERIFY(scene.show(1100, 760));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("library-section-chip-favorites")), 20000);
        click(scene, shown(scene, QStringLiteral("library-section-chip-favorites")));
        QTRY_VERIFY_WITH_TIMEOUT(!held.isEmpty(), 20000);
        QTRY_VERIFY(shown(scene, QStringLiteral("section-loading")));
        QVERIFY(!shown(scene, QStringLiteral("section-empty-state")));
        QVERIFY(!shown(scene, QStringLiteral("section-error")));
        // The loading view takes the list's place, heading and all.
        QVERIFY(!shown(scene, QStringLiteral("section-track-list")));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/tracks_page_favorites_loading.png")));

        for (auto &[request, responder] : held) responder.reply(HttpResponse::error(500, QStringLiteral("storage offline")));
        held.clear();
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("section-error")), 20000);
        QVERIFY(!shown(scene, QStringLiteral("section-loading")));
        QVERIFY(!shown(scene, QStringLiteral("section-empty-state")));
        QVERIFY(!shown(scene, QStringLiteral("section-track-list")));
        QQuickItem *retry = shown(scene, QStringLiteral("library-retry"));
        QVERIFY(retry);
        // Retry carries the refresh glyph before its text.
        QCOMPARE(QQmlProperty::read(findShown(retry, QStringLiteral("library-retry-glyph")), "name").toString(),
                 QStringLiteral("refresh"));
        QCOMPARE(textOf(findShown(retry, QStringLiteral("library-retry-text"))), QStringLiteral("Retry"));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/tracks_page_favorites_error.png")));

        // The error view stays while the reload runs; then the list.
        click(scene, retry);
        QTRY_VERIFY_WITH_TIMEOUT(!held.isEmpty(), 20000);
        scene.settle(200);
        QVERIFY(shown(scene, QStringLiteral("section-error")));
        QVERIFY(!shown(scene, QStringLiteral("section-loading")));
        QVERIFY(!shown(scene, QStringLiteral("section-empty-state")));
        answer = true;
        for (auto &[request, responder] : held) responder.reply(library->answerTracks(request));
        held.clear();
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-card-") + id), 20000);
        QVERIFY(!shown(scene, QStringLiteral("section-error")));
        QVERIFY(!shown(scene, QStringLiteral("section-empty-state")));

        // Pulled down past its top the list asks for the favourites again;
        // the ring turns and the rows stay, without the loading spinner,
        // until the server has answered.
        answer = false;
        scene.settle(300);
        QVERIFY(!shown(scene, QStringLiteral("section-pull-refresh")));
        const QPoint from = centerOf(shown(scene, QStringLiteral("track-card-") + id));
        QTest::mousePress(&scene.window(), Qt::LeftButton, {}, from);
        for (int step = 1; step <= 12; ++step)
            QTest::mouseMove(&scene.window(), from + QPoint(0, 240 * step / 12), 16);
        QVERIFY(shown(scene, QStringLiteral("section-pull-refresh")));
        QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, from + QPoint(0, 240), 16);
        QTRY_VERIFY_WITH_TIMEOUT(!held.isEmpty(), 20000);
        scene.settle(400);
        QQuickItem *ring = shown(scene, QStringLiteral("section-pull-refresh"));
        QVERIFY(ring);
        QVERIFY(QQmlProperty::read(ring, "refreshing").toBool());
        QVERIFY(shown(scene, QStringLiteral("track-card-") + id));
        QVERIFY(!shown(scene, QStringLiteral("section-loading")));
        QVERIFY(!shown(scene, QStringLiteral("section-error")));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/tracks_page_favorites_refreshing.png")));
        answer = true;
        for (auto &[request, responder] : held) responder.reply(library->answerTracks(request));
        held.clear();
        QTRY_VERIFY_WITH_TIMEOUT(!shown(scene, QStringLiteral("section-pull-refresh")), 20000);
        QVERIFY(shown(scene, QStringLiteral("track-card-") + id));
    }

    // The section lists the signed-in user's favourites from the server in
    // the page's sort, filters them by the search text, and follows a change
    // made elsewhere.
    void favouritesListTheServersFavourites() {
        RouterScene scene;
        auto collections = registerCollectionRoutes(scene.server());
        QVERIFY(prepare(scene));
        const QString a = DemoLibrary::trackId(7), b = DemoLibrary::trackId(42);
        collections->of().favorites = {b, a};
        collections->of().revision = 1;
        QVERIFY(scene.show(1100, 760));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("library-section-chip-favorites")), 20000);
        click(scene, shown(scene, QStringLiteral("library-section-chip-favorites")));
        auto *page = shown(scene, QStringLiteral("tracks-page"));
        QVERIFY(page);
        TracksPageController *controller = controllerOf(page);
        QVERIFY(controller);
        const auto ids = [controller] {
            QStringList out;
            for (const Track &track : controller->sectionTracks()->tracks()) out << track.id;
            return out;
        };
        const QString titleA = _library->track(7).value("title").toString();
        const QString titleB = _library->track(42).value("title").toString();
        const QStringList byTitle = titleA.toLower() <= titleB.toLower() ? QStringList{a, b} : QStringList{b, a};
        QTRY_COMPARE_WITH_TIMEOUT(ids(), byTitle, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-card-") + b), 20000);
        QVERIFY(!shown(scene, QStringLiteral("section-empty-state")));
        // Title descending turns the list round.
        controller->setSort(QStringLiteral("title"), QStringLiteral("descending"));
        QTRY_COMPARE(ids(), (QStringList{byTitle.at(1), byTitle.at(0)}));
        // The search text filters the favourites on the device.
        controller->setSearchText(titleB.toUpper());
        QStringList matching;
        for (const QString &id : byTitle)
            if ((id == a ? titleA : titleB).toLower().contains(titleB.toLower())) matching << id;
        QTRY_COMPARE(ids(), matching);
        controller->setSearchText(QStringLiteral("no such words anywhere"));
        QTRY_COMPARE(ids(), QStringList{});
        QTRY_VERIFY(shown(scene, QStringLiteral("section-empty-state")));
        QCOMPARE(QQmlProperty::read(shown(scene, QStringLiteral("section-empty-title")), "text").toString(),
                 QStringLiteral("No matching tracks"));
        controller->setSearchText(QString());
        controller->setSort(QStringLiteral("title"), QStringLiteral("ascending"));
        QTRY_COMPARE(ids(), byTitle);

        // Unfavourited from another device: the next sync drops it here.
        collections->of().favorites = {a};
        collections->of().revision = 2;
        auto sync = scene.container().read(collectionsControllerProvider)->sync();
        awaitTask(std::move(sync));
        QTRY_COMPARE_WITH_TIMEOUT(ids(), QStringList{a}, 20000);
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/tracks_page_favorites_listed.png")));

        // Pull-to-refresh asks the server for the favourite tracks again.
        const auto favouriteReads = [&scene, a] {
            int count = 0;
            for (const RecordedRequest &r : scene.server().requestsTo(QStringLiteral("/api/v1/tracks")))
                if (r.queryValue(QStringLiteral("ids")) == a) ++count;
            return count;
        };
        const int reads = favouriteReads();
        controller->refreshSection();
        QTRY_COMPARE_WITH_TIMEOUT(favouriteReads(), reads + 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(ids(), QStringList{a}, 20000);
    }

    // Un-favourited from its row's menu, a track leaves the list at once,
    // even while the server still answers with the old favourite tracks.
    void unfavouritedTrackLeavesTheListAtOnce() {
        RouterScene scene;
        auto collections = registerCollectionRoutes(scene.server());
        QVERIFY(prepare(scene));
        const QString a = DemoLibrary::trackId(7), b = DemoLibrary::trackId(42);
        collections->of().favorites = {a, b};
        collections->of().revision = 1;
        DemoLibrary *library = _library.get();
        scene.server().route("GET", QStringLiteral("/api/v1/tracks"), [library, a, b](const RecordedRequest &r) {
            if (!r.query.hasQueryItem(QStringLiteral("ids"))) return library->answerTracks(r);
            RecordedRequest stale = r;
            stale.query.removeAllQueryItems(QStringLiteral("ids"));
            stale.query.addQueryItem(QStringLiteral("ids"), a + QLatin1Char(',') + b);
            return library->answerTracks(stale);
        });
        QVERIFY(scene.show(1100, 760));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("library-section-chip-favorites")), 20000);
        click(scene, shown(scene, QStringLiteral("library-section-chip-favorites")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-card-") + b), 20000);
        QVERIFY(shown(scene, QStringLiteral("track-card-") + a));
        scene.settle(300);
        clickWhenStill(scene, shown(scene, QStringLiteral("track-menu-button-") + b));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-menu-item-toggleFavorite")), 20000);
        clickWhenStill(scene, shown(scene, QStringLiteral("track-menu-item-toggleFavorite")));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(scene, QStringLiteral("track-card-") + b), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(collections->of().favorites, QStringList{a}, 20000);
        scene.settle(800);
        QVERIFY(!shown(scene, QStringLiteral("track-card-") + b));
        QVERIFY(shown(scene, QStringLiteral("track-card-") + a));
    }

    // The downloads: searched and sorted on the device; a long press starts
    // selection (check boxes instead of menus, the batch bar without a
    // download action), a tap then toggles a row.
    // The favourites in the list or the grid style are drawn by the
    // all-tracks renderers, as one whole list: the style chosen in the
    // section's header, a tap plays the favourites from that row, and the
    // detailed style brings the cards back.
    void favouritesInTheListAndGridStyles_data() {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("rowName");
        QTest::addColumn<bool>("menuPlaysOne");  // "Play now" in a row's menu plays only that track
        QTest::newRow("list") << QStringLiteral("list") << QStringLiteral("track-row-") << false;
        QTest::newRow("grid") << QStringLiteral("grid") << QStringLiteral("track-tile-") << true;
    }
    void favouritesInTheListAndGridStyles() {
        QFETCH(QString, style);
        QFETCH(QString, rowName);
        QFETCH(bool, menuPlaysOne);
        RouterScene scene;
        auto collections = registerCollectionRoutes(scene.server());
        QVERIFY(prepare(scene));
        const QString a = DemoLibrary::trackId(7), b = DemoLibrary::trackId(42);
        collections->of().favorites = {a, b};
        collections->of().revision = 1;
        QVERIFY(scene.show(1100, 760));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("library-section-chip-favorites")), 20000);
        click(scene, shown(scene, QStringLiteral("library-section-chip-favorites")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-card-") + b), 20000);
        TracksPageController *controller = controllerOf(shown(scene, QStringLiteral("tracks-page")));
        QVERIFY(controller);
        scene.settle(300);

        clickWhenStill(scene, shown(scene, QStringLiteral("section-view-style")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("section-view-") + style), 20000);
        clickWhenStill(scene, shown(scene, QStringLiteral("section-view-") + style));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("favorites-tracks-list")), 20000);
        QCOMPARE(controller->viewStyle(), style);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, rowName + a), 20000);
        QVERIFY(shown(scene, rowName + b));
        QVERIFY(!shown(scene, QStringLiteral("section-track-list")));
        // One whole list: no rail, no row asking for more.
        QVERIFY(!shown(scene, QStringLiteral("track-initial-rail")));
        QVERIFY(!shown(scene, QStringLiteral("all-tracks-loading-row")));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/tracks_page_favorites_%1.png").arg(style)));
        // No play buttons here: they belong to the all section; nor the
        // library switcher, which only the all section's heading holds.
        QVERIFY(!shown(scene, QStringLiteral("all_tracks_play_sequential")));
        QVERIFY(!shown(scene, QStringLiteral("all_tracks_play_shuffle")));
        QVERIFY(!shown(scene, QStringLiteral("library-switcher")));
        QVERIFY(shown(scene, QStringLiteral("all_tracks_sort")));

        QStringList shownOrder;
        for (const Track &track : controller->sectionTracks()->tracks()) shownOrder << track.id;
        clickWhenStill(scene, shown(scene, QStringLiteral("track-menu-button-") + a));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-menu-item-playNow")), 20000);
        clickWhenStill(scene, shown(scene, QStringLiteral("track-menu-item-playNow")));
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().currentTrack ? _player->state().currentTrack->id : QString(), a,
                                  20000);
        QCOMPARE(_player->state().queueTrackIds, menuPlaysOne ? QStringList{a} : shownOrder);
        QTRY_COMPARE_WITH_TIMEOUT(scene.router().location(), QStringLiteral("/player"), 20000);
        QVERIFY(scene.router().pop());
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, rowName + b), 20000);
        scene.settle(300);
        clickWhenStill(scene, shown(scene, rowName + b));
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().currentTrack ? _player->state().currentTrack->id : QString(), b,
                                  20000);
        QCOMPARE(_player->state().queueTrackIds, shownOrder);
        QVERIFY(!controller->selectionMode());
        // Playing opens the player; back on the page the style is kept.
        QTRY_COMPARE_WITH_TIMEOUT(scene.router().location(), QStringLiteral("/player"), 20000);
        QVERIFY(scene.router().pop());
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, rowName + a), 20000);
        scene.settle(300);

        clickWhenStill(scene, shown(scene, QStringLiteral("all-tracks-view-style")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("all-tracks-view-detailed")), 20000);
        clickWhenStill(scene, shown(scene, QStringLiteral("all-tracks-view-detailed")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-card-") + a), 20000);
        QVERIFY(!shown(scene, QStringLiteral("favorites-tracks-list")));
    }
};

MORAVINE_TEST_MAIN(TracksPageFavouritesTest)
#include "tst_tracks_page_favourites.moc"
