// The metadata matching page at /tracks/:trackId/scrape in the signed-in
// shell against the fake server, rendered offscreen: two panes from 980 px
// and one column below; a server track opened without its record (empty
// search, the saved-metadata line), a 404 server; choosing candidates and
// ticking fields; an apply to a server track (the fields the server
// reports, the returned track shown); and an apply to a file of this
// computer, which changes its local record and sends the server nothing
// but the search terms.

#include "core/diagnostics/diag_log.h"
#include "core/providers/provider_container.h"
#include "core/routing/app_router.h"
#include "features/local_music/application/local_music_controller.h"
#include "features/local_music/local_audio_fixtures.h"
#include "features/scrape/presentation/scrape_page_controller.h"
#include "library/application/track_route_extra.h"
#include "library/application/tracks_providers.h"
#include "l10n/app_localizations.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_local_music_routes.h"
#include "support/fake_scrape_routes.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QQmlProperty>
#include <QTemporaryDir>

using namespace moravine;
using namespace moravine::test;

namespace {

// Milliseconds, as an upper limit: the waiting macros poll and go on as soon as their condition
// holds, so a passing run does not spend this time.
constexpr int kWait = 20000;

// Gives the tests the page's own controller, read from the QML property, so they can check state
// that is not drawn. The result is null while the page is not there or the property holds another
// type, so callers verify it first.
ScrapePageController *controllerOf(RouterScene &scene) {
    QQuickItem *page = scene.find(QStringLiteral("scrape-page"));
    return page ? qobject_cast<ScrapePageController *>(QQmlProperty::read(page, "controller").value<QObject *>()) : nullptr;
}

// The confidences come in three forms: a fraction, a percentage and text. The first candidate's
// artist is the same as that of the tracks the tests open, which gives a row that agrees; the last
// one has no metadata at all.
QJsonArray threeCandidates() {
    return QJsonArray{
        QJsonObject{{"id", "c1"}, {"provider", "musicbase"}, {"confidence", 0.9},
                    {"metadata", QJsonObject{{"title", "New Title"}, {"artist", "Someone"}, {"year", 1999}}}},
        QJsonObject{{"id", "c2"}, {"provider", "tagsource"}, {"confidence", 72},
                    {"metadata", QJsonObject{{"title", "Second"}}}},
        QJsonObject{{"id", "c3"}, {"provider", "third"}, {"confidence", "0.4"}, {"metadata", QJsonObject{}}},
    };
}

// GETs of the whole track list (no page, no id list) the server has seen.
int wholeListAsks(RouterScene &scene) {
    // The count covers the requests recorded since the server started, so a test takes it before
    // and after a step and compares the two.
    int asks = 0;
    for (const RecordedRequest &request : scene.server().requests())
        if (request.method == "GET" && request.path == QLatin1String("/api/v1/tracks") &&
            !request.query.hasQueryItem(QStringLiteral("limit")) && !request.query.hasQueryItem(QStringLiteral("ids")))
            ++asks;
    return asks;
}

QString snackText(RouterScene &scene) {
    return QQmlProperty::read(scene.find(QStringLiteral("scrape-snack")), "text").toString();
}

}  // namespace

// Each test builds its own scene with its own server, so requests and answers do not mix between
// tests. The order inside a test matters: routes and candidates are set up first, then sign-in and
// the window, and the page is pushed last, because opening it already sends a search.
class ScrapePageTest : public QObject {
    Q_OBJECT

private slots:
    // The tests compare English texts, so the language is fixed here and does not depend on the
    // machine's settings.
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }

    void twoPanesFromNineEightyPixels() {
        RouterScene scene;
        auto scrape = registerScrapeRoutes(scene.server());
        // Set before the page is opened, since the first search goes out without a click.
        scrape->candidates = threeCandidates();
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        // Exactly 980 is the first width with two panes; 979 below is the last with one column.
        QVERIFY(scene.show(980, 900));
        // Opened without the track's record.
        scene.router().push(QStringLiteral("/tracks/7/scrape"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("scrape-wide")), kWait);
        // Rows are numbered from 0, so row 2 is the third candidate and its presence means the
        // list is complete.
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("scrape-candidate-2")), kWait);
        QVERIFY(shown(scene, QStringLiteral("scrape-track-unavailable")));
        QVERIFY(shown(scene, QStringLiteral("scrape-saved-metadata")));
        QCOMPARE(scrape->searches.size(), 1);
        QCOMPARE(scrape->searches.first().first, QStringLiteral("7"));
        // Without the record there are no terms to send, so the body is an empty object and the
        // server has to go by the id in the path.
        QCOMPARE(scrape->searches.first().second, QJsonObject());
        QCOMPARE(textOf(scene, QStringLiteral("scrape-candidate-count")), QStringLiteral("3 candidates"));
        // The first candidate opens in the detail pane without being clicked, and its 0.9 is shown
        // as a whole percentage.
        QCOMPARE(textOf(scene, QStringLiteral("scrape-detail-confidence")), QStringLiteral("90% confidence"));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/scrape_page_wide.png")));

        scene.resize(979, 900);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("scrape-narrow")), kWait);
        QVERIFY(!scene.findVisible(QStringLiteral("scrape-wide")));
        // The narrow layout shows the detail as well, so the chosen candidate is not lost when the
        // panes become one column.
        QTRY_VERIFY(shown(scene, QStringLiteral("scrape-detail")));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/scrape_page_narrow.png")));
        scene.resize(980, 900);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("scrape-wide")), kWait);
        // Changing the layout is no new search.
        QCOMPARE(scrape->searches.size(), 1);
    }

    void aServerWithoutTheServiceSaysSo() {
        RouterScene scene;
        auto scrape = registerScrapeRoutes(scene.server());
        scrape->searchStatus = 404;
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(700, 900));
        // Here the route carries the track's record, unlike in the test above, where the page had
        // just the id.
        scene.router().push(QStringLiteral("/tracks/7/scrape"), TrackRouteExtra::wrap(Track(QStringLiteral("7"), QStringLiteral("Song"))));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("scrape-error-message")), kWait);
        // A 404 gets a text of its own, saying that the server lacks the service, and not a
        // general failure message.
        QCOMPARE(textOf(scene, QStringLiteral("scrape-error-message")),
                 QStringLiteral("This server does not provide the metadata scraping endpoints yet."));
        // The failure of the first search is shown, not logged; a search
        // asked for again that fails is noted in the log.
        QVERIFY(!DiagLog::exportText().contains(QStringLiteral("fallback_after_error")));
        click(scene, shown(scene, QStringLiteral("scrape-retry")));
        // The second request is waited for first, so the log entry looked for next belongs to the
        // retry and not to the opening search.
        QTRY_COMPARE_WITH_TIMEOUT(scrape->searches.size(), 2, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(DiagLog::exportText().contains(QStringLiteral("fallback_after_error")), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("scrape-error-message")), kWait);
        // Retry asks again.
        scrape->searchStatus = 200;
        // The answer is switched after the second failure and before the click, so just the third
        // search succeeds.
        scrape->candidates = threeCandidates();
        click(scene, shown(scene, QStringLiteral("scrape-retry")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("scrape-detail")), kWait);
        // One search on opening, one failed retry and one that worked; a higher number would mean
        // the page repeats searches by itself.
        QCOMPARE(scrape->searches.size(), 3);
    }

    // A search detail is typed into a box of a button's height, and the
    // search asked for again sends what was typed.
    void anEditedDetailIsTypedIntoItsField() {
        RouterScene scene;
        auto scrape = registerScrapeRoutes(scene.server());
        scrape->candidates = threeCandidates();
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1200, 900));
        // The track has a title and an artist but no album, which is why the request at the end
        // has two members.
        Track track(QStringLiteral("7"), QStringLiteral("Old Title"));
        track.artist = QStringLiteral("Someone");
        scene.router().push(QStringLiteral("/tracks/7/scrape"), TrackRouteExtra::wrap(track));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("scrape-detail")), kWait);
        QQuickItem *artist = shown(scene, QStringLiteral("scrape-search-artist"));
        QVERIFY(artist);
        QVERIFY2(artist->height() >= 36, qPrintable(QString::number(artist->height())));
        clickWhenStill(scene, artist);
        // Key events go to the item with focus, so typing before the field has it would lose the
        // first letters.
        QTRY_VERIFY(artist->hasActiveFocus());
        // Selecting everything first makes the typed text replace "Someone" instead of being added
        // to it.
        QTest::keyClick(&scene.window(), Qt::Key_A, Qt::ControlModifier);
        for (const char c : QByteArray("Other")) QTest::keyClick(&scene.window(), c);
        click(scene, shown(scene, QStringLiteral("scrape-search-again")));
        QTRY_COMPARE_WITH_TIMEOUT(scrape->searches.size(), 2, kWait);
        // The untouched title is sent along with the edited artist: a new search takes all the
        // boxes, not just the changed one.
        QCOMPARE(scrape->searches.last().second, (QJsonObject{{"title", "Old Title"}, {"artist", "Other"}}));
    }

    void chooseTickAndApplyToAServerTrack() {
        RouterScene scene;
        auto scrape = registerScrapeRoutes(scene.server());
        scrape->candidates = threeCandidates();
        // The server will report two applied fields, one of which the app does not know. The
        // notice further down depends on this.
        scrape->appliedFields = QJsonArray{"title", "mood"};
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1200, 900));
        Track track(QStringLiteral("7"), QStringLiteral("Old Title"));
        track.artist = QStringLiteral("Someone");
        scene.router().push(QStringLiteral("/tracks/7/scrape"), TrackRouteExtra::wrap(track));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("scrape-detail")), kWait);
        ScrapePageController *page = controllerOf(scene);
        QVERIFY(page);
        QCOMPARE(page->titleText(), QStringLiteral("Old Title"));
        // The first candidate: title and year changed and ticked, the artist agrees.
        QCOMPARE(page->selectedFields(), (QList<ScrapeField>{ScrapeField::title, ScrapeField::year}));
        QVERIFY(shown(scene, QStringLiteral("scrape-row-artist")));
        // The button offers "Select all" as long as one row is unticked, here the artist, which
        // agrees with the track.
        QCOMPARE(textOf(scene, QStringLiteral("scrape-toggle-all")), QStringLiteral("Select all"));

        // Another candidate gets a fresh panel; a new search returns to the first.
        // The rows are clicked once the window has laid them out: until then
        // all three stand at the list's top, where the last one takes the click.
        clickWhenStill(scene, shown(scene, QStringLiteral("scrape-candidate-1")));
        QTRY_COMPARE(textOf(scene, QStringLiteral("scrape-detail-title")), QStringLiteral("Second"));
        // The second candidate has a title and nothing else, so ticks from the first candidate
        // must not remain.
        QCOMPARE(page->selectedFields(), QList<ScrapeField>{ScrapeField::title});
        // The added space changes the text in the box but not the terms: the request recorded
        // below still carries "Old Title".
        page->setTitleText(QStringLiteral("Old Title "));
        page->searchWithEditedDetails();
        QTRY_COMPARE_WITH_TIMEOUT(scrape->searches.size(), 2, kWait);
        QCOMPARE(scrape->searches.last().second, (QJsonObject{{"title", "Old Title"}, {"artist", "Someone"}}));
        // The second candidate was open before the search, so the first one's title here shows
        // that the choice was reset.
        QTRY_COMPARE_WITH_TIMEOUT(textOf(scene, QStringLiteral("scrape-detail-title")), QStringLiteral("New Title"), kWait);

        // Unticking everything disables the apply button; "Select all" ticks again.
        for (const QString &field : {QStringLiteral("title"), QStringLiteral("year")}) {
            QQuickItem *tick = shown(scene, QStringLiteral("scrape-field-") + field);
            QVERIFY(tick && tick->property("checked").toBool());
            clickWhenStill(scene, tick);
            // The controller is checked before the tick mark, so a failure tells whether the click
            // was lost or the view did not follow.
            QTRY_VERIFY(!page->selectedFields().contains(field == QLatin1String("title") ? ScrapeField::title : ScrapeField::year));
            // The item is looked up again by name instead of through the pointer above, so the
            // check also holds if the row was built anew.
            QTRY_VERIFY(!shown(scene, QStringLiteral("scrape-field-") + field)->property("checked").toBool());
        }
        QTRY_VERIFY(!shown(scene, QStringLiteral("scrape-apply"))->isEnabled());
        click(scene, shown(scene, QStringLiteral("scrape-toggle-all")));
        // "Select all" takes in the agreeing artist too, so the count is 3 and not the 2 ticked at
        // the start.
        QTRY_COMPARE(page->selectedFields().size(), 3);
        QCOMPARE(textOf(scene, QStringLiteral("scrape-toggle-all")), QStringLiteral("Clear selection"));
        QTRY_VERIFY(shown(scene, QStringLiteral("scrape-field-artist"))->property("checked").toBool());
        // The artist is unticked by hand so that the selection to be applied is title and year
        // again.
        clickWhenStill(scene, shown(scene, QStringLiteral("scrape-field-artist")));
        QTRY_COMPARE(page->selectedFields(), (QList<ScrapeField>{ScrapeField::title, ScrapeField::year}));
        // The window changing width, across the two-pane limit and back,
        // keeps what the user ticked.
        scene.resize(979, 900);
        // The pause lets the one-column layout really take effect before the window grows back;
        // otherwise the two sizes could pass without any change of layout.
        scene.settle(300);
        scene.resize(1200, 900);
        scene.settle(300);
        QCOMPARE(page->selectedFields(), (QList<ScrapeField>{ScrapeField::title, ScrapeField::year}));

        // Taken before the apply, so that requests made on the way here do not count against it.
        const int wholeListAsksBefore = wholeListAsks(scene);
        click(scene, shown(scene, QStringLiteral("scrape-apply")));
        // Two fields were sent, but the server named "title" and "mood". The unknown one is
        // dropped, so the notice counts 1 and follows the reply, not the request.
        QTRY_COMPARE_WITH_TIMEOUT(snackText(scene), QStringLiteral("Applied 1 fields from musicbase."), kWait);
        QCOMPARE(scrape->applies.size(), 1);
        // The artist is missing from the fields although the candidate has one, because it was
        // unticked.
        QCOMPARE(scrape->applies.first().second,
                 (QJsonObject{{"candidate_id", "c1"}, {"provider", "musicbase"}, {"fields", QJsonArray{"title", "year"}}}));
        // The returned track is shown and fills the fields; the list stays.
        QTRY_COMPARE(textOf(scene, QStringLiteral("scrape-track-title")), QStringLiteral("Applied Title"));
        // The box takes the title of the returned track, so a following search would start from
        // the new tags.
        QCOMPARE(page->titleText(), QStringLiteral("Applied Title"));
        QVERIFY(shown(scene, QStringLiteral("scrape-applied-notice")));
        QVERIFY(shown(scene, QStringLiteral("scrape-candidate-2")));
        // Filling the boxes from the returned track must not start a search of its own.
        QCOMPARE(scrape->searches.size(), 2);
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/scrape_page_applied.png")));
        // Nothing on screen follows the whole track list, so the apply does
        // not download it (this server has none: no failure either).
        QCOMPARE(wholeListAsks(scene), wholeListAsksBefore);

        // A refused apply says why and leaves the page as it was; while it
        // runs the button shows its progress ring.
        QVERIFY(scene.server().removeRoute("POST", QStringLiteral("/api/v1/tracks/:id/scrape/apply")));
        // Holds the server's side of the open request, so the test decides when the answer is sent
        // and can look at the page in between.
        std::optional<HttpResponder> pending;
        scene.server().routeDeferred("POST", QStringLiteral("/api/v1/tracks/:id/scrape/apply"),
                                     [&pending](const RecordedRequest &, HttpResponder responder) { pending = responder; });
        // The button has to be free again after the first apply, or the click would do nothing.
        QTRY_VERIFY(shown(scene, QStringLiteral("scrape-apply"))->isEnabled());
        click(scene, shown(scene, QStringLiteral("scrape-apply")));
        QTRY_VERIFY_WITH_TIMEOUT(pending.has_value(), kWait);
        QVERIFY(page->applying());
        // Read from the button itself, while the line above reads the controller: the two have to
        // agree during the request.
        QVERIFY(QQmlProperty::read(shown(scene, QStringLiteral("scrape-apply")), "busy").toBool());
        QCOMPARE(textOf(scene, QStringLiteral("scrape-apply")), QStringLiteral("Applying..."));
        pending->reply(HttpResponse::error(403, QStringLiteral("refused")));
        QTRY_VERIFY_WITH_TIMEOUT(snackText(scene).startsWith(QStringLiteral("Could not apply metadata: ")), kWait);
        // The title still comes from the earlier successful apply, so the refusal changed nothing.
        QCOMPARE(page->titleText(), QStringLiteral("Applied Title"));
    }

    // With a page following the whole track list (as the albums page does),
    // the apply's notice waits until that list has been loaded again, so
    // what the page shows has the new tags.
    void applyWaitsForTheWholeListAPageFollows() {
        RouterScene scene;
        auto scrape = registerScrapeRoutes(scene.server());
        scrape->candidates = threeCandidates();
        auto library = registerDemoLibraryRoutes(scene.server(), 40);
        // Off at first, so the list can load normally before the apply; turned on later to hold
        // back just the reload.
        bool holdWholeList = false;
        std::optional<HttpResponder> pendingList;
        std::optional<RecordedRequest> pendingRequest;
        QVERIFY(scene.server().removeRoute("GET", QStringLiteral("/api/v1/tracks")));
        scene.server().routeDeferred("GET", QStringLiteral("/api/v1/tracks"),
                                     [&](const RecordedRequest &request, HttpResponder responder) {
                                         // The same test for a whole-list request as in
                                         // wholeListAsks, so what is held here is also what is
                                         // counted there.
                                         const bool whole = !request.query.hasQueryItem(QStringLiteral("limit")) &&
                                                            !request.query.hasQueryItem(QStringLiteral("ids"));
                                         if (holdWholeList && whole) {
                                             // The responder and the request are both kept,
                                             // because the late answer is worked out from the
                                             // request's own query.
                                             pendingList = responder;
                                             pendingRequest = request;
                                             return;
                                         }
                                         // Requests for a page or for certain ids are answered at
                                         // once, even during the hold, so the test delays nothing
                                         // but the whole list.
                                         responder.reply(library->answerTracks(request));
                                     });
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1200, 900));
        // The listener itself does nothing. It is there so that tracksProvider has a follower, as
        // it would with such a page open, which makes the apply reload the list.
        ProviderSubscription following = scene.container().listen<TracksAsyncValue<TrackList>>(
            tracksProvider, [](const std::shared_ptr<TracksAsyncValue<TrackList>> &) {}, true);
        // The first load has to be finished before requests are counted, or it could be mistaken
        // for the reload.
        QTRY_VERIFY_WITH_TIMEOUT(scene.container().read(tracksProvider)->value().has_value(), kWait);
        const int asksBefore = wholeListAsks(scene);
        // Shows that the follower really caused a download; without one, the comparison below
        // would say little.
        QVERIFY(asksBefore >= 1);

        scene.router().push(QStringLiteral("/tracks/trk-000001/scrape"),
                            TrackRouteExtra::wrap(Track(QStringLiteral("trk-000001"), QStringLiteral("Old Title"))));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("scrape-detail")), kWait);
        ScrapePageController *page = controllerOf(scene);
        QVERIFY(page);
        // Switched on before the click, because the reload may follow the apply's reply at once.
        holdWholeList = true;
        QTRY_VERIFY(shown(scene, QStringLiteral("scrape-apply"))->isEnabled());
        click(scene, shown(scene, QStringLiteral("scrape-apply")));
        QTRY_VERIFY_WITH_TIMEOUT(pendingList.has_value(), kWait);
        // The apply request has already reached the server, so what still keeps the page busy is
        // the list.
        QCOMPARE(scrape->applies.size(), 1);
        QCOMPARE(wholeListAsks(scene), asksBefore + 1);
        // The checks below are for something that must not happen, so the page is given time to do
        // it wrongly first.
        scene.settle(300);
        QVERIFY(page->applying());
        QVERIFY(!snackText(scene).startsWith(QStringLiteral("Applied ")));

        // Releases the reload with the answer it would have had at once; the notice may appear
        // from here on.
        pendingList->reply(library->answerTracks(*pendingRequest));
        QTRY_VERIFY_WITH_TIMEOUT(snackText(scene).startsWith(QStringLiteral("Applied ")), kWait);
        QVERIFY(!page->applying());
        // Exactly one reload for the apply: the count has not grown again after the notice.
        QCOMPARE(wholeListAsks(scene), asksBefore + 1);
    }

    void applyToALocalFileStaysOnThisComputer() {
        QTemporaryDir music;
        // The folder's name serves as a marker: if it turns up in a request, part of the file's
        // path has left the computer.
        const QString folder = music.filePath(QStringLiteral("Private"));
        // The file name matters, since the title "Private Tone" searched for below comes from it.
        const QString path = writeFixture(folder, QStringLiteral("Private Tone.wav"), wavFile(176400 * 2));
        RouterScene scene;
        auto scrape = registerScrapeRoutes(scene.server());
        auto local = registerLocalMusicRoutes(scene.server());
        // Candidates exist for the title "Better" alone, so the detail pane cannot appear before
        // the search is edited to that word.
        local->candidatesByTitle[QStringLiteral("Better")] = QJsonArray{
            QJsonObject{{"id", "m1"}, {"provider", "musicbase"}, {"confidence", 0.95},
                        {"metadata", QJsonObject{{"title", "Better Tone"}, {"artist", "Maker"}, {"genre", "Ambient"}}}}};
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        auto controller = scene.container().read(localMusicControllerProvider);
        // Takes away the lower limit on length, so the fixture is not left out of the scan for
        // being short.
        controller->setMinDurationSeconds(0);
        awaitTask(controller->addDirectory(folder));
        // Adding the folder and scanning it are waited for separately, because the track exists
        // only once the scan is over.
        QTRY_VERIFY_WITH_TIMEOUT(!controller->state().isScanning, kWait);
        QCOMPARE(controller->state().tracks.size(), 1);
        const Track track = controller->state().tracks.first();
        const QString id = track.id;
        // The prefix marks a track of this computer, and the last loop looks for it in what was
        // sent.
        QVERIFY(id.startsWith(QStringLiteral("local:")));

        QVERIFY(scene.show(1100, 900));
        // The id is encoded because it may contain characters such as a slash, which would
        // otherwise end the route's track segment too early.
        scene.router().push(QStringLiteral("/tracks/") + AppRouter::encodeComponent(id) + QStringLiteral("/scrape"),
                            TrackRouteExtra::wrap(track));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("scrape-local-note")), kWait);
        ScrapePageController *page = controllerOf(scene);
        QVERIFY(page);
        // Searched by the file's own terms.
        QTRY_COMPARE_WITH_TIMEOUT(local->scrapeQueries.size(), 1, kWait);
        QCOMPARE(local->scrapeQueries.first(), (QJsonObject{{"title", "Private Tone"}}));
        // Cleared fields search with the track's terms, while the summary
        // says the saved metadata is used.
        page->setTitleText(QString());
        page->searchWithEditedDetails();
        QTRY_VERIFY(shown(scene, QStringLiteral("scrape-saved-metadata")));
        // An empty title box does not send an empty search: the terms fall back to those of the
        // track.
        QCOMPARE(local->scrapeQueries.last(), (QJsonObject{{"title", "Private Tone"}}));
        page->setTitleText(QStringLiteral("Better"));
        page->searchWithEditedDetails();
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("scrape-detail")), kWait);
        // The file has no artist or genre and its title differs, so the three fields count as
        // changed and start ticked.
        QCOMPARE(page->selectedFields(), (QList<ScrapeField>{ScrapeField::title, ScrapeField::artist, ScrapeField::genre}));

        click(scene, shown(scene, QStringLiteral("scrape-apply")));
        QTRY_COMPARE_WITH_TIMEOUT(snackText(scene), QStringLiteral("Applied to the local song (musicbase, 3 fields)"), kWait);
        // The local record changed; the server was asked nothing but terms.
        QTRY_VERIFY(controller->state().scrapedMetadataByPath.contains(path));
        // The new tags are stored under the file's path, beside the scan's own data.
        QCOMPARE(controller->state().scrapedMetadataByPath.value(path).value("title").toString(), QStringLiteral("Better Tone"));
        // The scanned track, looked up by the same id as before, already shows the stored tags, so
        // the change reaches the rest of the app without a new id.
        QCOMPARE(controller->scannedTrack(id)->title, QStringLiteral("Better Tone"));
        QCOMPARE(controller->scannedTrack(id)->genres, QStringList{QStringLiteral("Ambient")});
        // Neither the search nor the apply for server tracks may be used here, as both put the
        // track's id in the path.
        QVERIFY(scrape->applies.isEmpty() && scrape->searches.isEmpty());
        QCOMPARE(textOf(scene, QStringLiteral("scrape-track-title")), QStringLiteral("Better Tone"));
        for (const RecordedRequest &request : scene.server().requests()) {
            // The body is checked for "Private/" with its slash, since "Private Tone" is a proper
            // search term and may be sent. The target gets the stricter check, because no term
            // belongs there.
            QVERIFY2(!request.target.contains("local") && !request.target.contains("Private") &&
                         !request.body.contains("Private/") && !request.body.contains("local:"),
                     request.target.constData());
        }
    }
};

MORAVINE_TEST_MAIN(ScrapePageTest)
#include "tst_scrape_page.moc"
