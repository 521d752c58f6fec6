// The all-tracks list of the tracks page in the signed-in shell against the
// fake server's 1,000-track library, rendered offscreen: paging near either
// end with the rows kept in place after a prepend, the initial-letter rail
// and when it stays hidden, the jump to the playing track with its failure
// messages, and selection mode with its batch actions and exit rules.
// Screenshots are kept as test artifacts.

#include "library/application/current_library_controller.h"
#include "library/application/paginated_tracks_controller.h"
#include "core/providers/provider_container.h"
#include "features/collections/application/collections_controller.h"
#include "features/player/application/player_controller.h"
#include "features/preferences/application/player_preferences_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "library/data/tracks_api.h"
#include "library/domain/track_sorting.h"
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

#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlProperty>

using namespace moravine;
using namespace moravine::test;

namespace {

// Drives the signed-in shell with simulated mouse events and route changes against a fake server,
// and checks what is on screen, what the page's controller holds and which requests the server
// recorded. A test creates its scene, calls prepare() to register routes and sign in, may then
// replace single routes to provoke a case, and opens the tracks page. The fake library, the player
// and the collections backend are members that the helpers share and that cleanup() drops after
// each run. Waits end as soon as their condition holds; the limit here, in milliseconds, only
// bounds a failing one.
constexpr int kTimeout = 30000;

// Holds the button for 1.2 s, longer than Qt's default press-and-hold interval of 800 ms. A null
// item fails the test, but QVERIFY returns only from this helper, so the caller runs on until its
// own next check.
void longPress(RouterScene &scene, QQuickItem *item) {
    QVERIFY(item);
    QTest::mousePress(&scene.window(), Qt::LeftButton, Qt::NoModifier, centerOf(item));
    QTest::qWait(1200);
    QTest::mouseRelease(&scene.window(), Qt::LeftButton, Qt::NoModifier, centerOf(item));
}

// The offsets of the page requests, in the order sent.
// The pages the tracks list asked for (the discovery rails' own small page
// of the library is not one of them).
QList<int> pageOffsets(RouterScene &scene) {
    QList<int> offsets;
    // Requests count only when their limit equals the controller's page size, which is what tells
    // the list's pages from other reads of the same path. The offsets keep the order of arrival,
    // so comparing the whole list also shows duplicates and requests nobody expected.
    for (const RecordedRequest &r : scene.server().requestsTo(QStringLiteral("/api/v1/tracks")))
        if (r.queryValue(QStringLiteral("limit")) == QString::number(PaginatedTracksController::pageSize))
            offsets << r.queryValue(QStringLiteral("offset")).toInt();
    return offsets;
}

// The row is on screen inside the list's viewport.
bool rowInView(RouterScene &scene, const QString &trackId) {
    // A row counts as in view when any part of it overlaps the viewport. In a view 900 high, a row
    // from 880 to 956 is in view, while a row whose bottom edge is exactly 0 is not. A missing
    // view or row gives false, which lets callers poll this while the page is still being built.
    QQuickItem *view = shown(scene, QStringLiteral("all-tracks-view"));
    QQuickItem *row = shown(scene, QStringLiteral("track-card-") + trackId);
    if (!view || !row) return false;
    const QRectF box = row->mapRectToItem(view, QRectF(0, 0, row->width(), row->height()));
    return box.bottom() > 0 && box.top() < view->height();
}

// Collects the scroll state as text for failure messages. Each part is added only when its item
// exists, so the report can also be made when the row or the list is the very thing that is
// absent.
QString scrollReport(RouterScene &scene, const QString &trackId) {
    QQuickItem *view = shown(scene, QStringLiteral("all-tracks-view"));
    QQuickItem *row = shown(scene, QStringLiteral("track-card-") + trackId);
    QQuickItem *list = shown(scene, QStringLiteral("all-tracks-list"));
    QString out = QStringLiteral("view=%1 row=%2").arg(view != nullptr).arg(row != nullptr);
    if (view)
        out += QStringLiteral(" contentY=%1 originY=%2 contentHeight=%3 height=%4 count=%5")
                   .arg(view->property("contentY").toReal())
                   .arg(view->property("originY").toReal())
                   .arg(view->property("contentHeight").toReal())
                   .arg(view->height())
                   .arg(view->property("count").toInt());
    if (list) out += QStringLiteral(" scrollTarget=%1").arg(list->property("scrollTarget").toReal());
    if (row && view) out += QStringLiteral(" rowTop=%1").arg(row->mapRectToItem(view, QRectF(0, 0, 1, 1)).top());
    return out;
}

// The item's box in the coordinates of `view`.
QRectF boxIn(QQuickItem *item, QQuickItem *view) {
    // The result is relative to the viewport and not to the scrolled content, so it changes as the
    // list scrolls. A negative top means that the item starts above the visible area.
    return item->mapRectToItem(view, QRectF(0, 0, item->width(), item->height()));
}

// The largest difference of one colour channel between two pixels.
int pixelDistance(QRgb a, QRgb b) {
    // Alpha is left out. For (250, 250, 250) and (247, 251, 250) the channel differences are 3, 1
    // and 0, so the distance is 3.
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// Visibility is checked before the text is read, so an empty string means that no message is on
// screen, whatever text a hidden snack item may still hold.
QString snackText(RouterScene &scene) {
    if (!shown(scene, QStringLiteral("library-snack"))) return {};
    return QQmlProperty::read(scene.find(QStringLiteral("library-snack-text")), "text").toString();
}

}  // namespace

// Each test, and each row of a data-driven test, gets its own scene as a local variable, while the
// backends behind it live in the members. Route handlers may therefore hold raw pointers to the
// library: the scene is destroyed when the test function returns, before cleanup() releases the
// members.
class AllTracksListTest : public QObject {
    Q_OBJECT

    std::shared_ptr<DemoLibrary> _library;
    std::shared_ptr<PlayerController> _player;
    std::shared_ptr<FakeCollectionsBackend> _collections;

    // The routes and the player are set up before the sign-in, because the shell starts to make
    // requests as soon as it is signed in. Tests that need a different answer register their own
    // route after this call and rely on the later one being used.
    bool prepare(RouterScene &scene) {
        _library = registerDemoLibraryRoutes(scene.server(), 1000);
        _collections = registerCollectionRoutes(scene.server());
        _player = bindScriptedPlayer(scene);
        return scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo"));
    }

    // Opens /tracks and waits for the first page on screen.
    TracksPageController *open(RouterScene &scene, int width = 1100, int height = 900) {
        // Returns null when the window, the list or the controller does not turn up, so callers
        // must check the result with QVERIFY before they use it.
        if (!scene.show(width, height)) return nullptr;
        scene.router().go(QStringLiteral("/tracks"));
        if (!QTest::qWaitFor([&] { return shown(scene, QStringLiteral("all-tracks-view")) != nullptr; }, kTimeout))
            return nullptr;
        auto *page = shown(scene, QStringLiteral("tracks-page"));
        // The page hands out its controller as a plain QObject property. The cast gives null for
        // an object of another type, and the check below turns that into a failed open.
        auto *controller =
            qobject_cast<TracksPageController *>(QQmlProperty::read(page, "controller").value<QObject *>());
        if (!controller) return nullptr;
        (void)QTest::qWaitFor([&] { return controller->allTracks()->count() == 100; }, kTimeout);
        // The wait for 100 rows above does not decide the result: the controller is returned after
        // the time limit too. A test whose server gives a different number of rows would sit out
        // that limit here, which is why such tests show the page themselves.
        scene.settle();
        return controller;
    }

    // The track at `index` of the whole library sorted by title, ascending.
    Track libraryTrack(int index) const {
        // select() gives positions into the unsorted library in sorted order, so `index` is first
        // turned into a position and then into the track's JSON. Index 250, for example, is row 50
        // of the page that starts at offset 200.
        const int position = _library->select(QString(), QString(), "title", "asc").at(index);
        return Track::fromJson(_library->track(position));
    }

    // Queues the track alone and makes it the current one. The QVERIFY at the end leaves only this
    // helper, so a caller that must not go on without a playing track has to ask
    // QTest::currentTestFailed().
    void play(const Track &track) {
        auto task = _player->setQueueTrackIds({track.id}, track.id, {track});
        awaitTask(std::move(task));
        QVERIFY(_player->state().currentTrack);
    }

    // Plays the track, jumps to it and waits until the window starts at
    // `offset`.
    void jumpToPlaying(TracksPageController *controller, const Track &playing, int offset) {
        play(playing);
        // A failure inside play() has returned only from play(), so it has to be passed on by
        // hand. Callers of this helper do the same after it, as the wait on the last line can fail
        // in the same way.
        if (QTest::currentTestFailed()) return;
        controller->jumpToNowPlaying();
        QTRY_COMPARE_WITH_TIMEOUT(controller->allOffset(), offset, kTimeout);
    }

    // The row comes into view and is still there once the list has settled.
    static void verifyRowStaysInView(RouterScene &scene, const QString &trackId) {
        // The first check can pass while the list is still moving. The second one, after the list
        // has come to rest, catches a late page or a layout change that pushes the row out again.
        QTRY_VERIFY2_WITH_TIMEOUT(rowInView(scene, trackId), qPrintable(scrollReport(scene, trackId)), kTimeout);
        scene.settle();
        QVERIFY2(rowInView(scene, trackId), qPrintable(scrollReport(scene, trackId)));
    }

    // A list view may move its originY when rows are added above or heights are estimated anew, so
    // contentY by itself does not tell the distance from the top. With an originY of -8800,
    // position 200 means a contentY of -8600.
    static void scrollTo(QQuickItem *view, double position) {
        const double originY = QQmlProperty::read(view, "originY").toDouble();
        QQmlProperty::write(view, "contentY", originY + position);
    }

    // The end is the content height less the viewport: 7720 of content in a view 900 high gives
    // 6820. Content shorter than the view would give a negative number, so the position is held at
    // 0. The height is read at the time of the call, so call this again after a page has been
    // added.
    static void scrollToEnd(QQuickItem *view) {
        const double contentHeight = QQmlProperty::read(view, "contentHeight").toDouble();
        scrollTo(view, std::max(0.0, contentHeight - view->height()));
    }

private slots:
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }

    // Runs after each test and each data row, also after a failed one, so the player may not exist
    // yet. It is disposed before the reference is dropped. The locale is set back because a test
    // may have switched it and the setting outlives the scene.
    void cleanup() {
        if (_player) _player->dispose();
        _player.reset();
        _library.reset();
        _collections.reset();
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
    }

    // Scrolling near the end asks for 100, then 200; far from both ends
    // nothing more. A letter of the rail loads its anchor's page; the top of
    // that window then loads the page before it, and the rows that were in
    // view stay in view.
    void pagesAtBothEndsAndKeepsThePosition() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        TracksPageController *controller = open(scene);
        QVERIFY(controller);
        QQuickItem *view = shown(scene, QStringLiteral("all-tracks-view"));
        QVERIFY(view);
        // The list has sent exactly one page request so far. Opening the page must not already ask
        // for the second page.
        QCOMPARE(pageOffsets(scene), QList<int>{0});
        // More pages exist, so the loading row is there below the last row,
        // but its indicator stays still: nothing loads and the row is far
        // below the viewport (a turning indicator redraws every frame).
        QVERIFY(controller->allHasMore());
        QQuickItem *indicator = scene.find(QStringLiteral("all-tracks-loading-indicator"));
        QVERIFY(indicator);
        QVERIFY(!QQmlProperty::read(indicator, "running").toBool());

        scrollToEnd(view);
        QTRY_COMPARE_WITH_TIMEOUT(controller->allTracks()->count(), 200, kTimeout);
        // The list needs time to lay out the new rows, because the next scrollToEnd() reads
        // contentHeight and with the old height would stop in the middle of the longer list.
        scene.settle();
        scrollToEnd(view);
        QTRY_COMPARE_WITH_TIMEOUT(controller->allTracks()->count(), 300, kTimeout);
        // The exact list shows that each page was asked for once and in order, which the row count
        // alone would not.
        QCOMPARE(pageOffsets(scene), (QList<int>{0, 100, 200}));
        // In the middle of the window (more than 320 px from both ends):
        // nothing is asked.
        scrollTo(view, 100 * 88);
        // An unwanted request needs time to be sent. Without this pause, the comparison below
        // would pass simply because it ran too early.
        scene.settle();
        QCOMPARE(pageOffsets(scene), (QList<int>{0, 100, 200}));
        // The built rows stay near the viewport.
        int built = 0;
        // The model holds 300 tracks at this point, but the scene should contain row items only
        // for those near the viewport. Looking each id up in the scene counts the rows that were
        // really built, and the limit of 40 catches a list that builds them in bulk.
        for (const Track &track : controller->allTracks()->tracks())
            if (scene.find(QStringLiteral("track-card-") + track.id)) ++built;
        QVERIFY2(built < 40, qPrintable(QString::number(built)));

        // The rail: "C" loads the page at C's first track.
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-initial-rail")), kTimeout);
        // Finds the expected position without the server's initials answer: it walks the title
        // order and stops at the first track whose initial is "C".
        const QList<int> sorted = _library->select(QString(), QString(), "title", "asc");
        int anchor = -1;
        for (int i = 0; i < sorted.size() && anchor < 0; ++i)
            if (DemoLibrary::initialOf(_library->sortValue(sorted[i], "title")) == QLatin1String("C")) anchor = i;
        // With more than 100 tracks before the anchor, a full page fits above it. The later steps
        // depend on this: for an anchor of 150 the previous page starts at 50, and C's first track
        // moves from row 0 to row 100.
        QVERIFY(anchor > 100);
        const QString anchorId = DemoLibrary::trackId(sorted[anchor]);
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/all_tracks_rail.png")));
        click(scene, shown(scene, QStringLiteral("track-initial-C")));
        // The request starts at the anchor itself and is not rounded down to a multiple of 100,
        // unlike the jump to the playing track, which asks for the page at 200 for index 250.
        QTRY_VERIFY_WITH_TIMEOUT(pageOffsets(scene).contains(anchor), kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(controller->allOffset(), anchor, kTimeout);
        scene.settle();
        QVERIFY(rowInView(scene, anchorId));
        // Scrolling up near the top of the new window: the page before goes
        // in above, and the rows in view stay in view.
        const QString kept = controller->allTracks()->tracks().at(3).id;
        // At 200 px the list is within the 320 px of the top that trigger loading the previous
        // page. The row noted above is checked right away, so that the later check compares with a
        // row that really was in view.
        scrollTo(view, 200);
        QVERIFY(rowInView(scene, kept));
        // At the top of the new window the page before it goes in above,
        // and C's first track is still in view.
        QTRY_COMPARE_WITH_TIMEOUT(controller->allOffset(), std::max(0, anchor - 100), kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(pageOffsets(scene).contains(std::max(0, anchor - 100)), kTimeout);
        // The longer pause lets the list finish correcting its position after the rows were put in
        // above, so the next check sees the final place and not one on the way.
        scene.settle(600);
        QVERIFY(rowInView(scene, kept));
        // A prepended page of 100 moves the former first row to index 100. Checking the id there
        // shows that the new page joins the old rows without a gap or an overlap.
        QCOMPARE(controller->allTracks()->tracks().at(std::min(100, anchor)).id, anchorId);
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/all_tracks_after_prepend.png")));
    }

    // Each setup name selects one change to the server or to the sort, and the second column says
    // whether the rail should be there afterwards. The first row changes nothing and shows that
    // the rail does appear under the same conditions.
    void railHiddenCases_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("rail");
        QTest::newRow("title sort") << "none" << true;
        QTest::newRow("date added sort") << "created" << false;
        QTest::newRow("unpaged server") << "fallback" << false;
        QTest::newRow("initials fail") << "failure" << false;
        QTest::newRow("initials not ready") << "notReady" << false;
    }
    void railHiddenCases() {
        QFETCH(QString, setup);
        QFETCH(bool, rail);
        RouterScene scene;
        QVERIFY(prepare(scene));
        DemoLibrary *library = _library.get();
        // Answers 404 to requests that carry a limit and serves the others normally, like a server
        // that does not know paging. The list then has to fall back to a single read of the
        // library.
        if (setup == "fallback")
            scene.server().route("GET", QStringLiteral("/api/v1/tracks"), [library](const RecordedRequest &r) {
                if (r.query.hasQueryItem(QStringLiteral("limit"))) return HttpResponse::empty(404);
                return library->answerTracks(r);
            });
        if (setup == "failure")
            scene.server().route("GET", QStringLiteral("/api/v1/tracks/initials"),
                                 HttpResponse::error(500, QStringLiteral("index broken")));
        // Takes the real answer and turns only its "ready" flag off. The letters are still in the
        // body, so a hidden rail can only be due to the flag.
        if (setup == "notReady")
            scene.server().route("GET", QStringLiteral("/api/v1/tracks/initials"), [library](const RecordedRequest &r) {
                QJsonObject body = QJsonDocument::fromJson(library->answerInitials(r).body()).object();
                body[QStringLiteral("ready")] = false;
                return HttpResponse::json(body);
            });
        // The page is shown by hand because open() waits for exactly 100 rows, a number the
        // fallback case need not reach. The wait below asks only for some rows.
        QVERIFY(scene.show(1100, 900));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("all-tracks-view")), kTimeout);
        auto *controller = qobject_cast<TracksPageController *>(
            QQmlProperty::read(shown(scene, QStringLiteral("tracks-page")), "controller").value<QObject *>());
        QVERIFY(controller);
        QTRY_VERIFY_WITH_TIMEOUT(controller->allTracks()->count() > 0, kTimeout);
        // The sort is changed after the first page has arrived, and the test waits until a request
        // with the new sort has reached the server. Otherwise the checks below could still be
        // looking at the title order.
        if (setup == "created") {
            controller->setSort(QStringLiteral("created"), QStringLiteral("ascending"));
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    for (const RecordedRequest &r : scene.server().requestsTo(QStringLiteral("/api/v1/tracks")))
                        if (r.queryValue("sort") == "created") return true;
                    return false;
                }(),
                kTimeout);
        }
        // Only an appearing rail can be waited for. For the hidden cases the pause that follows
        // gives a wrongly shown rail time to turn up before its absence is accepted.
        if (rail) QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-initial-rail")), kTimeout);
        scene.settle(800);
        QCOMPARE(shown(scene, QStringLiteral("track-initial-rail")) != nullptr, rail);
        // The controller's own flag has to agree with what is drawn, so a rail hidden merely by
        // the layout would not pass for one that the controller turned off.
        QCOMPARE(controller->railVisible(), rail);
        // Without paging there are no offsets for a letter to jump to, so the initials must not
        // even be requested, and there is no next page for a loading row to announce.
        if (setup == "fallback") {
            QVERIFY(controller->allFallback());
            QVERIFY(scene.server().requestsTo(QStringLiteral("/api/v1/tracks/initials")).isEmpty());
            QVERIFY(!shown(scene, QStringLiteral("all-tracks-loading-row")));
        }
        // Requests for initials made earlier under the title sort are fine. Only one for the
        // "created" sort would be wrong.
        if (setup == "created")
            for (const RecordedRequest &r : scene.server().requestsTo(QStringLiteral("/api/v1/tracks/initials")))
                QVERIFY(r.queryValue("sort") != "created");
    }

    // The rail lies over the list's right edge from 12 px below its top, the
    // height of the header's row: the sort control there ends before the
    // rail, so its label is not drawn under the letters, and a click on its
    // right end opens its menu.
    void headerButtonsEndBeforeTheRail_data() {
        QTest::addColumn<QString>("style");
        QTest::newRow("detailed") << "detailed";
        QTest::newRow("compact list") << "list";
        QTest::newRow("grid") << "grid";
    }
    void headerButtonsEndBeforeTheRail() {
        QFETCH(QString, style);
        RouterScene scene;
        QVERIFY(prepare(scene));
        TracksPageController *controller = open(scene, 1100, 900);
        QVERIFY(controller);
        // The view style is switched on the open page, and the pause after the rail's appearance
        // lets the header settle into its final layout before its edges are measured.
        controller->setViewStyle(style);
        QTRY_COMPARE_WITH_TIMEOUT(controller->viewStyle(), style, kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-initial-rail")), kTimeout);
        scene.settle(400);
        QQuickItem *rail = shown(scene, QStringLiteral("track-initial-rail"));
        QQuickItem *sort = shown(scene, QStringLiteral("all_tracks_sort"));
        QVERIFY(rail && sort);
        const QRectF railBox = rail->mapRectToScene(QRectF(0, 0, rail->width(), rail->height()));
        const QRectF sortBox = sort->mapRectToScene(QRectF(0, 0, sort->width(), sort->height()));
        // Makes sure that the two really overlap in height. If the rail began below the header,
        // the comparison of left and right edges would say nothing.
        QVERIFY2(sortBox.bottom() > railBox.top(), "the rail does not reach the header's row");
        QVERIFY2(sortBox.right() <= railBox.left(),
                 qPrintable(QStringLiteral("sort ends at %1, rail starts at %2").arg(sortBox.right()).arg(railBox.left())));
        // Presses 4 px inside the right edge of the sort control, the part the rail would cover
        // first. If the rail did cover it, the press would land on the rail and the menu would not
        // open.
        QTest::mouseClick(&scene.window(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(int(sortBox.right()) - 4, int(sortBox.center().y())));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("sort-entry-artist")), kTimeout);
    }

    // A server that also reports CJK initials: the rail still holds only
    // "A" to "Z" and "#".
    // The rail's letters keep their 16 px step in a short window too (the
    // list cuts off what runs past its edge), and a tap on one still jumps.
    void railLettersKeepTheirStep_data() {
        QTest::addColumn<int>("height");
        QTest::newRow("tall") << 900;
        QTest::newRow("short") << 560;
    }
    void railLettersKeepTheirStep() {
        QFETCH(int, height);
        RouterScene scene;
        QVERIFY(prepare(scene));
        TracksPageController *controller = open(scene, 1100, height);
        QVERIFY(controller);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-initial-rail")), kTimeout);
        scene.settle(300);
        // The rail holds 27 entries, "A" to "Z" and "#", at 16 px each plus 6 px, which makes 438.
        // Both window heights expect the same number, so a rail squeezed to fit the short window
        // fails here.
        QCOMPARE(shown(scene, QStringLiteral("track-initial-rail"))->height(), 16.0 * 27 + 6);
        // The first, a middle and the last entry are measured as well, since a total that is right
        // could still hide uneven steps.
        for (const QString &letter : {QStringLiteral("A"), QStringLiteral("M"), QStringLiteral("#")}) {
            QQuickItem *item = scene.find(QStringLiteral("track-initial-") + letter);
            QVERIFY2(item, qPrintable(letter));
            QCOMPARE(item->height(), 16.0);
        }
        // The expected row for "C" comes from the fake library's own title order. More than 100
        // tracks must come before it, so that a whole page can still be put in above it later.
        const QList<int> sorted = _library->select(QString(), QString(), "title", "asc");
        int anchor = -1;
        for (int i = 0; i < sorted.size() && anchor < 0; ++i)
            if (DemoLibrary::initialOf(_library->sortValue(sorted[i], "title")) == QLatin1String("C")) anchor = i;
        QVERIFY(anchor > 100);
        // Scrolled down a little first: the letter still shows its first
        // track at the top of the list, under the header.
        QQuickItem *view = shown(scene, QStringLiteral("all-tracks-view"));
        QVERIFY(view);
        scrollTo(view, 600);
        scene.settle();
        click(scene, shown(scene, QStringLiteral("track-initial-C")));
        // The new window must begin exactly at the letter's first track. The previous page is put
        // in only after that, so the comparison of the first id below has to come before the wait
        // for the row's final place.
        QTRY_COMPARE_WITH_TIMEOUT(controller->allOffset(), anchor, kTimeout);
        const QString anchorId = DemoLibrary::trackId(sorted[anchor]);
        QCOMPARE(controller->allTracks()->tracks().first().id, anchorId);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-card-") + anchorId), kTimeout);
        // At the top of the window the page before it then goes in above,
        // and the letter's first track stays where it is.
        const auto nearTheTop = [&] {
            // The row is looked up anew on each call, as the list may replace row items when the
            // window changes. Its top has to lie between 0 and 100 px: below the upper edge of the
            // view, yet still near the top. A row that is not shown counts as not there.
            QQuickItem *row = shown(scene, QStringLiteral("track-card-") + anchorId);
            return row && boxIn(row, view).top() > 0 && boxIn(row, view).top() < 100;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(nearTheTop(), qPrintable(scrollReport(scene, anchorId)), kTimeout);
        scene.settle(600);
        // Repeats the check after the prepend has had time to finish, since the position could
        // have been right only for a moment.
        QVERIFY2(nearTheTop(), qPrintable(scrollReport(scene, anchorId)));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/all_tracks_rail_%1.png").arg(height)));
    }

    // Adds a CJK entry to the server's otherwise normal answer and checks that it does not reach
    // the rail, neither as an item on screen nor in the controller's list of letters.
    void railHoldsOnlyTheLatinLettersAndHash() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        DemoLibrary *library = _library.get();
        scene.server().route("GET", QStringLiteral("/api/v1/tracks/initials"), [library](const RecordedRequest &r) {
            QJsonObject body = QJsonDocument::fromJson(library->answerInitials(r).body()).object();
            // toArray() returns a copy, so the longer array has to be written back into the body
            // below for the extra entry to be sent.
            QJsonArray initials = body[QStringLiteral("initials")].toArray();
            initials.append(QJsonObject{{QStringLiteral("initial"), QStringLiteral("夜")},
                                        {QStringLiteral("count"), 4},
                                        {QStringLiteral("offset"), 0},
                                        {QStringLiteral("track_id"), DemoLibrary::trackId(0)}});
            body[QStringLiteral("initials")] = initials;
            return HttpResponse::json(body);
        });
        QVERIFY(scene.show(1100, 900));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-initial-rail")), kTimeout);
        scene.settle(300);
        QVERIFY(shown(scene, QStringLiteral("track-initial-A")));
        QVERIFY(shown(scene, QStringLiteral("track-initial-Z")));
        QVERIFY(shown(scene, QStringLiteral("track-initial-#")));
        QVERIFY(!shown(scene, QStringLiteral("track-initial-夜")));
        auto *controller = qobject_cast<TracksPageController *>(
            QQmlProperty::read(shown(scene, QStringLiteral("tracks-page")), "controller").value<QObject *>());
        QVERIFY(controller);
        // Counts the controller's letters too. The expected 27 are the 26 Latin letters and "#",
        // so the added entry was filtered out and did not push out another one.
        QCOMPARE(controller->railLetters().size(), 27);
    }

    // The rail's background follows its opacity preference while the page
    // shows, rounded to a 1/255 step.
    void railFollowsItsOpacityPreference_data() {
        QTest::addColumn<double>("opacity");
        QTest::addColumn<int>("alpha");  // of 255
        QTest::newRow("clear") << 0.0 << 0;
        // The expected value is the opacity times 255, rounded: 0.35 × 255 = 89.25, which gives
        // 89.
        QTest::newRow("a third") << 0.35 << 89;
        QTest::newRow("opaque") << 1.0 << 255;
    }
    void railFollowsItsOpacityPreference() {
        QFETCH(double, opacity);
        QFETCH(int, alpha);
        RouterScene scene;
        QVERIFY(prepare(scene));
        TracksPageController *controller = open(scene);
        QVERIFY(controller);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-initial-rail")), kTimeout);
        QQuickItem *rail = shown(scene, QStringLiteral("track-initial-rail"));
        // Compares whole steps of 255 and not the floating-point alpha, since a colour stored with
        // 8 bits a channel does not give back 0.35 exactly.
        const auto alphaOf = [rail] { return qRound(QQmlProperty::read(rail, "color").value<QColor>().alphaF() * 255); };
        scene.settle(300);
        // The starting value differs from all three targets (0.92 × 255 = 234.6, rounded to 235),
        // so each row of the table has to see a real change.
        QCOMPARE(alphaOf(), 235);  // 0.92 by default
        // The preference is changed through its controller while the page is open. The page is not
        // reopened, so the rail has to react to the change by itself.
        auto task = scene.container().read(playerPreferencesControllerProvider)->setInitialRailBackgroundOpacity(opacity);
        awaitTask(std::move(task));
        QTRY_COMPARE_WITH_TIMEOUT(alphaOf(), alpha, kTimeout);
        scene.settle(300);
        QCOMPARE(alphaOf(), alpha);
        QVERIFY(shown(scene, QStringLiteral("track-initial-rail")));
    }

    // The playing track at library index 250: the window moves to 200 and
    // the list scrolls to 50 × 76 + 120, where its row is on screen.
    void jumpsToThePlayingTrack() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        TracksPageController *controller = open(scene, 1100, 1000);
        QVERIFY(controller);
        // Index 250 lies in the page that starts at 200, as its row 50. The scroll target below
        // follows from that: 50 × 76 + 120 = 3920.
        const Track playing = libraryTrack(250);
        play(playing);
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("tracks-jump-to-now-playing")), kTimeout);
        // The page is looked up again after the second navigation, so that the test works with the
        // controller of the page now on screen, whether or not that is the one from before.
        controller = qobject_cast<TracksPageController *>(
            QQmlProperty::read(shown(scene, QStringLiteral("tracks-page")), "controller").value<QObject *>());
        QTRY_COMPARE_WITH_TIMEOUT(controller->allTracks()->count(), 100, kTimeout);
        scene.settle();
        click(scene, shown(scene, QStringLiteral("tracks-jump-to-now-playing")));
        // First the request and then the offset: the server must have been asked for the page at
        // 200, and the window must have moved to it.
        QTRY_VERIFY_WITH_TIMEOUT(pageOffsets(scene).contains(200), kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(controller->allOffset(), 200, kTimeout);
        QQuickItem *list = shown(scene, QStringLiteral("all-tracks-list"));
        QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(list, "scrollTarget").toDouble(), 50.0 * 76 + 120, kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(rowInView(scene, playing.id), kTimeout);
        // A jump that succeeds says nothing, so any snack here would be one of the failure
        // messages.
        QCOMPARE(snackText(scene), QString());
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/all_tracks_jump_now_playing.png")));
    }

    // The jump scrolls the list to the estimate from fixed heights (76 a
    // row; 168 a grid row, with as many columns as 168 go into the window's
    // width) plus 120, and stays there: nothing measures the rows after.
    void jumpLandsOnTheEstimate_data() {
        QTest::addColumn<QString>("style");
        QTest::addColumn<int>("libraryIndex");
        QTest::addColumn<double>("target");
        // Index 290 is row 90 of the window at 200, so the target is 90 × 76 + 120 = 6960. The row
        // lies near the end of the window, where differences between the estimated and the real
        // row heights add up most.
        QTest::newRow("detailed") << "detailed" << 290 << 90.0 * 76 + 120;
        QTest::newRow("list") << "list" << 250 << 50.0 * 76 + 120;
        QTest::newRow("grid, 6 columns in 1100") << "grid" << 250 << 8.0 * 168 + 120;
    }
    void jumpLandsOnTheEstimate() {
        QFETCH(QString, style);
        QFETCH(int, libraryIndex);
        QFETCH(double, target);
        RouterScene scene;
        QVERIFY(prepare(scene));
        TracksPageController *controller = open(scene, 1100, 780);
        QVERIFY(controller);
        controller->setViewStyle(style);
        // The style has to be in force before the jump, because the estimate is worked out from
        // the row height of the current style.
        QTRY_COMPARE_WITH_TIMEOUT(controller->viewStyle(), style, kTimeout);
        scene.settle();
        const Track playing = libraryTrack(libraryIndex);
        jumpToPlaying(controller, playing, 200);
        if (QTest::currentTestFailed()) return;
        QQuickItem *list = shown(scene, QStringLiteral("all-tracks-list"));
        // scrollTarget is the position that the list means to reach, while position() below is
        // where the view really is. Checking both separates a wrong estimate from a scroll that
        // did not arrive.
        QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(list, "scrollTarget").toDouble(), target, kTimeout);
        QQuickItem *view = shown(scene, QStringLiteral("all-tracks-view"));
        const auto position = [view] {
            // Measured from originY, so the number stays comparable with the target even if the
            // list view moves its origin.
            return QQmlProperty::read(view, "contentY").toDouble() - QQmlProperty::read(view, "originY").toDouble();
        };
        QTRY_COMPARE_WITH_TIMEOUT(position(), target, kTimeout);
        scene.settle(800);
        // Compares again after a pause. A list that corrected itself to the measured heights of
        // its rows would have moved away from the estimate by now.
        QCOMPARE(position(), target);
        QCOMPARE(controller->allOffset(), 200);
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/all_tracks_jump_%1.png").arg(style)));
    }

    // The page above can be asked for just as the jump's window arrives (the
    // list is still at its top then); when it lands, the jumped-to row stays
    // in view instead of the rows shown before the jump.
    void previousPageArrivingAfterAJumpKeepsItsRow() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        TracksPageController *controller = open(scene, 1100, 1000);
        QVERIFY(controller);
        const Track playing = libraryTrack(250);
        jumpToPlaying(controller, playing, 200);
        if (QTest::currentTestFailed()) return;
        // Asks for the previous page directly and does not rely on scrolling, so the request
        // reliably follows the arrival of the jump's window.
        controller->loadPrevious();
        // The window now starts at 100, so the playing track has moved from row 50 to row 150. Its
        // place on screen must not show that shift.
        QTRY_COMPARE_WITH_TIMEOUT(controller->allOffset(), 100, kTimeout);
        verifyRowStaysInView(scene, playing.id);
    }

    // An empty message means that the jump should succeed. The "server" column names a request
    // that is made to fail, and "playing" gives either a library index or one of two tracks that
    // the library does not hold.
    void jumpFailures_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("playing");  // "missing", "phantom", or a library index
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("message");
        QTest::newRow("not in the library") << "all" << "" << "missing" << "" << "The playing track is not in this library";
        QTest::newRow("not in the library, search cleared first")
            << "all" << "golden" << "missing" << "" << "The playing track is not in this library";
        // If the id list cannot be read, the position stays unknown, and the user gets the same
        // message as for a track that is not in the library.
        QTest::newRow("id list fails") << "all" << "" << "250" << "idsFail" << "The playing track is not in this library";
        // Here the position is found, but the page at offset 200 that holds index 250 cannot be
        // read, so the message speaks of the page and not of the track.
        QTest::newRow("its page fails") << "all" << "" << "250" << "pageFails" << "Could not load the page that holds the playing track";
        QTest::newRow("listed but not in its page") << "all" << "" << "phantom" << "" << "Could not find the playing track";
        // The search matches nothing, so the first lookup misses. The jump then clears the search,
        // looks again and finds the track.
        QTest::newRow("hidden by the search, found after clearing it") << "all" << "zzzz" << "250" << "" << "";
        QTest::newRow("favourites without it") << "favorites" << "" << "250" << "" << "The playing track is not in this list";
        QTest::newRow("downloads without it") << "downloaded" << "" << "250" << "" << "The playing track is not in this list";
        QTest::newRow("albums") << "albums" << "" << "250" << "" << "This section cannot jump to the playing track";
    }
    void jumpFailures() {
        QFETCH(QString, section);
        QFETCH(QString, search);
        QFETCH(QString, playing);
        QFETCH(QString, server);
        QFETCH(QString, message);
        RouterScene scene;
        QVERIFY(prepare(scene));
        DemoLibrary *library = _library.get();
        const QString phantom = QStringLiteral("trk-phantom");
        if (server == "idsFail")
            scene.server().route("GET", QStringLiteral("/api/v1/tracks/ids"), HttpResponse::error(500, "down"));
        // Puts an id into the id list at position 250 that no track has. The lookup then succeeds
        // and the page at 200 loads normally, but the row is not in it, which is the case this
        // message is for.
        if (playing == "phantom")
            scene.server().route("GET", QStringLiteral("/api/v1/tracks/ids"), [library, phantom](const RecordedRequest &r) {
                QJsonObject body = QJsonDocument::fromJson(library->answerIds(r).body()).object();
                QJsonArray ids = body[QStringLiteral("ids")].toArray();
                ids.insert(250, phantom);
                body[QStringLiteral("ids")] = ids;
                return HttpResponse::json(body);
            });
        TracksPageController *controller = open(scene);
        QVERIFY(controller);
        // Only the page at offset 200 fails. The first page and the id list still work, so the
        // jump gets as far as loading its window.
        if (server == "pageFails")
            scene.server().route("GET", QStringLiteral("/api/v1/tracks"), [library](const RecordedRequest &r) {
                if (r.queryValue(QStringLiteral("offset")) == QLatin1String("200"))
                    return HttpResponse::error(500, QStringLiteral("page lost"));
                return library->answerTracks(r);
            });
        // The missing and the phantom track exist only in the player's queue. They are built by
        // hand because the library has no entry to read them from.
        const Track track = playing == "missing"   ? Track(QStringLiteral("trk-missing"), QStringLiteral("Ghost"))
                            : playing == "phantom" ? Track(phantom, QStringLiteral("Phantom"))
                                                   : libraryTrack(playing.toInt());
        play(track);
        if (section != "all") {
            click(scene, shown(scene, QStringLiteral("library-section-chip-") + section));
            QTRY_COMPARE_WITH_TIMEOUT(controller->selectedSection(), section, kTimeout);
        }
        // The page must already be working with the search when the jump starts, so the test waits
        // until a track request with that query has been recorded.
        if (!search.isEmpty()) {
            controller->setSearchText(search);
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    for (const RecordedRequest &r : scene.server().requestsTo(QStringLiteral("/api/v1/tracks")))
                        if (r.queryValue("query") == search) return true;
                    return false;
                }(),
                kTimeout);
            scene.settle();
        }
        // Id lookups made while signing in or opening the page are counted here, so that the
        // checks below can judge only those that the jump adds.
        const int before = int(scene.server().requestsTo(QStringLiteral("/api/v1/tracks/ids")).size());
        controller->jumpToNowPlaying();
        if (!message.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(snackText(scene), message, kTimeout);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(rowInView(scene, track.id), kTimeout);
            QCOMPARE(snackText(scene), QString());
        }
        if (!search.isEmpty()) {
            // Looked up with the search, then without it; the field is emptied.
            QTRY_COMPARE_WITH_TIMEOUT(scene.server().requestsTo(QStringLiteral("/api/v1/tracks/ids")).size(),
                                      qsizetype(before + 2), kTimeout);
            // Both the controller's text and the visible field have to be empty. Otherwise the
            // list would show the whole library under a search term that no longer applies.
            QCOMPARE(controller->searchText(), QString());
            QCOMPARE(QQmlProperty::read(scene.find(QStringLiteral("library-search-field")), "text").toString(),
                     QString());
        }
        // Outside the "all" section, the jump is decided from what is shown there, without asking
        // the server for ids.
        if (section != "all") QCOMPARE(scene.server().requestsTo(QStringLiteral("/api/v1/tracks/ids")).size(), before);
    }

    // With blanks around the search, the position is looked up with the
    // window's own trimmed query, and the search stays.
    void jumpAsksWithTheWindowsQuery() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        TracksPageController *controller = open(scene, 1100, 1000);
        QVERIFY(controller);
        // The expected rows are selected with the trimmed query "a". The track at index 150 then
        // belongs to the page at offset 100, and more than 150 matches are needed for that index
        // to exist.
        const QList<int> matching = _library->select(QString(), QStringLiteral("a"), "title", "asc");
        QVERIFY(matching.size() > 150);
        const Track track = Track::fromJson(_library->track(matching.at(150)));
        play(track);
        controller->setSearchText(QStringLiteral("  a  "));
        // The total alone could change before the rows are in place, so the wait also asks that no
        // page is still loading.
        QTRY_VERIFY_WITH_TIMEOUT(controller->allTotal() == matching.size() && !controller->allLoadingMore(), kTimeout);
        scene.settle();
        // The discovery page the sign-in lands on reads the whole library
        // once; only the jump's own lookups count here.
        const qsizetype idsBefore = scene.server().requestsTo(QStringLiteral("/api/v1/tracks/ids")).size();
        controller->jumpToNowPlaying();
        QTRY_COMPARE_WITH_TIMEOUT(controller->allOffset(), 100, kTimeout);
        QTRY_VERIFY2_WITH_TIMEOUT(rowInView(scene, track.id), qPrintable(scrollReport(scene, track.id)), kTimeout);
        const QList<RecordedRequest> idRequests =
            scene.server().requestsTo(QStringLiteral("/api/v1/tracks/ids")).mid(idsBefore);
        // A second lookup would mean that the trimmed search did not find the track and the jump
        // had gone on to clear the search, so exactly one is allowed.
        QCOMPARE(idRequests.size(), qsizetype(1));
        QCOMPARE(idRequests.first().queryValue(QStringLiteral("query")), QStringLiteral("a"));
        // The text in the field keeps its blanks. Only the query sent to the server is trimmed,
        // and the jump must not rewrite what the user typed.
        QCOMPARE(controller->searchText(), QStringLiteral("  a  "));
        QCOMPARE(snackText(scene), QString());
    }

    // The favourites are searched as they are shown, and the shown list
    // scrolls to the playing one.
    void favouritesJumpFindsTheShownRow() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        QStringList favourites;
        // Gives 40 different ids at library positions 0, 7, 14 up to 273, so the favourites are
        // not simply the first rows of the library.
        for (int i = 0; i < 40; ++i) favourites << DemoLibrary::trackId(i * 7);
        _collections->of().favorites = favourites;
        _collections->of().revision = 1;
        TracksPageController *controller = open(scene);
        QVERIFY(controller);
        click(scene, shown(scene, QStringLiteral("library-section-chip-favorites")));
        QTRY_COMPARE_WITH_TIMEOUT(controller->sectionTracks()->count(), 40, kTimeout);
        // The last row is taken from the list as it is shown, because the section may order the
        // favourites differently from the way they were stored above.
        const Track last = controller->sectionTracks()->tracks().last();
        play(last);
        scene.settle();
        controller->jumpToNowPlaying();
        QQuickItem *list = shown(scene, QStringLiteral("section-track-list"));
        QVERIFY(list);
        // The check asks only that the list has scrolled far down, as the last of 40 rows lies
        // well below the first screen. The exact position is not fixed here.
        QTRY_VERIFY_WITH_TIMEOUT(QQmlProperty::read(list, "contentY").toDouble() > 1000, kTimeout);
        QCOMPARE(snackText(scene), QString());
    }

    // A long press selects; taps toggle; ten rows, three of them already
    // queued, go to the queue in the page's order, one after another.
    void batchAddToTheQueue() {
        // The texts expected below are the Chinese ones, so the locale is set before the scene is
        // built. cleanup() sets it back to English, also when this test fails.
        AppLocalizations::setActiveLocaleName(QStringLiteral("zh"));
        RouterScene scene;
        QVERIFY(prepare(scene));
        // The window is taller than in most tests here so that the first ten rows are on screen
        // together, as they are pressed one by one without scrolling.
        TracksPageController *controller = open(scene, 1100, 1400);
        QVERIFY(controller);
        const QList<Track> window = controller->allTracks()->tracks();
        // Three of the ten are queued already (the first of them playing).
        const QList<Track> queued{window.at(2), window.at(5), window.at(8)};
        {
            QStringList ids;
            for (const Track &t : queued) ids << t.id;
            // These three are queued and the first of them is playing before anything is selected,
            // so the batch has to skip them and append the rest after them.
            auto task = _player->setQueueTrackIds(ids, ids.first(), queued);
            awaitTask(std::move(task));
        }
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-card-") + window.at(9).id), kTimeout);
        controller = qobject_cast<TracksPageController *>(
            QQmlProperty::read(shown(scene, QStringLiteral("tracks-page")), "controller").value<QObject *>());
        scene.settle();

        longPress(scene, shown(scene, QStringLiteral("track-card-") + window.at(9).id));
        QTRY_VERIFY_WITH_TIMEOUT(controller->selectionMode(), kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("all-tracks-batch-bar")), kTimeout);
        QVERIFY(shown(scene, QStringLiteral("track_select_") + window.at(0).id));
        // The ordinary play button and the jump button make way while rows are being selected.
        QVERIFY(!shown(scene, QStringLiteral("all_tracks_play_sequential")));
        QVERIFY(!shown(scene, QStringLiteral("tracks-jump-to-now-playing")));
        // The rows are tapped from 8 down to 0 after the long press on 9. The order of selection
        // is thus the reverse of the page's order, and a batch that simply followed the selection
        // would fail the queue comparison below.
        for (int i = 8; i >= 0; --i) click(scene, shown(scene, QStringLiteral("track-card-") + window.at(i).id));
        QTRY_COMPARE_WITH_TIMEOUT(controller->selectedCount(), 10, kTimeout);
        QCOMPARE(controller->selectedTrackIds().first(), window.at(9).id);  // insertion order
        QCOMPARE(controller->selectionSummary(), QStringLiteral("1000 首歌曲 · 已选 10 首"));
        scene.settle();
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/all_tracks_selection.png")));

        click(scene, shown(scene, QStringLiteral("all_tracks_add_to_queue")));
        QTRY_COMPARE_WITH_TIMEOUT(snackText(scene), QStringLiteral("已完成：7/10，跳过 3 首"), kTimeout);
        QVERIFY(!controller->selectionMode());
        QCOMPARE(controller->selectedCount(), 0);
        // Appended in the page's order (title, ascending), after the queue.
        QStringList expected;
        // The expected queue begins with the three tracks already there, in their old order. The
        // seven new ones follow in title order, and the `contains` check keeps the skipped ones
        // from being listed twice.
        for (const Track &t : queued) expected << t.id;
        for (const Track &t : sortTracks(window.mid(0, 10), TrackSortField::title, TrackSortDirection::ascending))
            if (!expected.contains(t.id)) expected << t.id;
        QCOMPARE(_player->state().queueTrackIds, expected);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(scene, QStringLiteral("all-tracks-batch-bar")), kTimeout);
    }

    // The speaker push keeps the rows selected while it runs and leaves
    // selection mode once the speaker has taken the tracks.
    void batchPushToTheSpeakerEndsSelectionWhenDone() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        FakeXiaoAiBridge bridge(scene.server(), FakeXiaoAiBridge::Mode::proxy);
        QList<HttpResponder> held;
        // Replaces the two speaker routes that answer at once with ones that hold the reply back.
        // The old route is removed first, and the removal is verified so that a changed path does
        // not go unnoticed.
        for (const QString &name : {QStringLiteral("queue"), QStringLiteral("play")}) {
            QVERIFY(scene.server().removeRoute("POST", bridge.path(name)));
            scene.server().routeDeferred("POST", bridge.path(name),
                                         [&held](const RecordedRequest &, HttpResponder responder) { held.append(responder); });
        }
        TracksPageController *controller = open(scene);
        QVERIFY(controller);
        const QList<Track> window = controller->allTracks()->tracks();
        longPress(scene, shown(scene, QStringLiteral("track-card-") + window.at(0).id));
        QTRY_VERIFY_WITH_TIMEOUT(controller->selectionMode(), kTimeout);
        click(scene, shown(scene, QStringLiteral("track-card-") + window.at(1).id));
        QTRY_COMPARE_WITH_TIMEOUT(controller->selectedCount(), 2, kTimeout);
        scene.settle();

        click(scene, shown(scene, QStringLiteral("all_tracks_push_xiaoai")));
        // A held request proves that the push has started and is waiting for the speaker. The
        // pause after it gives the page time to leave selection mode too early, if it were going
        // to.
        QTRY_VERIFY_WITH_TIMEOUT(!held.isEmpty(), kTimeout);
        scene.settle(300);
        QVERIFY(controller->selectionMode());
        QCOMPARE(controller->selectedCount(), 2);
        QVERIFY(shown(scene, QStringLiteral("all-tracks-batch-bar")));
        QVERIFY(shown(scene, QStringLiteral("track_select_") + window.at(1).id));

        // Only now does the speaker accept the tracks, so the end of selection mode seen below is
        // a result of the reply and not of the button press.
        for (HttpResponder &responder : held) responder.reply(HttpResponse::json(QJsonObject{{"ok", true}}));
        held.clear();
        QTRY_VERIFY_WITH_TIMEOUT(!controller->selectionMode(), kTimeout);
        QCOMPARE(controller->selectedCount(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(scene, QStringLiteral("all-tracks-batch-bar")), kTimeout);
        // The message names the number of tracks sent, which has to match the two that were
        // selected.
        QTRY_COMPARE_WITH_TIMEOUT(textOf(scene, QStringLiteral("track-action-message")),
                                  QStringLiteral("Sent 2 tracks to the XiaoAi speaker's queue"), kTimeout);
    }

    // Favourites are added one request after another in the page's order,
    // whatever order the rows were selected in.
    void batchFavouritesRunInSortOrder() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        TracksPageController *controller = open(scene);
        QVERIFY(controller);
        controller->setSort(QStringLiteral("artist"), QStringLiteral("descending"));
        QTRY_VERIFY_WITH_TIMEOUT(controller->allTracks()->count() == 100 && !controller->allLoadingMore(), kTimeout);
        scene.settle();
        const QList<Track> window = controller->allTracks()->tracks();
        // The picks are deliberately out of order, so that the order of selection (40, 3, 77, 12,
        // 58) differs from the order in the list.
        const QList<int> picks{40, 3, 77, 12, 58};
        // Selects through the controller and not by pressing rows, because some of these rows are
        // far below the visible part of the list.
        controller->enterSelection(window.at(picks.first()).id);
        for (int i = 1; i < picks.size(); ++i) controller->toggleSelection(window.at(picks[i]).id);
        QSet<QString> chosen;
        for (int i : picks) chosen << window.at(i).id;
        // The page's order: the shown list sorted (stable), then the selected.
        QStringList expected;
        // Sorts the whole window and then keeps the chosen rows. Because the sort is stable,
        // tracks by the same artist keep the order that they have in the window.
        for (const Track &t : sortTracks(window, TrackSortField::artist, TrackSortDirection::descending))
            if (chosen.contains(t.id)) expected << t.id;
        click(scene, shown(scene, QStringLiteral("selected_tracks_add_favorite")));
        QTRY_COMPARE_WITH_TIMEOUT(snackText(scene), QStringLiteral("Completed: 5/5"), kTimeout);
        // The favourites reach the server through the collections outbox, in
        // the order they were made.
        const auto sent = [&] {
            // Rebuilds the order from the recorded PUT requests, with the track id taken from the
            // last part of the path. Other requests to the server are ignored.
            QStringList ids;
            for (const RecordedRequest &r : scene.server().requests())
                if (r.method == "PUT" && r.path.startsWith(QStringLiteral("/api/v1/me/favorites/")))
                    ids << r.path.section(QLatin1Char('/'), -1);
            return ids;
        };
        // The snack can appear before the requests have gone out, so this waits for the complete
        // list. Comparing lists and not sets is what checks the order.
        QTRY_COMPARE_WITH_TIMEOUT(sent(), expected, kTimeout);
        QVERIFY(!controller->selectionMode());
    }

    // The table gives the state expected after each action on five selected rows. Dismissing the
    // playlist sheet must lose nothing, while removing the last selected row ends selection mode
    // without the exit button.
    void selectionExitRules_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("modeAfter");
        QTest::addColumn<int>("countAfter");
        QTest::newRow("add to queue") << "queue" << false << 0;
        QTest::newRow("favourite") << "favorites" << false << 0;
        QTest::newRow("download") << "download" << false << 0;
        QTest::newRow("playlist sheet dismissed") << "playlist" << true << 5;
        QTest::newRow("playlist chosen") << "playlistChosen" << false << 0;
        QTest::newRow("exit button") << "exit" << false << 0;
        QTest::newRow("deselect every row") << "deselectAll" << false << 0;
        QTest::newRow("another section") << "section" << false << 0;
        // A second long press does not add to the selection but starts a new one, so the count
        // falls from 5 to 1.
        QTest::newRow("long press on another row") << "longPress" << true << 1;
        // Select all takes the 100 rows loaded so far and not the 1,000 tracks of the library.
        QTest::newRow("select all") << "selectAll" << true << 100;
    }
    void selectionExitRules() {
        QFETCH(QString, action);
        QFETCH(bool, modeAfter);
        QFETCH(int, countAfter);
        RouterScene scene;
        QVERIFY(prepare(scene));
        // The playlist has to be known to the client before the picker opens, so it is put into
        // the fake backend and a sync is awaited here, before the page is shown.
        if (action == "playlistChosen") {
            _collections->of().playlists.append(FakePlaylist{QStringLiteral("mix"), QStringLiteral("Mix"), {}});
            _collections->of().revision = 1;
            auto sync = scene.container().read(collectionsControllerProvider)->sync();
            awaitTask(std::move(sync));
        }
        TracksPageController *controller = open(scene, 1100, 1400);
        QVERIFY(controller);
        const QList<Track> window = controller->allTracks()->tracks();
        longPress(scene, shown(scene, QStringLiteral("track-card-") + window.at(0).id));
        QTRY_VERIFY_WITH_TIMEOUT(controller->selectionMode(), kTimeout);
        // These clicks go to the selection marks of the rows, while the deselect case below clicks
        // the cards themselves. Either one has to toggle a row.
        for (int i = 1; i < 5; ++i) click(scene, shown(scene, QStringLiteral("track_select_") + window.at(i).id));
        QTRY_COMPARE_WITH_TIMEOUT(controller->selectedCount(), 5, kTimeout);
        scene.settle();

        // Looks the button up at the moment of the click, since the batch bar exists only while
        // selection mode is on.
        const auto bar = [&](const char *name) { click(scene, shown(scene, QString::fromLatin1(name))); };
        if (action == "queue") bar("all_tracks_add_to_queue");
        if (action == "favorites") bar("selected_tracks_add_favorite");
        if (action == "download") bar("all_tracks_download");
        if (action == "playlist" || action == "playlistChosen") {
            // The batch sheet: playlists only. A press outside dismisses it.
            bar("all_tracks_add_to_playlist");
            QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("playlist-picker-sheet")), kTimeout);
            QVERIFY(!shown(scene, QStringLiteral("playlist-picker-new")));
            scene.settle(300);
            if (action == "playlist")
                QTest::mouseClick(&scene.window(), Qt::LeftButton, Qt::NoModifier, QPoint(600, 30));
            else
                click(scene, shown(scene, QStringLiteral("playlist-picker-entry-mix")));
            // The sheet has to be gone before the state is compared. While it is open, the
            // selection is kept in either case, so an earlier look could not tell choosing a
            // playlist from dismissing the sheet.
            QTRY_VERIFY_WITH_TIMEOUT(!shown(scene, QStringLiteral("playlist-picker-sheet")), kTimeout);
        }
        if (action == "exit") bar("all_tracks_exit_selection");
        if (action == "selectAll") bar("all_tracks_select_all");
        if (action == "deselectAll")
            for (int i = 0; i < 5; ++i) click(scene, shown(scene, QStringLiteral("track-card-") + window.at(i).id));
        if (action == "section") click(scene, shown(scene, QStringLiteral("library-section-chip-favorites")));
        if (action == "longPress") longPress(scene, shown(scene, QStringLiteral("track-card-") + window.at(7).id));

        // These actions finish by reporting a result, so the wait for the message shows that the
        // batch has run to its end before the selection is judged.
        if (action == "queue" || action == "favorites" || action == "download" || action == "playlistChosen")
            QTRY_VERIFY_WITH_TIMEOUT(!snackText(scene).isEmpty(), kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(controller->selectionMode(), modeAfter, kTimeout);
        scene.settle();
        // The wait above passes at once for cases where the mode should stay on. Comparing again
        // after the pause catches a selection that ends late.
        QCOMPARE(controller->selectionMode(), modeAfter);
        QCOMPARE(controller->selectedCount(), countAfter);
        if (action == "longPress") QCOMPARE(controller->selectedTrackIds(), QStringList{window.at(7).id});
        if (action == "selectAll")
            QCOMPARE(controller->selectionSummary(), QStringLiteral("1000 tracks · 100 selected"));
        if (action == "download") QCOMPARE(snackText(scene), QStringLiteral("Added to download queue: 5/5"));
        if (action == "playlist") QCOMPARE(snackText(scene), QString());
        if (action == "playlistChosen") {
            QCOMPARE(snackText(scene), QStringLiteral("Completed: 5/5"));
            QStringList expected;
            // The playlist receives the five tracks in the page's title order, worked out here
            // with the same sort function. The server may get them after the message has appeared,
            // hence the wait below.
            for (const Track &t : sortTracks(window.mid(0, 5), TrackSortField::title, TrackSortDirection::ascending))
                expected << t.id;
            QTRY_COMPARE_WITH_TIMEOUT(_collections->of().playlists.first().trackIds, expected, kTimeout);
        }
        QCOMPARE(shown(scene, QStringLiteral("all-tracks-batch-bar")) != nullptr, modeAfter && action != "section");
    }

    // The detailed rows are cards under the glass and vinyl-card player
    // styles and lie flat on the page under the others; switching the style
    // in the settings redraws the rows on screen.
    void detailedRowsFollowThePlayerStyle_data() {
        // The style travels as a plain int and is cast back in the test, so the enum needs no
        // metatype for the table.
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("card");
        QTest::newRow("glass") << int(PlayerLayoutStyle::glass) << true;
        QTest::newRow("vinyl card") << int(PlayerLayoutStyle::vinylCard) << true;
        QTest::newRow("borderless") << int(PlayerLayoutStyle::borderless) << false;
        QTest::newRow("vinyl borderless") << int(PlayerLayoutStyle::vinylBorderless) << false;
    }
    void detailedRowsFollowThePlayerStyle() {
        QFETCH(int, style);
        QFETCH(bool, card);
        RouterScene scene;
        QVERIFY(prepare(scene));
        TracksPageController *controller = open(scene);
        QVERIFY(controller);
        auto preferences = scene.container().read(playerPreferencesControllerProvider);
        const QString rowId = controller->allTracks()->tracks().at(2).id;
        QQuickItem *view = shown(scene, QStringLiteral("all-tracks-view"));
        QVERIFY(view);
        // The row's own fill at its left edge against the page just beside
        // it: a card stands out, a flat row does not.
        const auto drawnAsCard = [&] {
            QQuickItem *row = shown(scene, QStringLiteral("track-card-") + rowId);
            if (!row) return false;
            const QRectF box = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
            // Grabs the window anew on each call, because a style switch has to be seen in the
            // pixels and not only in the properties.
            const QImage image = scene.grab();
            const qreal ratio = image.devicePixelRatio();
            // Item positions are in logical pixels and the image is in device pixels. With a ratio
            // of 2 and a row that starts at 16, the points are x = 42 inside the row and x = 22
            // beside it. They share the same height, so a vertical gradient behind the row hardly
            // matters.
            const QPoint inside((box.left() + 5) * ratio, box.center().y() * ratio);
            const QPoint beside((box.left() - 5) * ratio, box.center().y() * ratio);
            // A difference of up to 3 of 255 in one channel still counts as the same colour, so
            // slight blending does not turn a flat row into a card.
            return pixelDistance(image.pixel(inside), image.pixel(beside)) > 3;
        };
        // Checks one style at three levels: the controller's flag, the property of the row and the
        // drawn pixels. The macros return only from this lambda, so the caller has to look at
        // currentTestFailed() after each call.
        const auto check = [&](PlayerLayoutStyle value, bool expected) {
            auto task = preferences->setLayoutStyle(value);
            awaitTask(std::move(task));
            QTRY_COMPARE_WITH_TIMEOUT(controller->flatCards(), !expected, kTimeout);
            QQuickItem *row = shown(scene, QStringLiteral("track-card-") + rowId);
            QVERIFY(row);
            QCOMPARE(QQmlProperty::read(row, "flat").toBool(), !expected);
            scene.settle(400);
            QCOMPARE(drawnAsCard(), expected);
        };
        // From the other kind first, so that the switch itself is seen.
        check(card ? PlayerLayoutStyle::borderless : PlayerLayoutStyle::glass, !card);
        if (QTest::currentTestFailed()) return;
        check(PlayerLayoutStyle(style), card);
        if (QTest::currentTestFailed()) return;
        // Rows built later (scrolled into view) follow it too.
        const QString later = controller->allTracks()->tracks().at(60).id;
        // Row 60 lies far below the first screen, so its item is created after the switch and has
        // to pick up the current style by itself instead of through a change.
        scrollTo(view, 55 * 88);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-card-") + later), kTimeout);
        QCOMPARE(QQmlProperty::read(shown(scene, QStringLiteral("track-card-") + later), "flat").toBool(), !card);
        // Data tags such as "vinyl card" contain blanks, which become underscores in the file
        // name: all_tracks_rows_vinyl_card.png.
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/all_tracks_rows_%1.png").arg(QTest::currentDataTag()).replace(' ', '_')));
    }

    // The header of the all section chooses the library; searching shows
    // no music-video strip in it (the lyric matches only).
    void allHeaderHoldsTheSwitcherAndNoVideoStrip() {
        RouterScene scene;
        // The video routes exist from the start, so a missing strip cannot be explained by a
        // missing video backend.
        const auto videos = registerVideoRoutes(scene.server());
        QVERIFY(prepare(scene));
        QVERIFY(scene.show(1100, 900));
        scene.router().go(QStringLiteral("/tracks?q=Neon"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("all-tracks-list")), kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const RecordedRequest &r : scene.server().requestsTo(QStringLiteral("/api/v1/tracks")))
                    if (r.queryValue("query") == QLatin1String("Neon")) return true;
                return false;
            }(),
            kTimeout);
        scene.settle(800);
        QQuickItem *list = shown(scene, QStringLiteral("all-tracks-list"));
        // Searched for inside the list and not in the whole scene, since the switcher has to be
        // part of the list's header to scroll with it.
        QVERIFY(findShown(list, QStringLiteral("library-switcher")));
        QVERIFY(!shown(scene, QStringLiteral("mv-search-section")));
        // Video list requests without a search term are allowed. A term in one of them would mean
        // that the search had been passed on for the strip, even if nothing of it is drawn.
        for (const RecordedRequest &r : scene.server().requestsTo(QStringLiteral("/api/v1/mv/list")))
            QVERIFY2(r.queryValue(QStringLiteral("q")).isEmpty(), qPrintable(r.queryValue(QStringLiteral("q"))));
    }

    // A page that fails to load leaves the loading row below the last row
    // with its indicator turning while the row is in view.
    void theLoadingRowKeepsItsIndicatorAfterAFailedPage() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        auto library = _library;
        QVERIFY(scene.server().removeRoute("GET", QStringLiteral("/api/v1/tracks")));
        // The first page is served normally and any page from offset 100 on fails, so the list
        // opens with 100 rows and then fails on its first step further.
        scene.server().route("GET", QStringLiteral("/api/v1/tracks"), [library](const RecordedRequest &r) {
            if (r.queryValue(QStringLiteral("offset")).toInt() >= 100)
                return HttpResponse::error(500, QStringLiteral("storage offline"));
            return library->answerTracks(r);
        });
        TracksPageController *controller = open(scene);
        QVERIFY(controller);
        scrollToEnd(shown(scene, QStringLiteral("all-tracks-view")));
        QTRY_VERIFY_WITH_TIMEOUT(pageOffsets(scene).contains(100), kTimeout);
        // Waiting for the request alone is not enough, as the failure still has to come back. The
        // state is judged only once loading has ended.
        QTRY_VERIFY_WITH_TIMEOUT(!controller->allLoadingMore(), kTimeout);
        scene.settle();
        // The failed page must neither remove the rows already loaded nor add empty ones.
        QCOMPARE(controller->allTracks()->count(), 100);
        QVERIFY(shown(scene, QStringLiteral("all-tracks-loading-row")));
        QQuickItem *indicator = shown(scene, QStringLiteral("all-tracks-loading-indicator"));
        QVERIFY(indicator);
        // The indicator turns because its row is in view, although nothing is loading any more. In
        // the paging test, the same indicator stands still while its row is far below the
        // viewport.
        QVERIFY(QQmlProperty::read(indicator, "running").toBool());
    }

    // A long library name is cut short in the heading: the pill ends before
    // the header's buttons begin, however narrow the window.
    void longLibraryNamesStayClearOfTheButtons_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1400;
        QTest::newRow("narrow") << 600;
    }
    void longLibraryNamesStayClearOfTheButtons() {
        QFETCH(int, width);
        RouterScene scene;
        QVERIFY(prepare(scene));
        const QString longName = QStringLiteral("The Complete Recordings of Every Orchestra We Ever Heard Live");
        // Two libraries are offered and the one with the long name has the id "2", which is
        // selected before the page opens so that the heading starts with it.
        scene.server().route("GET", QStringLiteral("/api/v1/libraries"), [longName](const RecordedRequest &) {
            return HttpResponse::json(QJsonObject{
                {QStringLiteral("libraries"),
                 QJsonArray{QJsonObject{{"id", "1"}, {"name", "Demo Music"}, {"kind", "music"}, {"track_count", 500}},
                            QJsonObject{{"id", "2"}, {"name", longName}, {"kind", "music"}, {"track_count", 500}}}}});
        });
        scene.container().read(currentLibraryIdProvider)->select(QStringLiteral("2"));
        QVERIFY(open(scene, width, 900));
        QQuickItem *label = nullptr;
        // The label is assigned inside the condition, so each retry looks it up again, and after
        // the wait the pointer refers to the item that passed. The text is compared because the
        // heading can show something else until the list of libraries has arrived.
        QTRY_VERIFY_WITH_TIMEOUT(
            (label = shown(scene, QStringLiteral("library-switcher-label"))) &&
                QQmlProperty::read(label, "text").toString() == longName,
            kTimeout);
        scene.settle(300);
        QQuickItem *pill = shown(scene, QStringLiteral("library-switcher"));
        QQuickItem *play = shown(scene, QStringLiteral("all_tracks_play_sequential"));
        QVERIFY(pill && play);
        const QRectF pillRect = pill->mapRectToScene(QRectF(0, 0, pill->width(), pill->height()));
        const QRectF playRect = play->mapRectToScene(QRectF(0, 0, play->width(), play->height()));
        // Touching edges are allowed, an overlap is not. The message gives both positions, since
        // the window width of the data row decides how much room there is.
        QVERIFY2(pillRect.right() <= playRect.left(),
                 qPrintable(QStringLiteral("pill ends at %1, buttons begin at %2").arg(pillRect.right()).arg(playRect.left())));
        QVERIFY(pill->width() <= 280);
        // The property is true only when the text was really cut. Without this check, a name that
        // happened to fit would pass without testing the limit.
        QVERIFY(QQmlProperty::read(label, "truncated").toBool());
        const QRectF labelRect = label->mapRectToScene(QRectF(0, 0, label->width(), label->height()));
        // The text must also end inside its pill. A pill of the right width with a label running
        // out of it would satisfy the earlier checks.
        QVERIFY(labelRect.right() <= pillRect.right());
    }

    // The empty states of the window.
    void emptyStates_data() {
        // Both rows get the same empty answer from the server, so only the search in the route
        // decides which title is shown.
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("title");
        QTest::newRow("nothing on the server") << "" << "No tracks";
        QTest::newRow("nothing matches") << "qqqqqq" << "No matching tracks";
    }
    void emptyStates() {
        QFETCH(QString, search);
        QFETCH(QString, title);
        RouterScene scene;
        QVERIFY(prepare(scene));
        scene.server().route("GET", QStringLiteral("/api/v1/tracks"), [](const RecordedRequest &) {
            return HttpResponse::json(QJsonObject{{"tracks", QJsonArray()}, {"total", 0}});
        });
        // open() is not used, because it would wait for 100 rows that this server does not
        // deliver.
        QVERIFY(scene.show(1100, 900));
        scene.router().go(search.isEmpty() ? QStringLiteral("/tracks") : QStringLiteral("/tracks?q=") + search);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("all-tracks-empty-state")), kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(
            QQmlProperty::read(shown(scene, QStringLiteral("all-tracks-empty-title")), "text").toString(), title,
            kTimeout);
        // With nothing to play, both play buttons stay on screen but are turned off.
        QVERIFY(!QQmlProperty::read(shown(scene, QStringLiteral("all_tracks_play_sequential")), "enabled_").toBool());
        QVERIFY(!QQmlProperty::read(shown(scene, QStringLiteral("all_tracks_play_shuffle")), "enabled_").toBool());
        QVERIFY(!shown(scene, QStringLiteral("all-tracks-loading-row")));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/all_tracks_empty_") +
                                  (search.isEmpty() ? "none" : "search") + QStringLiteral(".png")));
    }

    // The three renderers show the same window; the grid-size menu only in
    // grid style.
    void renderers_data() {
        // Each renderer gives its rows a different name prefix, so finding the first track under
        // the expected prefix shows that the style really changed.
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("rowPrefix");
        QTest::newRow("detailed") << "detailed" << "track-card-";
        QTest::newRow("list") << "list" << "track-row-";
        QTest::newRow("grid") << "grid" << "track-tile-";
    }
    void renderers() {
        QFETCH(QString, style);
        QFETCH(QString, rowPrefix);
        RouterScene scene;
        QVERIFY(prepare(scene));
        TracksPageController *controller = open(scene);
        QVERIFY(controller);
        controller->setViewStyle(style);
        const QString first = controller->allTracks()->tracks().first().id;
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, rowPrefix + first), kTimeout);
        // Checks both directions: the menu has to be there in the grid and must be absent in the
        // other two styles.
        QCOMPARE(shown(scene, QStringLiteral("all-tracks-grid-size")) != nullptr, style == "grid");
        QVERIFY(shown(scene, QStringLiteral("track-initial-rail")));
        scene.settle();
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/all_tracks_") + style + QStringLiteral(".png")));
        QQuickItem *view = shown(scene, QStringLiteral("all-tracks-view"));
        // The rows keep 16 on the left and end 6 before the rail, which
        // lies 6 in from the list's right edge: no row is drawn under it.
        QQuickItem *rail = shown(scene, QStringLiteral("track-initial-rail"));
        // The starting values are the wrong way round on purpose, so that the first row found
        // replaces both. If no row is found they stay as they are, and the comparison with 16
        // fails.
        qreal left = view->width(), right = 0;
        for (const Track &track : controller->allTracks()->tracks().mid(0, 12))
            if (QQuickItem *row = shown(scene, rowPrefix + track.id)) {
                // The outermost edges over several rows are used because a grid tile covers only
                // part of the width: the left edge comes from the first column and the right edge
                // from the last one.
                left = std::min(left, boxIn(row, view).left());
                right = std::max(right, boxIn(row, view).right());
            }
        QCOMPARE(left, 16.0);
        QCOMPARE(boxIn(rail, view).right(), view->width() - 6);
        // With a view 1000 wide and a rail 24 wide, for example, the rail would span 970 to 994
        // and the rows would have to end at 964.
        QCOMPARE(right, boxIn(rail, view).left() - 6);
        // Paging has to work in each renderer, so reaching the end must ask for the page at 100
        // whichever kind of row is shown.
        scrollToEnd(view);
        QTRY_VERIFY_WITH_TIMEOUT(pageOffsets(scene).contains(100), kTimeout);
    }
};

MORAVINE_TEST_MAIN(AllTracksListTest)
#include "tst_all_tracks_list.moc"
