// The tracks page in the signed-in shell against the fake server, rendered
// offscreen: the route's search applied once after the first frame, typing
// debounced into one request, the sort menu, the library switcher, the
// per-track menu with hide, a tap that plays through the player controller,
// the favourites empty state, and screenshots kept as test artifacts.

#include "core/network/http_client_provider.h"
#include "features/audiobooks/application/audiobook_mode.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "core/routing/app_router.h"
#include "core/providers/provider_container.h"
#include "features/offline/application/offline_downloads_controller.h"
#include "features/player/application/player_controller.h"
#include "features/collections/application/collections_controller.h"
#include "library/application/current_library_controller.h"
#include "library/data/tracks_api.h"
#include "features/tracks/presentation/tracks_page_controller.h"
#include "l10n/app_localizations.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_collection_routes.h"
#include "support/fake_remote_output_routes.h"
#include "support/fake_video_routes.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QJsonObject>
#include <QPointer>
#include <QQmlProperty>
#include <QSignalSpy>
#include <QWheelEvent>

#include <optional>
#include <utility>

using namespace moravine;
using namespace moravine::test;

namespace {

// The first shown item under `within` whose object name starts with `prefix`.
QQuickItem *firstShownNamed(QQuickItem *within, const QString &prefix) {
    // The walk goes depth first and prunes: a hidden item ends the search for its whole subtree,
    // so a match under an invisible parent is not returned. A null start gives null, which lets a
    // caller pass the result of a failed lookup straight in.
    if (!within || !RouterScene::effectivelyVisible(within)) return nullptr;
    // The parent is tested before its children, so an outer match wins over one nested inside it.
    // A name equal to the bare prefix matches too; speakerPushResultsOfferTheSpeakerPage therefore
    // also checks that the name it gets is longer than the prefix.
    if (within->objectName().startsWith(prefix)) return within;
    for (QQuickItem *child : within->childItems())
        if (QQuickItem *found = firstShownNamed(child, prefix)) return found;
    return nullptr;
}

// A request without a `limit` goes to the same path but does not ask for a page of the list, so it
// is left out here. The result is a snapshot: a test that waits for a request has to call this
// again on each try, which the QTRY macros do because they evaluate their expression anew.
QList<RecordedRequest> pageRequests(RouterScene &scene) {
    QList<RecordedRequest> list;
    for (const RecordedRequest &request : scene.server().requestsTo(QStringLiteral("/api/v1/tracks")))
        if (!request.queryValue(QStringLiteral("limit")).isEmpty()) list << request;
    return list;
}

// The comparison is exact, so "jazz" and " jazz " are counted apart. The tests rely on this to
// tell a trimmed search from the raw text, and a whole word such as "blues" from its beginnings.
int requestsWithQuery(RouterScene &scene, const QString &query) {
    int count = 0;
    for (const RecordedRequest &request : pageRequests(scene))
        if (request.queryValue(QStringLiteral("query")) == query) ++count;
    return count;
}

}  // namespace

// Qt Test makes one object of this class and runs the slots on it in turn, so the two members are
// shared state: prepare() fills them at the start of a test and cleanup() empties them after it.
// The RouterScene is a local of each test and is therefore gone before cleanup() runs. A slot
// ending in `_data` supplies the rows for the slot of the same name, which then runs once per row
// with a new scene.
class TracksPageTest : public QObject {
    Q_OBJECT

    std::shared_ptr<DemoLibrary> _library;
    // Null until prepare() has run and again after cleanup(). The tests read it to see what a
    // click or a key really started: the current track and the queue.
    std::shared_ptr<PlayerController> _player;

    // Signs in, serves a library of 300 tracks and plays on a scripted engine.
    bool prepare(RouterScene &scene) {
        // The library's routes and the player are in place before the sign-in and before the test
        // shows the window. Tests that need playlists, favourites or videos register those routes
        // ahead of this call, while tests that replace the tracks route do so after it, since the
        // route they replace is the one registered here. The result is the sign-in's, so a caller
        // wraps the call in QVERIFY to stop at once when it fails.
        _library = registerDemoLibraryRoutes(scene.server(), 300);
        _player = bindScriptedPlayer(scene);
        return scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo"));
    }

    // The page keeps its controller in a QML property, so it is read by name and cast. If the
    // property is missing or holds another type the cast yields null, which a QVERIFY on the
    // result turns into a plain failure.
    static TracksPageController *controllerOf(QQuickItem *page) {
        return qobject_cast<TracksPageController *>(QQmlProperty::read(page, "controller").value<QObject *>());
    }

private slots:
    // The tests compare shown texts with English literals such as "Sort: Artist" and "Retry", so
    // the language is fixed once before the first test and does not depend on the machine.
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }

    // Qt Test calls this after each test function and each data row, also when a QVERIFY has
    // returned from the test early. That is why the player is disposed here and not at the end of
    // the tests. The null check covers a test that stopped before prepare() had made a player.
    void cleanup() {
        if (_player) _player->dispose();
        _player.reset();
        _library.reset();
    }

    void routeSearchIsAppliedOnceAfterTheFirstFrame() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        QVERIFY(scene.show(1100, 760));
        // `%20jazz%20` decodes to " jazz ", so the address carries a search with a space on both
        // sides. The checks below expect "jazz" in the controller, in the field and in the
        // request.
        scene.router().go(QStringLiteral("/tracks?q=%20jazz%20"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("tracks-page")), 20000);
        QQuickItem *page = shown(scene, QStringLiteral("tracks-page"));
        TracksPageController *controller = controllerOf(page);
        QVERIFY(controller);
        // Compared without waiting: by the time the page is on screen the controller must already
        // hold the trimmed text, and so must the field.
        QCOMPARE(controller->searchText(), QStringLiteral("jazz"));
        QCOMPARE(QQmlProperty::read(scene.find(QStringLiteral("library-search-field")), "text").toString(),
                 QStringLiteral("jazz"));
        // This stops as soon as the count is 1, so it cannot notice a second request that follows.
        // The repeated comparison after the pause below is what proves there was just one.
        QTRY_COMPARE_WITH_TIMEOUT(requestsWithQuery(scene, QStringLiteral("jazz")), 1, 20000);
        // Copies the first request for "jazz" out of the list. The empty request at the end keeps
        // the lambda complete; it has no sort, so the comparison below would fail on it.
        const RecordedRequest request = [&]() {
            for (const RecordedRequest &r : pageRequests(scene))
                if (r.queryValue("query") == "jazz") return r;
            return RecordedRequest{};
        }();
        QCOMPARE(request.queryValue("sort"), QStringLiteral("title"));
        QCOMPARE(request.queryValue("order"), QStringLiteral("asc"));
        // A quiet time in which a request sent late, or sent again with the untrimmed text, would
        // still arrive and be counted.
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
        // Key events go to the item with the active focus, so the field must have it before the
        // typing starts.
        field->forceActiveFocus();
        typeInOneBurst(scene, QStringLiteral("blues"));
        // Checking the field first separates two failures: keys that never reached it, and a
        // request that was never sent.
        QCOMPARE(QQmlProperty::read(field, "text").toString(), QStringLiteral("blues"));
        QTRY_COMPARE_WITH_TIMEOUT(requestsWithQuery(scene, QStringLiteral("blues")), 1, 20000);
        scene.settle(700);
        // After the pause, none of the four beginnings of "blues" may have been asked for. Had
        // each key sent its own request, "b", "bl", "blu" and "blue" would each be counted here.
        for (const QString &partial : QStringList{"b", "bl", "blu", "blue"}) QCOMPARE(requestsWithQuery(scene, partial), 0);
        QCOMPARE(requestsWithQuery(scene, QStringLiteral("blues")), 1);
    }

    // Leaving music mode while the music videos show falls back to all
    // tracks; back in music mode that list answers a search again.
    void allTracksWorkAgainAfterTheModeComesBack() {
        RouterScene scene;
        // The mode is made available ahead of the sign-in and the window, and the preference is
        // switched on before the page is opened, so the shell is built with both in place.
        scene.container().overrideWithValue(audiobookModeAvailableProvider, std::make_shared<bool>(true));
        QVERIFY(prepare(scene));
        awaitTask(scene.container().read(playerPreferencesProvider)->setAudiobookModeEnabled(true));
        QVERIFY(scene.show(1100, 760));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("all-tracks-list")), 20000);
        // This pointer is used again after the page has left the screen, so the test also depends
        // on the controller staying alive while the other mode shows.
        TracksPageController *controller = controllerOf(shown(scene, QStringLiteral("tracks-page")));
        QVERIFY(controller);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-initial-rail")), 20000);
        // Choosing a section other than "all" first gives the later check its meaning: without it
        // the selection would be "all" all along and the fall-back would go unseen.
        click(scene, shown(scene, QStringLiteral("library-section-chip-musicVideos")));
        QTRY_COMPARE(controller->selectedSection(), QStringLiteral("musicVideos"));

        // The logo switches the mode: the first click takes the tracks page off the screen, the
        // second one brings it back.
        click(scene, scene.findVisible(QStringLiteral("player-navigation-logo")));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(scene, QStringLiteral("tracks-page")), 20000);
        // No waiting here: the fall-back to all tracks must have happened by the time the page is
        // hidden.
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
        // The loop runs to the end, so the latest request for "golden" is kept. Its `library_id`
        // feeds the selection below, which spares the test from assuming which library the page
        // asked for.
        for (const RecordedRequest &r : pageRequests(scene))
            if (r.queryValue("query") == "golden") request = r;
        // The demo library is asked for the same selection as the page and returns track indexes
        // in order. The first of them is the row expected at the top, and their number is the
        // total the controller should report.
        const QList<int> matches =
            _library->select(request.queryValue("library_id"), QStringLiteral("golden"), "title", "asc");
        // first() needs a list with at least one entry, and a search without matches would prove
        // nothing about the list.
        QVERIFY(!matches.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-card-") + DemoLibrary::trackId(matches.first())),
                                 20000);
        // allTotal() is compared with the number of all matches, so a list that had loaded one
        // page and taken its length for the total would fail whenever there are more. The cast
        // gives both sides of the comparison the same type.
        QTRY_COMPARE(controller->allTotal(), int(matches.size()));
    }

    // A failed load of all tracks shows the failure with Retry; Retry asks
    // the server again and the failure stays until it answers, then the
    // rows show.
    void allTracksFailureAndRetry() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        // Requests parked here stay unanswered until the test replies, so a state that normally
        // lasts a moment can be examined at leisure. Together with the two flags this takes the
        // route through three phases: it fails, it holds, it answers.
        QList<std::pair<RecordedRequest, HttpResponder>> held;
        bool fail = true;
        bool hold = false;
        auto library = _library;
        // prepare() has already registered this route, so it is taken out before the new one goes
        // in. The check also shows that there was one to take out.
        QVERIFY(scene.server().removeRoute("GET", QStringLiteral("/api/v1/tracks")));
        scene.server().routeDeferred("GET", QStringLiteral("/api/v1/tracks"),
                                     [&held, &fail, &hold, library](const RecordedRequest &request, HttpResponder responder) {
                                         // The order of the cases matters. Requests without a
                                         // limit are answered in every phase, so other readers of
                                         // the path are not disturbed. `hold` is asked before
                                         // `fail`, so while it is set a page request is parked
                                         // even though `fail` is still true.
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
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("all-tracks-error")), 20000);
        // The failure stands in the place of both the spinner and the list, so neither may show
        // beside it.
        QVERIFY(!shown(scene, QStringLiteral("all-tracks-loading")));
        QVERIFY(!shown(scene, QStringLiteral("all-tracks-list")));
        QQuickItem *error = shown(scene, QStringLiteral("all-tracks-error"));
        // Looking inside the error item, not in the whole scene, ties the text and the button to
        // this failure view.
        QCOMPARE(textOf(findShown(error, QStringLiteral("library-request-failed"))), QStringLiteral("Request failed"));
        QQuickItem *retry = findShown(error, QStringLiteral("library-retry"));
        QVERIFY(retry);
        QCOMPARE(textOf(findShown(retry, QStringLiteral("library-retry-text"))), QStringLiteral("Retry"));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/tracks_page_all_error.png")));

        // The count before the click is the baseline: a larger one afterwards shows that Retry
        // sent a new request and did not just redraw the page.
        const int asked = int(pageRequests(scene).size());
        hold = true;
        click(scene, retry);
        // Once a request is parked the reload is certainly under way and cannot finish by itself,
        // so the next checks look at the page in the middle of its reload.
        QTRY_VERIFY_WITH_TIMEOUT(!held.isEmpty(), 20000);
        QVERIFY(int(pageRequests(scene).size()) > asked);
        // Gives the page time to change its view. Without the pause the check could pass merely
        // because the page had not yet reacted to the click.
        scene.settle(300);
        QVERIFY(shown(scene, QStringLiteral("all-tracks-error")));
        QVERIFY(!shown(scene, QStringLiteral("all-tracks-loading")));

        // Both flags are lowered before the replies go out, because an answer may lead the page to
        // ask again at once and that request has to be answered normally.
        hold = false;
        fail = false;
        // Each parked request is answered from its own parameters, as the ordinary route would
        // have done.
        for (auto &[request, responder] : held) responder.reply(library->answerTracks(request));
        held.clear();
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("all-tracks-list")), 20000);
        QVERIFY(!shown(scene, QStringLiteral("all-tracks-error")));
        // Title ascending with an empty search is what a freshly opened page asks for, so the
        // first index selected here names the card expected at the top.
        const QList<int> first = library->select(pageRequests(scene).last().queryValue("library_id"), QString(),
                                                 QStringLiteral("title"), QStringLiteral("asc"));
        QVERIFY(!first.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-card-") + DemoLibrary::trackId(first.first())), 20000);
    }

    void sortSwitcherMenuAndPlay() {
        // One long walk in which each stage starts from what the one before left behind: the
        // search "golden", the sort by artist descending, library 2, then the list without its
        // first row, which is finally played. A stage moved or removed changes what the later ones
        // must expect.
        RouterScene scene;
        QVERIFY(prepare(scene));
        QVERIFY(scene.show(1100, 1000));
        scene.router().go(QStringLiteral("/tracks?q=golden"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("all-tracks-list")), 20000);
        TracksPageController *controller = controllerOf(shown(scene, QStringLiteral("tracks-page")));
        QTRY_COMPARE_WITH_TIMEOUT(requestsWithQuery(scene, QStringLiteral("golden")), 1, 20000);
        // The status alone would not do here: the steps below need rows to sort, hide and play.
        QTRY_VERIFY_WITH_TIMEOUT(controller->allTracks()->count() > 0, 20000);
        scene.settle();
        // The lyric matches appear above the rows once their search returns;
        // the list keeps showing its top, header included.
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("lyric-search-panel")), 20000);
        scene.settle(300);
        // The route's search text is searched once, in the tracks and in the
        // lyrics.
        QCOMPARE(scene.server().requestsTo(QStringLiteral("/api/v1/lyrics/search")).size(), 1);
        QCOMPARE(requestsWithQuery(scene, QStringLiteral("golden")), 1);
        QQuickItem *view = shown(scene, QStringLiteral("all-tracks-view"));
        QVERIFY(view);
        // The distance from the top is contentY less originY. A list view may move its origin when
        // content above the rows changes height, so contentY alone need not be 0 at the top.
        QCOMPARE(view->property("contentY").toReal() - view->property("originY").toReal(), 0.0);

        // Sort: artist, then descending.
        click(scene, shown(scene, QStringLiteral("all_tracks_sort")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("sort-entry-artist")), 10000);
        scene.settle(200);
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/tracks_page_sort.png")));
        click(scene, shown(scene, QStringLiteral("sort-entry-artist")));
        // Waits for the controller, since the menu's choice reaches it through events. The label
        // is compared after that and must already name the new field.
        QTRY_COMPARE_WITH_TIMEOUT(controller->sortField(), QStringLiteral("artist"), 10000);
        QCOMPARE(QQmlProperty::read(shown(scene, QStringLiteral("all_tracks_sort_label")), "text").toString(),
                 QStringLiteral("Sort: Artist"));
        scene.settle(200);
        // Field and direction are separate entries of the same menu, so it is opened a second time
        // for the direction.
        click(scene, shown(scene, QStringLiteral("all_tracks_sort")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("sort-entry-descending")), 10000);
        click(scene, shown(scene, QStringLiteral("sort-entry-descending")));
        QTRY_COMPARE_WITH_TIMEOUT(controller->sortDirection(), QStringLiteral("descending"), 10000);
        // Choosing a direction must leave the field as it was; falling back to the title would be
        // caught here.
        QCOMPARE(controller->sortField(), QStringLiteral("artist"));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&]() {
                // The lambda is called anew on each try, so requests that arrive later are seen.
                // The controller says "descending" while the request says "desc". Artist, desc and
                // golden have to meet in one request, because the earlier requests carry some of
                // them already.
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
        // The choice is kept by a provider outside the page, so this looks at the app's current
        // library and not just at the page's own label.
        QTRY_COMPARE_WITH_TIMEOUT(scene.container().read(currentLibraryIdProvider)->value(), QStringLiteral("2"),
                                  10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&]() {
                // Earlier requests match the sort, the order and the search already; the library
                // id is what sets the reload apart. Asking for all four in one request shows that
                // the choice of a library dropped none of the others.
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
        // Rows and status are awaited together: rows could still be those of the former library
        // during the reload, and the status alone does not promise any rows.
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
        // QVERIFY2 prints the action's name, so a missing entry is told apart from the other
        // thirteen.
        for (const QString &action : expectedItems)
            QVERIFY2(shown(scene, QStringLiteral("track-menu-item-") + action), qPrintable(action));
        QVERIFY(!shown(scene, QStringLiteral("track-menu-item-deleteDownload")));
        QVERIFY(!shown(scene, QStringLiteral("track-menu-item-uploadToNas")));
        QVERIFY(shown(scene, QStringLiteral("track-menu-divider")));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/tracks_page_menu.png")));

        // The keyboard walks the entries (over the divider) and Return
        // chooses one. Hide: the row leaves the list and the snack says so.
        QQuickItem *entries = shown(scene, QStringLiteral("track-menu-item-playNow"))->parentItem()->parentItem();
        // Reads the current entry afresh at each call and gives an empty name while there is none,
        // so it can be used both in a wait and as a loop condition.
        const auto current = [entries] {
            auto *item = QQmlProperty::read(entries, "currentItem").value<QQuickItem *>();
            return item ? item->objectName() : QString();
        };
        // Nothing is chosen when the menu opens, so the first Down lands on playNow. Two more go
        // to playNext and addToQueue, and Up returns to playNext, which shows that both directions
        // work.
        QTest::keyClick(&scene.window(), Qt::Key_Down);
        QTRY_COMPARE(current(), QStringLiteral("track-menu-item-playNow"));
        QTest::keyClick(&scene.window(), Qt::Key_Down);
        QTest::keyClick(&scene.window(), Qt::Key_Down);
        QTest::keyClick(&scene.window(), Qt::Key_Up);
        QCOMPARE(current(), QStringLiteral("track-menu-item-playNext"));
        // Walks down to the hide entry. Counted along expectedItems it lies eight entries below
        // playNext; the limit of 20 merely ends the loop if the entry cannot be reached, and the
        // comparison after it then fails.
        for (int i = 0; i < 20 && current() != QLatin1String("track-menu-item-hideFromLibrary"); ++i) {
            QTest::keyClick(&scene.window(), Qt::Key_Down);
            QVERIFY(current() != QLatin1String("track-menu-divider"));
        }
        QCOMPARE(current(), QStringLiteral("track-menu-item-hideFromLibrary"));
        QTest::keyClick(&scene.window(), Qt::Key_Return);
        // First the server must have recorded the track as hidden; the message and the list on the
        // page are checked after that.
        QTRY_VERIFY_WITH_TIMEOUT(_library->hiddenIds().contains(first), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("library-snack")), 20000);
        QCOMPARE(QQmlProperty::read(scene.find(QStringLiteral("library-snack-text")), "text").toString(),
                 QStringLiteral("Hidden from my library"));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&]() {
                // A list that is still loading or has no rows would also lack the hidden track.
                // The check therefore asks for loaded data with at least one row before it looks
                // for the id.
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
        QTRY_VERIFY_WITH_TIMEOUT(_player->state().currentTrack && _player->state().currentTrack->id == tapped.id,
                                 20000);
        // The expected queue is the fake server's own selection for library 2 with the same search
        // and order. Its length is compared, which fails for a queue holding the tapped track
        // alone, and the hidden track must not be in it.
        const QList<int> expected = _library->select("2", "golden", "artist", "desc");
        QCOMPARE(_player->state().queueTrackIds.size(), expected.size());
        QVERIFY(!_player->state().queueTrackIds.contains(first));
    }

    // Without the mouse, in each style: Tab reaches the rows, Down and Up
    // move the ring row by row (the list scrolls to keep it in view), the
    // menu key and Shift+F10 open the ringed row's menu and Return plays it
    // as a click does.
    void allTracksRowsAnswerTheKeyboard_data() {
        // Each style draws its rows with its own item, so the prefix of the object names is part
        // of the row's data. The test body itself is the same for the three styles.
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("rowName");
        QTest::newRow("detailed") << QStringLiteral("detailed") << QStringLiteral("track-card-");
        QTest::newRow("list") << QStringLiteral("list") << QStringLiteral("track-row-");
        QTest::newRow("grid") << QStringLiteral("grid") << QStringLiteral("track-tile-");
    }
    void allTracksRowsAnswerTheKeyboard() {
        QFETCH(QString, style);
        QFETCH(QString, rowName);
        RouterScene scene;
        QVERIFY(prepare(scene));
        QVERIFY(scene.show(1100, 760));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("library-search-field")), 20000);
        TracksPageController *controller = controllerOf(shown(scene, QStringLiteral("tracks-page")));
        QVERIFY(controller);
        QTRY_VERIFY_WITH_TIMEOUT(controller->allTracks()->count() > 0 && controller->allStatus() == "data", 20000);
        // The style is set on the controller directly, since this test is about the keys and not
        // about the style menu.
        controller->setViewStyle(style);
        // A snapshot of the loaded rows that turns a position in the list into a track id. The
        // positions used below must stay inside it, so the number of steps may not outgrow what
        // the page has loaded.
        const QList<Track> tracks = controller->allTracks()->tracks();
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, rowName + tracks.first().id), 20000);
        scene.settle(300);

        // Tab goes on from the search field to the rows (the list hands the
        // focus on to its current row).
        QQuickItem *field = shown(scene, QStringLiteral("library-search-field"));
        // The click gives the focus a known starting point, from which a single Tab has to reach
        // the list.
        click(scene, field);
        QTRY_VERIFY(field->hasActiveFocus());
        QQuickItem *view = shown(scene, QStringLiteral("all-tracks-view"));
        QVERIFY(view);
        QTest::keyClick(&scene.window(), Qt::Key_Tab);
        QTRY_VERIFY(view->hasActiveFocus());

        // The ring is on one row only.
        const auto ringed = [&](int index) {
            // The row is looked up by its id each time, because a list view may drop the items of
            // rows that have scrolled away. A row without an item, or without a visible ring,
            // counts as not ringed.
            QQuickItem *row = scene.find(rowName + tracks.at(index).id);
            auto *ring = row ? row->findChild<QQuickItem *>(QStringLiteral("focus-ring")) : nullptr;
            return ring && RouterScene::effectivelyVisible(ring);
        };
        // The wait is for the ring to arrive on the first row; that the second has none is then
        // checked at once.
        QTRY_VERIFY(ringed(0));
        QVERIFY(!ringed(1));

        // Far enough down that the list must scroll; every step keeps the
        // ringed row inside the view.
        const bool grid = style == QLatin1String("grid");
        // Down moves one line on: one track in the lists, a whole line of tiles in the grid. With
        // five columns, for example, the third step in the grid rings index 3 * 5 = 15, while the
        // third step in a list rings index 3.
        const int steps = grid ? 4 : 12;
        const int columns = grid ? QQmlProperty::read(view, "_columns").toInt() : 1;
        for (int i = 1; i <= steps; ++i) {
            QTest::keyClick(&scene.window(), Qt::Key_Down);
            QTRY_VERIFY(ringed(i * columns));
            QQuickItem *row = scene.find(rowName + tracks.at(i * columns).id);
            // The row's rectangle in the view's own coordinates, where 0 is the upper edge of the
            // visible part and height() the lower. One pixel of tolerance on either side allows
            // for fractional positions.
            const QRectF box = row->mapRectToItem(view, QRectF(0, 0, row->width(), row->height()));
            QVERIFY2(box.top() >= -1 && box.bottom() <= view->height() + 1, qPrintable(QString::number(i)));
        }
        // Shows that the list really scrolled. If all the steps had fitted on the first screen,
        // the checks inside the loop would have passed without testing anything.
        QVERIFY(view->property("contentY").toReal() - view->property("originY").toReal() > 0);
        QTest::keyClick(&scene.window(), Qt::Key_Up);
        // One line back from the end: index 11 in the lists, and three times the number of columns
        // in the grid.
        const int at = (steps - 1) * columns;
        QTRY_VERIFY(ringed(at));
        QVERIFY(!ringed(steps * columns));
        const Track chosen = tracks.at(at);

        // The menu key, then Shift+F10, open the ringed row's own menu;
        // Escape closes it and the ring is back where it was.
        for (const auto &[key, modifiers] : {std::pair{Qt::Key_Menu, Qt::KeyboardModifiers{}},
                                             std::pair{Qt::Key_F10, Qt::KeyboardModifiers{Qt::ShiftModifier}}}) {
            QTest::keyClick(&scene.window(), key, modifiers);
            QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-menu-item-playNow")), 10000);
            // The menu is searched for under the ringed row's item, so a menu that belongs to
            // another row does not count even though its entries look the same.
            QQuickItem *row = scene.find(rowName + chosen.id);
            QObject *menu = row ? row->findChild<QObject *>(QStringLiteral("track-action-menu")) : nullptr;
            QVERIFY(menu);
            QVERIFY(menu->property("opened").toBool());
            QTest::keyClick(&scene.window(), Qt::Key_Escape);
            // The next round sends its key to whichever item has the focus, so the menu must be
            // closed and the focus back on the list before the loop goes on.
            QTRY_VERIFY(!shown(scene, QStringLiteral("track-menu-item-playNow")));
            QTRY_VERIFY(view->hasActiveFocus());
            QVERIFY(ringed(at));
        }

        // Return plays the list from the ringed row, as a click does.
        QTest::keyClick(&scene.window(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(scene.router().location(), QStringLiteral("/player"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(_player->state().currentTrack && _player->state().currentTrack->id == chosen.id,
                                 20000);
        // The library was registered with 300 tracks and no search is set, so the queue must hold
        // all of them and not just the rows loaded so far.
        QCOMPARE(_player->state().queueTrackIds.size(), 300);
    }

    // The playlists section without the mouse, as cards and as tiles: Tab
    // reaches them, the arrow moves the ring on and Return, or Enter on the
    // keypad, opens the ringed playlist as a click does.
    void playlistCardsAnswerTheKeyboard_data() {
        // The key and its modifiers are carried as plain ints and turned back into Qt's types
        // where the key is sent. The keypad's Enter differs from Return in its key code as well as
        // in its modifier, so each gets a row, and each is paired with one of the two styles.
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("viewName");
        QTest::addColumn<QString>("cardName");
        QTest::addColumn<int>("openKey");
        QTest::addColumn<int>("openModifiers");
        QTest::newRow("list, Return") << QStringLiteral("detailed") << QStringLiteral("collections-list")
                                      << QStringLiteral("playlist-card-") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("grid, keypad Enter") << QStringLiteral("grid") << QStringLiteral("collections-grid")
                                            << QStringLiteral("playlist-tile-") << int(Qt::Key_Enter)
                                            << int(Qt::KeypadModifier);
    }
    void playlistCardsAnswerTheKeyboard() {
        QFETCH(QString, style);
        QFETCH(QString, viewName);
        QFETCH(QString, cardName);
        QFETCH(int, openKey);
        QFETCH(int, openModifiers);
        RouterScene scene;
        auto collections = registerCollectionRoutes(scene.server());
        QVERIFY(prepare(scene));
        // The playlists are put into the fake server after the sign-in but before the window is
        // shown, and the revision is set along with them. Each test here that fills the
        // collections sets a revision too.
        collections->of().playlists = {
            FakePlaylist{QStringLiteral("road"), QStringLiteral("Road trip"), {DemoLibrary::trackId(3)}},
            FakePlaylist{QStringLiteral("calm"), QStringLiteral("Calm"), {DemoLibrary::trackId(4)}}};
        collections->of().revision = 1;
        QVERIFY(scene.show(1100, 760));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("tracks-page")), 20000);
        TracksPageController *controller = controllerOf(shown(scene, QStringLiteral("tracks-page")));
        QVERIFY(controller);
        controller->setViewStyle(style);
        controller->selectSection(QStringLiteral("playlists"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, cardName + QStringLiteral("calm")), 20000);
        scene.settle(300);
        QQuickItem *view = shown(scene, viewName);
        QVERIFY(view);
        // How many stops lie between the start and the cards is left open: Tab is pressed until
        // the view has the focus. The limit of 16 ends the loop when it cannot be reached, and the
        // check below then fails.
        for (int i = 0; i < 16 && !view->hasActiveFocus(); ++i) QTest::keyClick(&scene.window(), Qt::Key_Tab);
        QVERIFY(view->hasActiveFocus());
        const auto ringed = [&](const QString &id) {
            QQuickItem *card = shown(scene, cardName + id);
            auto *ring = card ? card->findChild<QQuickItem *>(QStringLiteral("focus-ring")) : nullptr;
            return ring && RouterScene::effectivelyVisible(ring);
        };
        // Cutting the prefix off the current card's name leaves its id, so "playlist-card-road"
        // gives "road". The test thus need not know in which order the page puts the two
        // playlists.
        const QString first = QQmlProperty::read(view, "currentItem").value<QQuickItem *>()->objectName().mid(cardName.size());
        const QString second = first == QLatin1String("road") ? QStringLiteral("calm") : QStringLiteral("road");
        QTRY_VERIFY(ringed(first));
        QVERIFY(!ringed(second));
        // The two tiles lie side by side in the grid, so Right leads to the second one; in the
        // list it is below the first, so Down does.
        QTest::keyClick(&scene.window(), style == QLatin1String("grid") ? Qt::Key_Right : Qt::Key_Down);
        QTRY_VERIFY(ringed(second));
        QVERIFY(!ringed(first));
        QTest::keyClick(&scene.window(), Qt::Key(openKey), Qt::KeyboardModifiers(openModifiers));
        // The address must name the second playlist. Opening the first would mean that the key
        // acted on a card without the ring.
        QTRY_COMPARE_WITH_TIMEOUT(scene.router().location(), QStringLiteral("/collections/") + second, 10000);
    }

    void favouritesShowTheirEmptyState() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        QVERIFY(scene.show(1100, 760));
        scene.router().go(QStringLiteral("/tracks"));
        // No favourites have been put into the server in this test, so the section has loaded and
        // has nothing to list. Title and message are both compared, because the section uses
        // another title when a search finds nothing.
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
        // While this is false the requests for favourite tracks are parked; once it is true they
        // are answered at once. The test turns it on and off to go through the load, the retry and
        // the pull.
        bool answer = false;
        auto library = _library;
        QVERIFY(scene.server().removeRoute("GET", QStringLiteral("/api/v1/tracks")));
        scene.server().routeDeferred("GET", QStringLiteral("/api/v1/tracks"),
                                     [&held, &answer, library](const RecordedRequest &request, HttpResponder responder) {
                                         // Requests without `ids` are answered in any case, so the
                                         // rest of the page loads as usual and only the favourites
                                         // are kept waiting.
                                         if (answer || request.queryValue(QStringLiteral("ids")).isEmpty())
                                             responder.reply(library->answerTracks(request));
                                         else
                                             held.append({request, responder});
                                     });
        QVERIFY(scene.show(1100, 760));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("library-section-chip-favorites")), 20000);
        click(scene, shown(scene, QStringLiteral("library-section-chip-favorites")));
        // With the request parked the load cannot end behind the test's back, so the views checked
        // next belong to a section that is still waiting.
        QTRY_VERIFY_WITH_TIMEOUT(!held.isEmpty(), 20000);
        QTRY_VERIFY(shown(scene, QStringLiteral("section-loading")));
        QVERIFY(!shown(scene, QStringLiteral("section-empty-state")));
        QVERIFY(!shown(scene, QStringLiteral("section-error")));
        // The loading view takes the list's place, heading and all.
        QVERIFY(!shown(scene, QStringLiteral("section-track-list")));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/tracks_page_favorites_loading.png")));

        // The same parked requests now get an error in place of their tracks, which takes the
        // section from loading to failure without any new click.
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
        // The click has caused a new request, which is parked because `answer` is still false.
        // What shows from here on is the failure view during a reload.
        QTRY_VERIFY_WITH_TIMEOUT(!held.isEmpty(), 20000);
        scene.settle(200);
        QVERIFY(shown(scene, QStringLiteral("section-error")));
        QVERIFY(!shown(scene, QStringLiteral("section-loading")));
        QVERIFY(!shown(scene, QStringLiteral("section-empty-state")));
        // Raised before the replies, so that a request sent in response to them is answered
        // directly and not parked.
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
        // The pull starts on the card itself, so it also shows that a vertical drag beginning on a
        // row scrolls the list and does not count as a tap on the row.
        const QPoint from = centerOf(shown(scene, QStringLiteral("track-card-") + id));
        QTest::mousePress(&scene.window(), Qt::LeftButton, {}, from);
        // The pointer goes down 240 pixels in twelve moves of 20, with 16 ms for each. Small steps
        // matter: a view takes over a drag once the pointer has moved past a threshold and then
        // follows the later moves, which a single jump would not imitate.
        for (int step = 1; step <= 12; ++step)
            QTest::mouseMove(&scene.window(), from + QPoint(0, 240 * step / 12), 16);
        // Checked with the button still down: the ring must appear during the pull itself and not
        // first when the reload starts.
        QVERIFY(shown(scene, QStringLiteral("section-pull-refresh")));
        QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, from + QPoint(0, 240), 16);
        QTRY_VERIFY_WITH_TIMEOUT(!held.isEmpty(), 20000);
        // The reply is still held back, so after this pause the ring can be showing only if it
        // stays for as long as the request runs.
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
        // The ring goes once the reply is in, and the row that was there during the refresh must
        // still be there afterwards.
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
        // The server's order is 42 before 7. The expected order below is worked out from the
        // titles, so a page that passed the server's order through would fail whenever the two
        // differ.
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
        // Reads the section's list from the controller at each call, so that the waits below see
        // it change. The ids come in the order in which the page sorts them.
        const auto ids = [controller] {
            QStringList out;
            for (const Track &track : controller->sectionTracks()->tracks()) out << track.id;
            return out;
        };
        const QString titleA = _library->track(7).value("title").toString();
        const QString titleB = _library->track(42).value("title").toString();
        // Compares the lower-case titles, so case plays no part in the expected order. With equal
        // titles `a` goes first.
        const QStringList byTitle = titleA.toLower() <= titleB.toLower() ? QStringList{a, b} : QStringList{b, a};
        QTRY_COMPARE_WITH_TIMEOUT(ids(), byTitle, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-card-") + b), 20000);
        QVERIFY(!shown(scene, QStringLiteral("section-empty-state")));
        // Title descending turns the list round.
        controller->setSort(QStringLiteral("title"), QStringLiteral("descending"));
        // Turning the direction round must swap the two entries. The parentheses around the list
        // are needed, because the macro would otherwise take the comma inside the braces as the
        // start of its next argument.
        QTRY_COMPARE(ids(), (QStringList{byTitle.at(1), byTitle.at(0)}));
        // The search text filters the favourites on the device.
        controller->setSearchText(titleB.toUpper());
        QStringList matching;
        // Works out the expected ids by the same rule. If the first title happens to contain the
        // second, both tracks stay, and the expectation allows for that.
        for (const QString &id : byTitle)
            if ((id == a ? titleA : titleB).toLower().contains(titleB.toLower())) matching << id;
        QTRY_COMPARE(ids(), matching);
        // With a search that fits no track the section must say that nothing matches, which is a
        // different text from the one for having no favourites at all.
        controller->setSearchText(QStringLiteral("no such words anywhere"));
        QTRY_COMPARE(ids(), QStringList{});
        QTRY_VERIFY(shown(scene, QStringLiteral("section-empty-state")));
        QCOMPARE(QQmlProperty::read(shown(scene, QStringLiteral("section-empty-title")), "text").toString(),
                 QStringLiteral("No matching tracks"));
        // Search and sort go back to where they began, so that the next change in the list can
        // come from the server alone.
        controller->setSearchText(QString());
        controller->setSort(QStringLiteral("title"), QStringLiteral("ascending"));
        QTRY_COMPARE(ids(), byTitle);

        // Unfavourited from another device: the next sync drops it here.
        collections->of().favorites = {a};
        // The revision goes up from 1 to 2 together with the list, which marks the server's copy
        // as newer than the one already read.
        collections->of().revision = 2;
        // The sync is awaited before the list is examined, so the test does not depend on when the
        // app would next sync by itself.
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
        // Compared with this baseline, the refresh has to add one read; that the list is still the
        // same would not show whether the server had been asked.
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
        // The route keeps a plain pointer. It stays valid because _library holds the object until
        // cleanup(), which runs after the scene with its server has gone.
        DemoLibrary *library = _library.get();
        // Plays a server that lags behind: whichever favourites are asked for, the reply has the
        // tracks of both `a` and `b`. A page that merely showed the reply would bring the removed
        // track back.
        scene.server().route("GET", QStringLiteral("/api/v1/tracks"), [library, a, b](const RecordedRequest &r) {
            // Requests without ids are passed on unchanged, so the list of all tracks behaves
            // normally.
            if (!r.query.hasQueryItem(QStringLiteral("ids"))) return library->answerTracks(r);
            // The request is const, so a copy is altered. Just the ids are replaced; the sort and
            // the other parameters remain as the page sent them.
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
        // The card has to go because of the click, since the replies of this route still contain
        // the track.
        QTRY_VERIFY_WITH_TIMEOUT(!shown(scene, QStringLiteral("track-card-") + b), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(collections->of().favorites, QStringList{a}, 20000);
        // Time for a late reply with the old pair of tracks to arrive. The card must still be gone
        // afterwards, and the other favourite must still be there.
        scene.settle(800);
        QVERIFY(!shown(scene, QStringLiteral("track-card-") + b));
        QVERIFY(shown(scene, QStringLiteral("track-card-") + a));
    }

    // The albums, artists and playlists sections show a failed load in the
    // page's failure view (the cloud, "Request failed" and a Retry with the
    // refresh glyph, nothing else; the playlists' heading gives way to it
    // too). Retry loads that section's tracks again; the failure stays on
    // screen until the server has answered, then the section's view shows.
    // The first time a section is opened its data is still on the way: the
    // page's spinner shows in place of the section, not an empty section.
    // Sections that share a view still get it afresh: nothing of the last
    // section's list (its scroll position) carries over.
    void sectionsSharingAViewGetItAfresh() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        QVERIFY(scene.show(1100, 760));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("library-section-chip-favorites")), 20000);
        // The content holder keeps the section's view in its `item` property. The lambda gives
        // null while the holder is not shown or has no view, so it can be polled during the change
        // of section.
        const auto contentItem = [&]() {
            QQuickItem *content = shown(scene, QStringLiteral("library-section-content"));
            return content ? QQmlProperty::read(content, "item").value<QObject *>() : nullptr;
        };
        clickWhenStill(scene, shown(scene, QStringLiteral("library-section-chip-favorites")));
        QTRY_VERIFY_WITH_TIMEOUT(contentItem() != nullptr, 20000);
        scene.settle(300);
        // A QPointer turns null when its object is destroyed. That makes it possible to wait for
        // the end of the old view, which a plain pointer could not show.
        QPointer<QObject> favourites = contentItem();
        clickWhenStill(scene, shown(scene, QStringLiteral("library-section-chip-downloaded")));
        // Waits for a view that is not the favourites' one. If the old view has been destroyed
        // already, data() is null and the condition comes down to there being a view at all.
        QTRY_VERIFY_WITH_TIMEOUT(contentItem() != nullptr && contentItem() != favourites.data(), 20000);
        // The old view must be destroyed and not just put aside, because a view kept for later
        // would still have its scroll position.
        QTRY_VERIFY_WITH_TIMEOUT(favourites.isNull(), 20000);
    }

    void groupSectionsShowThePageSpinnerAtTheirFirstLoad_data() {
        // Both sections draw their groups with the same list item, so the rows differ in the
        // section alone.
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("contentName");
        QTest::newRow("albums") << "albums" << "track-groups-list";
        QTest::newRow("artists") << "artists" << "track-groups-list";
    }
    void groupSectionsShowThePageSpinnerAtTheirFirstLoad() {
        QFETCH(QString, section);
        QFETCH(QString, contentName);
        RouterScene scene;
        auto collections = registerCollectionRoutes(scene.server());
        QVERIFY(prepare(scene));
        collections->of().playlists.append(
            FakePlaylist{QStringLiteral("road"), QStringLiteral("Road trip"), {DemoLibrary::trackId(3)}});
        collections->of().revision = 1;
        auto library = _library;
        QVERIFY(scene.server().removeRoute("GET", QStringLiteral("/api/v1/tracks")));
        // Each answer is complete but comes 1500 ms late, which leaves the first load enough time
        // to be seen on the screen.
        scene.server().route("GET", QStringLiteral("/api/v1/tracks"), [library](const RecordedRequest &r) {
            HttpResponse answer = library->answerTracks(r);
            answer.withDelay(1500);
            return answer;
        });
        QVERIFY(scene.show(1100, 760));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("library-section-chip-") + section), 20000);
        click(scene, shown(scene, QStringLiteral("library-section-chip-") + section));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("section-loading")), 20000);
        // While the spinner shows, neither the groups nor the heading of the playlists may be
        // there; an empty list at this point would look like a library without any content.
        QVERIFY(!shown(scene, contentName));
        QVERIFY(!shown(scene, QStringLiteral("playlist-library-new")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, contentName), 20000);
        QVERIFY(!shown(scene, QStringLiteral("section-loading")));
    }

    void groupSectionsRetryAfterAFailure_data() {
        // Playlists are told by the card of the one playlist the test adds, since they do not use
        // the groups' list.
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("contentName");
        QTest::newRow("albums") << "albums" << "track-groups-list";
        QTest::newRow("artists") << "artists" << "track-groups-list";
        QTest::newRow("playlists") << "playlists" << "playlist-card-road";
    }
    void groupSectionsRetryAfterAFailure() {
        QFETCH(QString, section);
        QFETCH(QString, contentName);
        RouterScene scene;
        auto collections = registerCollectionRoutes(scene.server());
        QVERIFY(prepare(scene));
        collections->of().playlists.append(
            FakePlaylist{QStringLiteral("road"), QStringLiteral("Road trip"), {DemoLibrary::trackId(3)}});
        collections->of().revision = 1;
        // Both values are held by shared pointers, so the route's copies and the test's refer to
        // the same variables. The test can then change the behaviour without registering the route
        // again, and the values live as long as the route does.
        auto failing = std::make_shared<bool>(true);
        auto answerDelayMs = std::make_shared<int>(0);
        auto library = _library;
        QVERIFY(scene.server().removeRoute("GET", QStringLiteral("/api/v1/tracks")));
        scene.server().route("GET", QStringLiteral("/api/v1/tracks"),
                             [failing, answerDelayMs, library](const RecordedRequest &r) {
                                 // The error is sent at once and without the delay; answerDelayMs
                                 // counts for successful answers only.
                                 if (*failing) return HttpResponse::error(500, QStringLiteral("storage offline"));
                                 HttpResponse answer = library->answerTracks(r);
                                 answer.withDelay(*answerDelayMs);
                                 return answer;
                             });
        QVERIFY(scene.show(1100, 760));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("library-section-chip-") + section), 20000);
        click(scene, shown(scene, QStringLiteral("library-section-chip-") + section));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("library-retry")), 20000);
        // Lets the page come to rest, so that a second message or a spinner appearing a little
        // later would still be caught by the checks below.
        scene.settle(300);
        QQuickItem *error = shown(scene, QStringLiteral("section-error"));
        QVERIFY(error);
        QCOMPARE(textOf(findShown(error, QStringLiteral("library-request-failed"))), QStringLiteral("Request failed"));
        QCOMPARE(QQmlProperty::read(findShown(error, QStringLiteral("library-retry-glyph")), "name").toString(),
                 QStringLiteral("refresh"));
        QCOMPARE(textOf(findShown(error, QStringLiteral("library-retry-text"))), QStringLiteral("Retry"));
        // The failure must stand alone: no content, no playlists heading, no error text of another
        // kind and no spinner beside it.
        QVERIFY(!shown(scene, contentName));
        QVERIFY(!shown(scene, QStringLiteral("playlist-library-new")));
        QVERIFY(!shown(scene, QStringLiteral("async-error-message")));
        QVERIFY(!shown(scene, QStringLiteral("collections-error")));
        QVERIFY(!shown(scene, QStringLiteral("section-loading")));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/tracks_page_%1_error.png").arg(section)));

        // The baseline for the retry. From the next lines on the server answers properly, but 1500
        // ms late, so that the look at the page about 300 ms after the new request falls well
        // inside the reload.
        const qsizetype before = scene.server().requestsTo(QStringLiteral("/api/v1/tracks")).size();
        *failing = false;
        *answerDelayMs = 1500;
        clickWhenStill(scene, shown(scene, QStringLiteral("library-retry")));
        QTRY_VERIFY_WITH_TIMEOUT(scene.server().requestsTo(QStringLiteral("/api/v1/tracks")).size() > before, 20000);
        scene.settle(300);
        // The request is out and its answer has yet to come: the failure has to stay, and neither
        // of the two spinners may take its place.
        QVERIFY(shown(scene, QStringLiteral("section-error")));
        QVERIFY(!shown(scene, QStringLiteral("section-loading")));
        QVERIFY(!shown(scene, QStringLiteral("async-loading")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, contentName), 20000);
        QVERIFY(!shown(scene, QStringLiteral("section-error")));
        // The heading with its "new" button gave way to the failure, so for the playlists it must
        // come back along with the cards.
        if (section == QLatin1String("playlists")) QVERIFY(shown(scene, QStringLiteral("playlist-library-new")));
    }

    // A push to a XiaoAi speaker from the shared track menu says how it went
    // in the same bar on every page that offers the menu: a success with
    // "Open controls", a failure (no bridge answers) in the error colours
    // with "Check settings"; both lead to the speaker page. The page's own
    // message bar, showing a message from before, gives way to it.
    void speakerPushResultsOfferTheSpeakerPage_data() {
        // The library and the playlist page are tried with both outcomes, the other three with one
        // each. The message bar of the playlist page has a name of its own, which is why pageBar
        // is a column.
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("pageName");
        QTest::addColumn<QString>("pageBar");
        QTest::addColumn<bool>("bridgeAnswers");
        QTest::newRow("library, failure") << "library" << "tracks-page" << "library-snack" << false;
        QTest::newRow("library, success") << "library" << "tracks-page" << "library-snack" << true;
        QTest::newRow("album, failure") << "album" << "album-detail-page" << "library-snack" << false;
        QTest::newRow("artist, success") << "artist" << "artist-detail-page" << "library-snack" << true;
        QTest::newRow("details, failure") << "details" << "track-details-page" << "library-snack" << false;
        QTest::newRow("playlist, success") << "playlist" << "playlist-detail-page" << "playlist-detail-snack" << true;
        QTest::newRow("playlist, failure") << "playlist" << "playlist-detail-page" << "playlist-detail-snack" << false;
    }
    void speakerPushResultsOfferTheSpeakerPage() {
        QFETCH(QString, page);
        QFETCH(QString, pageName);
        QFETCH(QString, pageBar);
        QFETCH(bool, bridgeAnswers);
        RouterScene scene;
        auto collections = registerCollectionRoutes(scene.server());
        QVERIFY(prepare(scene));
        collections->of().playlists.append(
            FakePlaylist{QStringLiteral("road"), QStringLiteral("Road trip"), {DemoLibrary::trackId(3)}});
        collections->of().revision = 1;
        scene.setMusicDownloadSearchEnabled(true);  // the speaker page is one of the plug-in pages
        // Filled in the success rows alone. In the failure rows no bridge is registered with the
        // server, so the push has nothing to answer it. The optional lives until the end of the
        // test, so the bridge is still there when its requests are counted.
        std::optional<FakeXiaoAiBridge> bridge;
        if (bridgeAnswers) bridge.emplace(scene.server(), FakeXiaoAiBridge::Mode::proxy);
        // The details page keeps its menu below the information: a tall window shows it.
        QVERIFY(scene.show(1100, page == QLatin1String("details") ? 1400 : 900));

        // The first track supplies the album and artist names for the addresses. They are encoded
        // because a name may contain characters, such as a slash or a space, that mean something
        // else in a path.
        const QJsonObject first = _library->track(0);
        if (page == QLatin1String("library"))
            scene.router().go(QStringLiteral("/tracks"));
        else if (page == QLatin1String("album"))
            scene.router().go(QStringLiteral("/albums/") +
                              AppRouter::encodeComponent(first.value(QStringLiteral("album")).toString()));
        else if (page == QLatin1String("artist"))
            scene.router().go(QStringLiteral("/artists/") +
                              AppRouter::encodeComponent(first.value(QStringLiteral("artist")).toString()));
        else if (page == QLatin1String("details"))
            scene.router().go(QStringLiteral("/tracks/") + DemoLibrary::trackId(0) + QStringLiteral("/details"));
        else
            scene.router().go(QStringLiteral("/collections/road"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, pageName), 20000);
        const QString prefix = QStringLiteral("track-menu-button-");
        QQuickItem *menuButton = nullptr;
        // The assignment inside the condition renews the pointer on each try. The length check
        // rejects a button whose name is still the bare prefix, without a track id behind it.
        QTRY_VERIFY_WITH_TIMEOUT((menuButton = firstShownNamed(shown(scene, pageName), prefix)) != nullptr &&
                                     menuButton->objectName().size() > prefix.size(),
                                 20000);
        scene.settle(300);
        // Looked up again after the pause, because the item found while the page was still loading
        // may have been replaced since.
        menuButton = firstShownNamed(shown(scene, pageName), prefix);
        QVERIFY(menuButton);
        // The page decides which track comes first. Its id is read from the button's name, and the
        // title expected in the message is then looked up in the library by that id.
        const QString trackId = menuButton->objectName().mid(prefix.size());
        const std::optional<int> index = _library->indexOf(trackId);
        QVERIFY2(index, qPrintable(trackId));
        const QString title = _library->track(*index).value(QStringLiteral("title")).toString();
        // Something plays, so adding to the queue answers in the page's bar.
        awaitTask(_player->setQueue({Track::fromJson(_library->track(299))}, 0));
        clickWhenStill(scene, menuButton);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-menu-item-addToQueue")), 20000);
        clickWhenStill(scene, shown(scene, QStringLiteral("track-menu-item-addToQueue")));
        // With the page's own bar on the screen the push below has something to replace. Without
        // this step the check that the bar has gone would pass for no reason.
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, pageBar), 20000);
        QCOMPARE(textOf(scene, pageBar + QStringLiteral("-text")), QStringLiteral("Added to the queue."));
        QVERIFY(!shown(scene, QStringLiteral("track-action-message-bar")));
        scene.settle(300);
        clickWhenStill(scene, menuButton);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-menu-item-pushToXiaoAi")), 20000);
        clickWhenStill(scene, shown(scene, QStringLiteral("track-menu-item-pushToXiaoAi")));

        // Waits for the button inside the message, so that the bar is read once it is complete.
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-action-message-action")), 20000);
        QQuickItem *bar = shown(scene, QStringLiteral("track-action-message-bar"));
        QVERIFY(bar);
        const QString text = textOf(scene, QStringLiteral("track-action-message"));
        if (bridgeAnswers) {
            // The message names the pushed track, which also shows that the menu acted on the row
            // whose button was clicked. The bridge must have received one play request; `bridge`
            // may be used here because it is filled in exactly these rows.
            QCOMPARE(text, QStringLiteral("Sent “%1” to the XiaoAi speaker").arg(title));
            QCOMPARE(textOf(scene, QStringLiteral("track-action-message-action")), QStringLiteral("Open controls"));
            QVERIFY(!QQmlProperty::read(bar, "isError").toBool());
            QCOMPARE(scene.server().requestsTo(bridge->path(QStringLiteral("play"))).size(), 1);
        } else {
            // Only the beginning is compared, since the reason for the failure follows after the
            // colon.
            QVERIFY2(text.startsWith(QStringLiteral("Could not send to the XiaoAi speaker: ")), qPrintable(text));
            QCOMPARE(textOf(scene, QStringLiteral("track-action-message-action")), QStringLiteral("Check settings"));
            QVERIFY(QQmlProperty::read(bar, "isError").toBool());
        }
        QVERIFY(!shown(scene, pageBar));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/speaker_push_%1_%2.png")
                                                       .arg(page, bridgeAnswers ? QStringLiteral("sent")
                                                                                : QStringLiteral("failed"))));
        // Both buttons, whatever their text, lead to the same address, and the message does not
        // follow to the new page.
        click(scene, shown(scene, QStringLiteral("track-action-message-action")));
        QTRY_COMPARE_WITH_TIMEOUT(scene.router().location(), QStringLiteral("/plugins/xiaoai"), 20000);
        QVERIFY(!shown(scene, QStringLiteral("track-action-message-bar")));
    }

    void shortLandscapeWindowsUseTheRail_data() {
        // The rail needs a window that is both low and wider than it is high. 500 x 500 has the
        // height of the first row but is not wider than high; 1000 x 520 is wide but a little
        // higher. Neither of them gets the rail.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("rail");
        QTest::newRow("900 x 500") << 900 << 500 << true;
        QTest::newRow("500 x 500") << 500 << 500 << false;
        QTest::newRow("1000 x 520") << 1000 << 520 << false;
    }
    void shortLandscapeWindowsUseTheRail() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, rail);
        RouterScene scene;
        QVERIFY(prepare(scene));
        QVERIFY(scene.show(width, height));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("tracks-page")), 20000);
        scene.settle();
        // The rail replaces the chips and the search field, so one flag decides all three checks:
        // with the rail the other two are gone, and without it both are there.
        QCOMPARE(shown(scene, QStringLiteral("library-section-rail")) != nullptr, rail);
        QCOMPARE(shown(scene, QStringLiteral("library-search-field")) != nullptr, !rail);
        QCOMPARE(shown(scene, QStringLiteral("library-section-chip-all")) != nullptr, !rail);
        // What follows measures the rail itself, which the other two windows do not have.
        if (!rail) return;
        // The rail is 108 wide, a 1-pixel divider follows it and the
        // section's content starts right after; a click on an entry
        // chooses its section.
        const auto sceneRect = [&](const QString &name) {
            // An item that is not shown gives an empty rectangle, so the width comparisons below
            // fail for it without a null pointer being used.
            QQuickItem *item = shown(scene, name);
            return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
        };
        // The three areas must join without gap or overlap, which is checked edge to edge: the
        // divider begins where the rail ends, and the content begins where the divider ends, 108 +
        // 1 = 109 from the rail's left side.
        const QRectF railArea = sceneRect(QStringLiteral("library-section-rail"));
        const QRectF divider = sceneRect(QStringLiteral("library-section-rail-divider"));
        QCOMPARE(railArea.width(), 108.0);
        QCOMPARE(divider.width(), 1.0);
        QCOMPARE(divider.left(), railArea.right());
        QCOMPARE(divider.height(), railArea.height());
        QCOMPARE(sceneRect(QStringLiteral("library-section-content")).left(), divider.right());
        // Choosing an entry must change the section and leave the rail in its place.
        clickWhenStill(scene, shown(scene, QStringLiteral("library-section-rail-albums")));
        TracksPageController *controller = controllerOf(shown(scene, QStringLiteral("tracks-page")));
        QTRY_COMPARE(controller->selectedSection(), QStringLiteral("albums"));
        QVERIFY(shown(scene, QStringLiteral("library-section-rail")));
    }

    // The search field shows only in the sections that filter by it; the
    // others keep the page's text (the music videos search with it) and the
    // library views offer their style menu instead.
    void searchFieldOnlyWhereItFilters_data() {
        // Field and style menu are not simply opposites: the music videos have neither, so each
        // gets its own column.
        QTest::addColumn<QString>("section");
        QTest::addColumn<bool>("field");
        QTest::addColumn<bool>("styleMenu");
        QTest::newRow("all") << QStringLiteral("all") << true << false;
        QTest::newRow("favorites") << QStringLiteral("favorites") << true << false;
        QTest::newRow("downloaded") << QStringLiteral("downloaded") << true << false;
        QTest::newRow("albums") << QStringLiteral("albums") << false << true;
        QTest::newRow("playlists") << QStringLiteral("playlists") << false << true;
        QTest::newRow("musicVideos") << QStringLiteral("musicVideos") << false << false;
    }
    void searchFieldOnlyWhereItFilters() {
        QFETCH(QString, section);
        QFETCH(bool, field);
        QFETCH(bool, styleMenu);
        RouterScene scene;
        QVERIFY(prepare(scene));
        QVERIFY(scene.show(1100, 760));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("all-tracks-list")), 20000);
        QQuickItem *search = shown(scene, QStringLiteral("library-search-field"));
        QVERIFY(search);
        // The keyboard's action key searches; pressing it sends nothing more.
        QCOMPARE(search->inputMethodQuery(Qt::ImEnterKeyType).toInt(), int(Qt::EnterKeySearch));
        click(scene, search);
        typeInOneBurst(scene, QStringLiteral("golden"));
        QTRY_COMPARE_WITH_TIMEOUT(requestsWithQuery(scene, QStringLiteral("golden")), 1, 20000);
        // The search has been sent already, so Return must not send it again. The pause gives such
        // a request time to arrive before the count is compared once more.
        QTest::keyClick(&scene.window(), Qt::Key_Return);
        scene.settle(500);
        QCOMPARE(requestsWithQuery(scene, QStringLiteral("golden")), 1);

        // The page opens with all tracks, so in that row there is nothing to click.
        if (section != QLatin1String("all")) click(scene, shown(scene, QStringLiteral("library-section-chip-") + section));
        TracksPageController *controller = controllerOf(shown(scene, QStringLiteral("tracks-page")));
        QTRY_COMPARE(controller->selectedSection(), section);
        scene.settle();
        QCOMPARE(shown(scene, QStringLiteral("library-search-field")) != nullptr, field);
        QCOMPARE(shown(scene, QStringLiteral("library-view-style")) != nullptr, styleMenu);
        // Even where the field is hidden the controller must still hold "golden", so that the text
        // is there again in the next section that uses it.
        QCOMPARE(controller->searchText(), QStringLiteral("golden"));
    }

    // The downloads: searched and sorted on the device; a long press starts
    // selection (check boxes instead of menus, the batch bar without a
    // download action), a tap then toggles a row.
    // The favourites in the list or the grid style are drawn by the
    // all-tracks renderers, as one whole list: the style chosen in the
    // section's header, a tap plays the favourites from that row, and the
    // detailed style brings the cards back.
    void favouritesInTheListAndGridStyles_data() {
        // In both styles a tap on a row plays the whole list. "Play now" in the menu differs: from
        // a list row it queues the favourites as shown, from a tile it queues the one track.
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

        // The style menu in the header of the detailed view has other names than the one used
        // further down. List and grid are drawn with the header of the all-tracks view, so the way
        // back goes through `all-tracks-view-style`.
        clickWhenStill(scene, shown(scene, QStringLiteral("section-view-style")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("section-view-") + style), 20000);
        clickWhenStill(scene, shown(scene, QStringLiteral("section-view-") + style));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("favorites-tracks-list")), 20000);
        // The choice in the menu must have reached the controller, which holds the style for the
        // page.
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

        // The order on the screen is noted before anything plays, because the queue has to follow
        // it and not the order in which the server keeps the favourites.
        QStringList shownOrder;
        for (const Track &track : controller->sectionTracks()->tracks()) shownOrder << track.id;
        clickWhenStill(scene, shown(scene, QStringLiteral("track-menu-button-") + a));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-menu-item-playNow")), 20000);
        clickWhenStill(scene, shown(scene, QStringLiteral("track-menu-item-playNow")));
        // Until something plays there is no current track; the empty string stands for it so that
        // the comparison can be repeated.
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().currentTrack ? _player->state().currentTrack->id : QString(), a,
                                  20000);
        // For the list style the queue is the noted order with both ids, for the grid it is the
        // single id `a`.
        QCOMPARE(_player->state().queueTrackIds, menuPlaysOne ? QStringList{a} : shownOrder);
        QTRY_COMPARE_WITH_TIMEOUT(scene.router().location(), QStringLiteral("/player"), 20000);
        // Playing has opened the player on top of the page, so one step back returns to the
        // favourites for the next click.
        QVERIFY(scene.router().pop());
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, rowName + b), 20000);
        scene.settle(300);
        clickWhenStill(scene, shown(scene, rowName + b));
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().currentTrack ? _player->state().currentTrack->id : QString(), b,
                                  20000);
        // The tap starts at `b`, yet the queue is the whole list in both styles. The check after
        // it makes sure that the tap did not begin a selection instead.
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
        // The list item of the other two styles must be gone once the cards are back, so that the
        // favourites are not drawn twice.
        QVERIFY(!shown(scene, QStringLiteral("favorites-tracks-list")));
    }

    // A search in the favourites or the downloads shows the music videos
    // that match it above the tracks, asked for with the trimmed text, and
    // leaves them out again once the field is cleared.
    void sectionListsShowTheMatchingMusicVideos_data() {
        QTest::addColumn<QString>("section");
        QTest::newRow("favourites") << QStringLiteral("favorites");
        QTest::newRow("downloads") << QStringLiteral("downloaded");
    }
    void sectionListsShowTheMatchingMusicVideos() {
        QFETCH(QString, section);
        RouterScene scene;
        // No favourites and no downloads are added in this test. The videos thus have to show in a
        // section that has no matching tracks of its own.
        registerCollectionRoutes(scene.server());
        const auto videos = registerVideoRoutes(scene.server());
        QVERIFY(prepare(scene));
        QVERIFY(scene.show(1100, 760));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("library-section-chip-") + section), 20000);
        click(scene, shown(scene, QStringLiteral("library-section-chip-") + section));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("section-track-list")), 20000);
        scene.settle(300);
        // Without a search there must be no videos, otherwise their appearance after the typing
        // would say nothing.
        QVERIFY(!shown(scene, QStringLiteral("mv-search-section")));

        click(scene, shown(scene, QStringLiteral("library-search-field")));
        typeInOneBurst(scene, QStringLiteral(" Neon "));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("mv-search-section")), 20000);
        QCOMPARE(textOf(scene, QStringLiteral("mv-strip-heading")), QStringLiteral("Music Videos"));
        QVERIFY(shown(scene, QStringLiteral("mv-strip-row")));
        QStringList asked;
        // Collects the search text of each request for videos. " Neon " is typed with its spaces,
        // so "Neon" has to be among them and the raw text must not be. The bar between the entries
        // in the failure message makes stray spaces visible.
        for (const RecordedRequest &request : scene.server().requestsTo(QStringLiteral("/api/v1/mv/list")))
            asked << request.queryValue(QStringLiteral("q"));
        QVERIFY2(asked.contains(QStringLiteral("Neon")), qPrintable(asked.join(QLatin1Char('|'))));
        QVERIFY2(!asked.contains(QStringLiteral(" Neon ")), qPrintable(asked.join(QLatin1Char('|'))));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/tracks_page_%1_videos.png").arg(section)));

        // Ctrl+A and Backspace empty the field as a user would, so the change goes through the
        // field and not directly to the controller.
        QTest::keyClick(&scene.window(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&scene.window(), Qt::Key_Backspace);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(scene, QStringLiteral("mv-search-section")), 20000);
    }

    // The matching music videos above a long list of matching favourites,
    // scrolled out of sight with the wheel: Tab to their row scrolls the
    // list back until the ringed card is in full sight, and after the list
    // is scrolled away once more, Right brings the next card back into
    // sight.
    void theSearchStripFollowsTheKeyboard() {
        RouterScene scene;
        auto collections = registerCollectionRoutes(scene.server());
        const auto videos = registerVideoRoutes(scene.server());
        // Gives each video an album with "Lights" in it, so that the one search matches all of
        // them and the strip has the three cards the test waits for.
        for (FakeVideo &entry : videos->videos) entry.video.insert("album", "City Lights");
        QVERIFY(prepare(scene));
        QStringList favourites;
        // Many favourites in a low window: a good number of them must match the search too, so
        // that the rows reach far enough down for the strip to be scrolled out of sight. The wait
        // for 12 matching tracks below checks that there are enough.
        for (int i = 0; i < 150; ++i) favourites << DemoLibrary::trackId(i);
        collections->of().favorites = favourites;
        collections->of().revision = 1;
        QVERIFY(scene.show(1100, 600));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("library-section-chip-favorites")), 20000);
        click(scene, shown(scene, QStringLiteral("library-section-chip-favorites")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("section-track-list")), 20000);
        TracksPageController *controller = controllerOf(shown(scene, QStringLiteral("tracks-page")));
        QVERIFY(controller);
        scene.settle(300);

        QQuickItem *field = shown(scene, QStringLiteral("library-search-field"));
        click(scene, field);
        typeInOneBurst(scene, QStringLiteral("Lights"));
        QQuickItem *row = nullptr;
        // The row is fetched anew on each try, and the wait ends when it has its three cards. The
        // pointer is then used for the rest of the test.
        QTRY_VERIFY_WITH_TIMEOUT((row = shown(scene, QStringLiteral("mv-strip-row"))) && row->property("count").toInt() == 3,
                                 20000);
        QTRY_VERIFY_WITH_TIMEOUT(controller->sectionTracks()->count() >= 12, 20000);
        QQuickItem *list = shown(scene, QStringLiteral("section-track-list"));
        QVERIFY(list);
        scene.settle(300);
        const QVariantList cards = QQmlProperty::read(row, "model").toList();
        // Leads from a position in the strip to the card's item by way of the video id in the
        // strip's model, so the test needs no fixed ids.
        const auto card = [&](int index) {
            return scene.find(QStringLiteral("mv-card-") + cards.at(index).toMap().value("mvId").toString());
        };
        const auto inSight = [&](QQuickItem *item) {
            // Only the upper and lower edges are looked at, since the list scrolls up and down. As
            // in the rows test, one pixel of tolerance is allowed.
            const QRectF box = item->mapRectToItem(list, QRectF(0, 0, item->width(), item->height()));
            return box.top() >= -1 && box.bottom() <= list->height() + 1;
        };
        const auto ringed = [&](int index) {
            QQuickItem *item = card(index);
            auto *ring = item ? item->findChild<QQuickItem *>(QStringLiteral("focus-ring")) : nullptr;
            return ring && RouterScene::effectivelyVisible(ring);
        };
        // The wheel over the track rows (below the strip) until the strip
        // has left the list's top.
        const auto scrollAway = [&] {
            // The pointer is placed in the middle of the list, 40 above its lower edge, and the
            // place is turned into window coordinates for the event.
            const QPoint at = list->mapToScene(QPointF(list->width() / 2, list->height() - 40)).toPoint();
            // Goes on until the strip's lower edge is at or above the list's top, in other words
            // until nothing of it is visible. The limit of 12 ends the loop if the list stops
            // moving; the checks after the call would then find the cards still in sight.
            for (int i = 0; i < 12 && row->mapRectToItem(list, QRectF(0, 0, row->width(), row->height())).bottom() > 0;
                 ++i) {
                // A turn of -120 is one notch downwards. The event goes to the window directly,
                // and the list must have come to rest before the strip is measured again.
                QWheelEvent wheel(at, scene.window().mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(&scene.window(), &wheel);
                QTRY_VERIFY(!list->property("moving").toBool());
            }
        };
        scrollAway();
        // A failed check inside the lambda returns from the lambda alone, so the test has to ask
        // for itself whether it should stop.
        if (QTest::currentTestFailed()) return;
        QVERIFY(!inSight(card(0)));
        QVERIFY(!inSight(card(1)));

        // Tab is pressed until the strip has the focus, however many stops lie in between. The
        // strip is out of sight at this moment, so the focus itself has to bring the list back.
        for (int i = 0; i < 40 && !row->hasActiveFocus(); ++i) QTest::keyClick(&scene.window(), Qt::Key_Tab);
        QVERIFY(row->hasActiveFocus());
        QTRY_VERIFY(ringed(0));
        QTRY_VERIFY(inSight(card(0)));

        scrollAway();
        if (QTest::currentTestFailed()) return;
        // Scrolling with the wheel must not take the focus away, since the next key is meant for
        // the strip.
        QVERIFY(row->hasActiveFocus());
        QVERIFY(!inSight(card(1)));
        // Right has two effects to show here: the ring moves from the first card to the second,
        // and the list scrolls back up to it.
        QTest::keyClick(&scene.window(), Qt::Key_Right);
        QTRY_VERIFY(ringed(1));
        QVERIFY(!ringed(0));
        QTRY_VERIFY(inSight(card(1)));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/tracks_page_search_strip_keyboard.png")));
    }

    void downloadsAreSearchedSortedAndSelectable() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        OfflineCompletedDownloadTasks completed;
        const QStringList titles{QStringLiteral("Zebra Song"), QStringLiteral("Apple Song"), QStringLiteral("Mango Tune")};
        // Makes finished downloads without downloading anything. The scope carries the fake
        // server's address and the user name that prepare() signs in with. The ids follow the
        // position in `titles`: dl-0 is the Zebra Song, dl-1 the Apple Song, dl-2 the Mango Tune.
        for (int i = 0; i < titles.size(); ++i) {
            OfflineDownloadTask task{QString(), OfflineCacheScope(QStringLiteral("profile"), scene.server().baseUrl().toString(),
                                                                   std::nullopt, QStringLiteral("demo"))};
            task.trackId = QStringLiteral("dl-%1").arg(i);
            task.id = QStringLiteral("offline-download:") + task.trackId;
            task.status = OfflineDownloadStatus::completed;
            task.trackSnapshot.title = titles.at(i);
            completed.tasks << task;
        }
        // The list of finished downloads is replaced by a fixed one before the window is shown, so
        // the section finds all three tasks when it is first opened.
        scene.container().overrideWithValue(offlineCompletedDownloadTasksProvider,
                                            std::make_shared<OfflineCompletedDownloadTasks>(completed));
        QVERIFY(scene.show(1100, 760));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("library-section-chip-downloaded")), 20000);
        click(scene, shown(scene, QStringLiteral("library-section-chip-downloaded")));
        TracksPageController *controller = controllerOf(shown(scene, QStringLiteral("tracks-page")));
        QVERIFY(controller);
        const auto ids = [controller] {
            QStringList out;
            for (const Track &track : controller->sectionTracks()->tracks()) out << track.id;
            return out;
        };
        // Sorted by title the three are Apple, Mango and Zebra, hence dl-1, dl-2, dl-0. The order
        // in which the tasks were added would have been dl-0, dl-1, dl-2.
        QTRY_COMPARE_WITH_TIMEOUT(ids(), (QStringList{"dl-1", "dl-2", "dl-0"}), 20000);
        // "song" occurs in "Apple Song" and "Zebra Song" but not in "Mango Tune", so dl-2 drops
        // out and the other two keep their order.
        controller->setSearchText(QStringLiteral("song"));
        QTRY_COMPARE(ids(), (QStringList{"dl-1", "dl-0"}));
        controller->setSearchText(QString());
        QTRY_COMPARE(ids(), (QStringList{"dl-1", "dl-2", "dl-0"}));

        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-card-dl-2")), 20000);
        QVERIFY(shown(scene, QStringLiteral("track-menu-button-dl-2")));
        QVERIFY(shown(scene, QStringLiteral("all_tracks_sort")));
        QVERIFY(!shown(scene, QStringLiteral("section-selection-summary")));
        // A long press on a card starts choosing with that track ticked; the
        // header then says how many are chosen, without play, jump or sort.
        {
            const QPoint at = centerOf(shown(scene, QStringLiteral("track-card-dl-2")));
            // The button stays down for 1200 ms, longer than Qt's default of 800 ms for a press to
            // count as held. The release at the same place must not be taken for a tap that
            // unticks the track again.
            QTest::mousePress(&scene.window(), Qt::LeftButton, {}, at);
            QTest::qWait(1200);
            QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, at);
        }
        QTRY_VERIFY(shown(scene, QStringLiteral("downloads-batch-bar")));
        QCOMPARE(controller->selectedTrackIds(), QStringList{QStringLiteral("dl-2")});
        QVERIFY(shown(scene, QStringLiteral("track_select_dl-0")));
        QVERIFY(!shown(scene, QStringLiteral("track-menu-button-dl-2")));
        QTRY_COMPARE(textOf(scene, QStringLiteral("section-selection-summary")), QStringLiteral("3 tracks · 1 selected"));
        for (const QString &gone : {QStringLiteral("all_tracks_sort"), QStringLiteral("section_play_sequential"),
                                    QStringLiteral("section_play_shuffle"), QStringLiteral("tracks-jump-to-now-playing")})
            QVERIFY2(!shown(scene, gone), qPrintable(gone));
        // In selection mode a tap ticks a row and does not play it, so dl-0 joins dl-2.
        click(scene, shown(scene, QStringLiteral("track-card-dl-0")));
        QTRY_COMPARE(controller->selectedCount(), 2);
        QTRY_COMPARE(textOf(scene, QStringLiteral("section-selection-summary")), QStringLiteral("3 tracks · 2 selected"));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/tracks_page_downloads_selection.png")));

        // The question counts the selected tracks the search leaves shown;
        // with none shown, nothing opens.
        const QList<std::pair<QString, QString>> searches{
            {QStringLiteral("song"), QStringLiteral("Delete the 1 selected tracks?")},
            {QStringLiteral("apple"), QString()},
        };
        for (const auto &[search, question] : searches) {
            controller->setSearchText(search);
            QTRY_COMPARE(controller->shownSelectedCount(), question.isEmpty() ? 0 : 1);
            click(scene, shown(scene, QStringLiteral("downloaded_tracks_delete")));
            // Time for a dialog to open, which the case without a question needs: only after a
            // wait does its absence mean something.
            scene.settle(300);
            QCOMPARE(shown(scene, QStringLiteral("batch-delete-question")) != nullptr, !question.isEmpty());
            // Where no dialog opened there is nothing to read or to cancel, so the round ends
            // here.
            if (question.isEmpty()) continue;
            QCOMPARE(QQmlProperty::read(shown(scene, QStringLiteral("batch-delete-question")), "text").toString(),
                     question);
            click(scene, shown(scene, QStringLiteral("batch-delete-cancel")));
            QTRY_VERIFY(!shown(scene, QStringLiteral("batch-delete-question")));
        }
        // Clearing the search must bring back all three rows with both ticks in place: filtering
        // hides selected tracks but does not deselect them.
        controller->setSearchText(QString());
        QTRY_COMPARE(ids(), (QStringList{"dl-1", "dl-2", "dl-0"}));
        QCOMPARE(controller->selectedCount(), 2);

        // Deleting the selection's downloads asks first; Cancel keeps the
        // selection, Delete deletes them one by one and reports the result.
        QVERIFY(!shown(scene, QStringLiteral("all_tracks_download")));
        click(scene, shown(scene, QStringLiteral("downloaded_tracks_delete")));
        QTRY_VERIFY(shown(scene, QStringLiteral("batch-delete-question")));
        QCOMPARE(QQmlProperty::read(shown(scene, QStringLiteral("batch-delete-question")), "text").toString(),
                 QStringLiteral("Delete the 2 selected tracks?"));
        click(scene, shown(scene, QStringLiteral("batch-delete-cancel")));
        QTRY_VERIFY(!shown(scene, QStringLiteral("batch-delete-question")));
        QCOMPARE(controller->selectedCount(), 2);
        // The spy is set up after the cancelled question, so it records just the messages from the
        // deletion that follows.
        QSignalSpy messages(controller, &TracksPageController::messageRequested);
        click(scene, shown(scene, QStringLiteral("downloaded_tracks_delete")));
        QTRY_VERIFY(shown(scene, QStringLiteral("batch-delete-confirm")));
        click(scene, shown(scene, QStringLiteral("batch-delete-confirm")));
        // Two tracks are deleted but one message is expected, which means that the result is
        // reported once at the end and not per track.
        QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 20000);
        // "/2" is the total of the selected tracks. How many were deleted stands before the slash
        // and is left open, since the tasks were made up by the test and have no files behind
        // them.
        QVERIFY2(messages.first().first().toString().contains(QLatin1String("/2")),
                 qPrintable(messages.first().first().toString()));
        QTRY_VERIFY(!shown(scene, QStringLiteral("downloads-batch-bar")));
        QVERIFY(!controller->selectionMode());

        // The header's play button plays the list as shown.
        click(scene, shown(scene, QStringLiteral("section_play_sequential")));
        // All three tracks are expected even after the deletion, because the section still reads
        // its downloads from the fixed list set above. The queue follows the shown order and
        // starts at its first entry.
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().queueTrackIds, (QStringList{"dl-1", "dl-2", "dl-0"}), 20000);
        QCOMPARE(_player->state().currentIndex, 0);
    }

    // A download of a track the library's list holds shows the server's
    // copy (an edit made since the download shows); one the list lacks
    // shows the snapshot saved with it.
    void downloadsTakeTheServersCopyOfTheirTracks() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        OfflineCompletedDownloadTasks completed;
        // Adds one finished download to `completed`. It has to be called before the override
        // below, which takes a copy of the list as it is at that moment.
        const auto download = [&](const QString &trackId, const QString &title) {
            OfflineDownloadTask task{QString(), OfflineCacheScope(QStringLiteral("profile"), scene.server().baseUrl().toString(),
                                                                   std::nullopt, QStringLiteral("demo"))};
            task.trackId = trackId;
            task.id = QStringLiteral("offline-download:") + trackId;
            task.status = OfflineDownloadStatus::completed;
            task.trackSnapshot.title = title;
            completed.tasks << task;
        };
        // The first download has the id of a track in the demo library but an outdated title; the
        // second has an id the library does not know. The two therefore need different sources for
        // their titles.
        download(DemoLibrary::trackId(4), QStringLiteral("Title When Downloaded"));
        download(QStringLiteral("gone-from-library"), QStringLiteral("Kept Snapshot"));
        scene.container().overrideWithValue(offlineCompletedDownloadTasksProvider,
                                            std::make_shared<OfflineCompletedDownloadTasks>(completed));
        const QString serverTitle = _library->track(4).value(QStringLiteral("title")).toString();
        QVERIFY(!serverTitle.isEmpty());
        QVERIFY(scene.show(1100, 760));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("library-section-chip-downloaded")), 20000);
        click(scene, shown(scene, QStringLiteral("library-section-chip-downloaded")));
        TracksPageController *controller = controllerOf(shown(scene, QStringLiteral("tracks-page")));
        QVERIFY(controller);
        const auto titles = [controller] {
            QStringList out;
            for (const Track &track : controller->sectionTracks()->tracks()) out << track.title;
            // Sorted here and in the expectation, so the test is about the titles alone and not
            // about the order of the rows.
            out.sort();
            return out;
        };
        QStringList expected{QStringLiteral("Kept Snapshot"), serverTitle};
        expected.sort();
        QTRY_COMPARE_WITH_TIMEOUT(titles(), expected, 20000);
    }

    // Deleting a download from a row's menu asks first, with the dialog's
    // title, the track named in the question and Cancel / Delete; Cancel and
    // Escape answer nothing, so the download stays.
    void deletingADownloadAsksFirst() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        OfflineCompletedDownloadTasks completed;
        OfflineDownloadTask task{QString(), OfflineCacheScope(QStringLiteral("profile"), scene.server().baseUrl().toString(),
                                                               std::nullopt, QStringLiteral("demo"))};
        task.trackId = QStringLiteral("dl-kept");
        task.id = QStringLiteral("offline-download:") + task.trackId;
        task.status = OfflineDownloadStatus::completed;
        task.trackSnapshot.title = QStringLiteral("Night Drive");
        completed.tasks << task;
        scene.container().overrideWithValue(offlineCompletedDownloadTasksProvider,
                                            std::make_shared<OfflineCompletedDownloadTasks>(completed));
        QVERIFY(scene.show(1100, 760));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("library-section-chip-downloaded")), 20000);
        click(scene, shown(scene, QStringLiteral("library-section-chip-downloaded")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-menu-button-dl-kept")), 20000);

        // Opens the row's menu and chooses the delete entry, ending when the question is on
        // screen. It is used twice, since Cancel and Escape each need a question of their own to
        // close.
        const auto askToDelete = [&] {
            clickWhenStill(scene, shown(scene, QStringLiteral("track-menu-button-dl-kept")));
            QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-menu-item-deleteDownload")), 10000);
            clickWhenStill(scene, shown(scene, QStringLiteral("track-menu-item-deleteDownload")));
            QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("delete-download-question")), 10000);
        };
        askToDelete();
        QCOMPARE(textOf(scene, QStringLiteral("delete-download-title")), QStringLiteral("Delete local download?"));
        // The question contains the title from the download's snapshot, in quotation marks, so the
        // user sees which track is meant.
        QCOMPARE(textOf(scene, QStringLiteral("delete-download-question")),
                 QStringLiteral("Delete the local download for \"Night Drive\"? You can download it again later."));
        QCOMPARE(textOf(scene, QStringLiteral("delete-download-cancel")), QStringLiteral("Cancel"));
        QCOMPARE(textOf(scene, QStringLiteral("delete-download-confirm")), QStringLiteral("Delete"));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/tracks_delete_download_dialog.png")));

        clickWhenStill(scene, shown(scene, QStringLiteral("delete-download-cancel")));
        QTRY_VERIFY(!shown(scene, QStringLiteral("delete-download-question")));
        askToDelete();
        QTest::keyClick(&scene.window(), Qt::Key_Escape);
        QTRY_VERIFY(!shown(scene, QStringLiteral("delete-download-question")));
        // Lets a deletion that had been started by mistake take effect before the card is looked
        // for.
        scene.settle();
        QVERIFY(shown(scene, QStringLiteral("track-card-dl-kept")));
    }

    // In a narrow window the section chips stay in one row inside the
    // window's width; the row scrolls sideways (by a drag, which the page
    // swipe leaves alone, or by the wheel) until the last chip, "Music
    // Videos", lies whole in view, and a click on it chooses it.
    void sectionChipsStayInsideNarrowWindows_data() {
        // Dragging and the wheel are tried at the same size, so that a difference between them
        // cannot come from the width. The third row repeats the drag in a narrower window.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("byWheel");
        QTest::newRow("500 x 800, drag") << 500 << 800 << false;
        QTest::newRow("500 x 800, wheel") << 500 << 800 << true;
        QTest::newRow("420 x 700, drag") << 420 << 700 << false;
    }
    void sectionChipsStayInsideNarrowWindows() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, byWheel);
        RouterScene scene;
        QVERIFY(prepare(scene));
        QVERIFY(scene.show(width, height));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("library-section-chip-musicVideos")), 20000);
        scene.settle(300);
        QQuickItem *row = shown(scene, QStringLiteral("library-section-tabs"));
        QVERIFY(row);
        // The row's visible area in window coordinates. The later positions of the chips are
        // compared with its two edges, while the row itself may not reach beyond the window.
        const QRectF view = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
        QVERIFY(view.left() >= 0 && view.right() <= width);
        // Measures a chip afresh at each call, so the result follows the row as it scrolls.
        const auto areaOf = [&](const QString &section) {
            QQuickItem *chip = shown(scene, QStringLiteral("library-section-chip-") + section);
            return chip ? chip->mapRectToScene(QRectF(0, 0, chip->width(), chip->height())) : QRectF();
        };
        const QString first = QStringLiteral("all");
        const QString last = QStringLiteral("musicVideos");
        // Equal upper edges mean that the chips stand on one line; a row that wrapped would put
        // the later ones lower down.
        for (const QString &section : {first, QStringLiteral("albums"), QStringLiteral("playlists"), last})
            QCOMPARE(areaOf(section).top(), areaOf(first).top());
        QCOMPARE(areaOf(first).left(), view.left() + 16);
        // The premise of the test: if all chips fitted, there would be nothing to scroll and the
        // loop below would be skipped.
        QVERIFY2(areaOf(last).right() > view.right(), "the row is expected to be wider than the window here");
        TracksPageController *controller = controllerOf(shown(scene, QStringLiteral("tracks-page")));
        QCOMPARE(controller->selectedSection(), first);
        const QString before = scene.router().location();

        // Each round scrolls once and measures again, until the last chip's right edge is 16
        // inside the row's edge. Twelve rounds are the limit; a row that stops short fails the
        // comparison after the loop.
        for (int i = 0; i < 12 && areaOf(last).right() > view.right() - 16; ++i) {
            const qreal wasAt = areaOf(last).left();
            // Begins three quarters of the way across and goes half the row's width to the left.
            // In a row 500 wide starting at 0 that is from 375 to 125, so the pointer stays on the
            // row throughout.
            const QPoint from = view.center().toPoint() + QPoint(int(view.width() / 4), 0);
            if (byWheel) {
                // The wheel turns vertically here, as an ordinary mouse wheel does, and the row
                // has to take this as a movement sideways.
                QWheelEvent wheel(from, scene.window().mapToGlobal(from), QPoint(), QPoint(0, -120), Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(&scene.window(), &wheel);
            } else {
                QTest::mousePress(&scene.window(), Qt::LeftButton, {}, from);
                // Ten small moves and not one jump, so that the row can recognise a drag and
                // follow the pointer as it goes.
                for (int step = 1; step <= 10; ++step)
                    QTest::mouseMove(&scene.window(), from - QPoint(int(view.width() / 2) * step / 10, 0), 16);
                QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, from - QPoint(int(view.width() / 2), 0), 16);
            }
            scene.settle(100);
            // Scrolling towards the end moves the last chip to the left, so its left edge must be
            // smaller than before the round.
            QVERIFY2(areaOf(last).left() < wasAt, "the row did not move");
            // A drag on the row neither chooses a chip nor swipes the page.
            QCOMPARE(controller->selectedSection(), first);
            QCOMPARE(scene.router().location(), before);
        }
        // At the end the last chip stands 16 from the edge.
        QCOMPARE(areaOf(last).right(), view.right() - 16);
        // After all the scrolling a plain click must still choose a chip; the row may not treat it
        // as another drag.
        clickWhenStill(scene, shown(scene, QStringLiteral("library-section-chip-") + last));
        QTRY_COMPARE(controller->selectedSection(), last);
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/tracks_page_chips_%1.png").arg(width)));
    }

    // The chip row keeps only its own drags: the same sideways drag on the
    // track list below still swipes to the next page.
    void sidewaysDragOnTheListStillSwipesThePage() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        QVERIFY(scene.show(500, 800));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("all-tracks-list")), 20000);
        scene.settle(300);
        QQuickItem *list = shown(scene, QStringLiteral("all-tracks-list"));
        // From 120 right of the list's centre to 120 left of it: 240 pixels in ten moves of 24. On
        // the chip row a drag of this kind has to leave the address alone, and here it has to
        // change it.
        const QPoint from = centerOf(list) + QPoint(120, 0);
        QTest::mousePress(&scene.window(), Qt::LeftButton, {}, from);
        for (int step = 1; step <= 10; ++step) QTest::mouseMove(&scene.window(), from - QPoint(24 * step, 0), 16);
        QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, from - QPoint(240, 0), 16);
        // Only leaving the tracks page is checked. Which page comes next depends on the shell's
        // order and is not part of this test.
        QTRY_VERIFY_WITH_TIMEOUT(scene.router().location() != QStringLiteral("/tracks"), 5000);
    }
};

// The class with Q_OBJECT is defined in this source and not in a header, so the code that moc
// generates for it is included below, where the class is already known.
MORAVINE_TEST_MAIN(TracksPageTest)
#include "tst_tracks_page.moc"
