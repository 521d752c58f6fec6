// The lyric matches of the library page's search against the fake server:
// nothing is sent below three code points, only the reply for the text
// still in the field is kept whatever order replies arrive in, a failed
// search empties the results, the selected library is sent, and the panel
// above the all-tracks list draws the server's marks as plain-text pieces
// (a title with markup stays literal) in its strip and its list.
// Screenshots are kept as test artifacts.

#include "core/providers/provider_container.h"
#include "library/application/current_library_controller.h"
#include "features/tracks/presentation/lyric_search_controller.h"
#include "features/tracks/presentation/lyric_snippet_text.h"
#include "features/tracks/presentation/tracks_page_controller.h"
#include "l10n/app_localizations.h"
#include "support/fake_library_fixture.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QQmlProperty>

using namespace moravine;
using namespace moravine::test;

namespace {

// Counts every lyric search the fake server has recorded since the scene was made, so tests
// compare it with a known total or with a count taken earlier. The cast to int lets QCOMPARE set
// it against plain int literals.
int searchRequests(RouterScene &scene) {
    return int(scene.server().requestsTo(QStringLiteral("/api/v1/lyrics/search")).size());
}

// Keeps the order of the results, so comparing the list checks number and order as well as the
// ids.
QStringList resultIds(const LyricSearchController &search) {
    QStringList ids;
    for (const QVariant &value : search.results()) ids << value.toMap().value("trackId").toString();
    return ids;
}

}  // namespace

// The first tests drive a LyricSearchController of their own without showing a window:
// setSearchText() and then refresh(), which starts the search without the typing pause. The later
// ones open the page and go through its field and panel.
class LyricSearchTest : public QObject {
    Q_OBJECT

    std::shared_ptr<FixtureLibrary> _library;

    // Has to run before anything is searched or shown, as it sets up the routes and signs in. The
    // result is that of the sign-in, so callers wrap it in QVERIFY.
    bool prepare(RouterScene &scene) {
        _library = registerFixtureLibraryRoutes(
            scene.server(), {fixtureTrack("l1", "<b>Bold</b> title", QStringLiteral("Blue"), QStringLiteral("Kind")),
                             fixtureTrack("l2", "Second", std::nullopt, std::nullopt),
                             fixtureTrack("l3", "三个字", QStringLiteral("Red"), std::nullopt)});
        // The counts in the tests rest on these lyrics: "hello" is in l1 and l2, "hello world" and
        // "hello w" only in l2, and l3 has none of them. No title contains "hello", which the last
        // test needs.
        _library->lyrics.insert("l1", "[00:12.34]Hello there\n[01:05]World of hello");
        _library->lyrics.insert("l2", "[ti: Second]\nhello world again");
        _library->lyrics.insert("l3", "唱着三个字 😀ab song");
        return scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo"));
    }

private slots:
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }
    void cleanup() { _library.reset(); }

    void shortTextsSendNothing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("sent");
        QTest::newRow("two letters") << "ab" << false;
        // Seven characters, but only two are left once the blanks around them are trimmed.
        QTest::newRow("two letters in blanks") << "   ab  " << false;
        // The limit counts code points, not QString's UTF-16 units: the emoji takes two units, so
        // this text has size 3 but only two code points and must not be sent. With one more
        // letter, as in the last row, it is three code points and goes out.
        QTest::newRow("an emoji and a letter") << "😀a" << false;
        QTest::newRow("three letters") << "abc" << true;
        QTest::newRow("three Chinese characters") << "三个字" << true;
        QTest::newRow("an emoji and two letters") << "😀ab" << true;
    }
    void shortTextsSendNothing() {
        QFETCH(QString, text);
        QFETCH(bool, sent);
        RouterScene scene;
        QVERIFY(prepare(scene));
        LyricSearchController search;
        search.setSearchText(text);
        search.refresh();
        if (sent) {
            QTRY_COMPARE_WITH_TIMEOUT(searchRequests(scene), 1, 20000);
            // The text goes to the server without the blanks around it.
            QCOMPARE(scene.server().requestsTo(QStringLiteral("/api/v1/lyrics/search")).first().queryValue("query"),
                     text.trimmed());
            // Lets the running search end before the controller and the scene go out of scope.
            QTRY_VERIFY_WITH_TIMEOUT(!search.inFlight(), 20000);
        } else {
            // Checked right after refresh(), with no waiting: a text that is too short must not
            // even start a search.
            QVERIFY(!search.inFlight());
            QCOMPARE(search.count(), 0);
            // A count of zero means little at once, so a late request gets time to arrive first.
            scene.settle(300);
            QCOMPARE(searchRequests(scene), 0);
        }
    }

    void shorteningClearsAtOnce() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        LyricSearchController search;
        search.setSearchText(QStringLiteral("hello"));
        search.refresh();
        QTRY_COMPARE_WITH_TIMEOUT(search.count(), 2, 20000);
        search.setExpanded(true);
        search.setSearchText(QStringLiteral("he"));
        // Setting the text is enough to fold the list; this is checked before refresh() runs.
        QVERIFY(!search.expanded());
        search.refresh();
        // Plain comparisons without a wait: the two old matches must be gone when refresh()
        // returns, not after some reply. The single request counted below is the one for "hello".
        QCOMPARE(search.count(), 0);
        QVERIFY(!search.inFlight());
        QCOMPARE(searchRequests(scene), 1);
    }

    void onlyTheCurrentTextsReplyIsKept_data() {
        QTest::addColumn<int>("firstDelay");
        QTest::addColumn<int>("secondDelay");
        // The reply for "hello" is held back until well after the one for "hello world", and must
        // not replace it. In the other row it can land while the newer search is still waiting,
        // and must not stay as the result.
        QTest::newRow("the older reply comes last") << 1500 << 0;
        QTest::newRow("the older reply comes first") << 0 << 800;
    }
    void onlyTheCurrentTextsReplyIsKept() {
        QFETCH(int, firstDelay);
        QFETCH(int, secondDelay);
        RouterScene scene;
        QVERIFY(prepare(scene));
        _library->lyricDelays.insert(QStringLiteral("hello"), firstDelay);
        _library->lyricDelays.insert(QStringLiteral("hello world"), secondDelay);
        LyricSearchController search;
        search.setSearchText(QStringLiteral("hello"));
        search.refresh();
        QVERIFY(search.inFlight());
        // The first request has to be at the server before the text changes, or there would be no
        // older reply to compete with the newer one.
        QTRY_COMPARE_WITH_TIMEOUT(searchRequests(scene), 1, 20000);
        // The blank at the end is trimmed before sending, so the request still asks for "hello
        // world", the text the second delay is set for.
        search.setSearchText(QStringLiteral("hello world "));
        search.refresh();
        QTRY_COMPARE_WITH_TIMEOUT(resultIds(search), QStringList{QStringLiteral("l2")}, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!search.inFlight(), 20000);
        // Longer than the longest delay in the table, 1500, so an older reply that was still on
        // its way has had its chance to overwrite the results before they are compared again.
        scene.settle(2000);
        QCOMPARE(resultIds(search), QStringList{QStringLiteral("l2")});
    }

    void aFailedSearchEmptiesTheResults() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        LyricSearchController search;
        search.setSearchText(QStringLiteral("hello"));
        search.refresh();
        QTRY_COMPARE_WITH_TIMEOUT(search.count(), 2, 20000);
        // The failure is set only after a good search, so that there are two matches to lose. The
        // same text is searched again: refresh() sends a request even when the text has not
        // changed.
        _library->lyricFailures.insert(QStringLiteral("hello"));
        search.refresh();
        // Waiting for the second request first ties the empty results to the failed search.
        QTRY_COMPARE_WITH_TIMEOUT(searchRequests(scene), 2, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(search.count(), 0, 20000);
        QVERIFY(!search.inFlight());
    }

    void theSelectedLibraryIsSent() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        // Selected before the search starts, and with blanks on purpose: the request must carry
        // the bare "2".
        scene.container().read(currentLibraryIdProvider)->select(QStringLiteral(" 2 "));
        LyricSearchController search;
        search.setSearchText(QStringLiteral("hello"));
        search.refresh();
        QTRY_COMPARE_WITH_TIMEOUT(searchRequests(scene), 1, 20000);
        QCOMPARE(scene.server().requestsTo(QStringLiteral("/api/v1/lyrics/search")).first().queryValue("library_id"),
                 QStringLiteral("2"));
    }

    void thePanelShowsMarkedPiecesAsPlainText() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        QVERIFY(scene.show(1000, 800));
        // The q in the route fills the search by itself, so nothing is typed here, and opening the
        // page must cost exactly one lyric request.
        scene.router().go(QStringLiteral("/tracks?q=hello"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("lyric-card-h-l1")), 20000);
        QCOMPARE(searchRequests(scene), 1);
        QQuickItem *card = shown(scene, QStringLiteral("lyric-card-h-l1"));
        // Title, snippet and subtitle have the same names in every card, so they are looked up
        // inside one card and not in the whole window.
        QQuickItem *title = findShown(card, QStringLiteral("lyric-card-title"));
        QCOMPARE(QQmlProperty::read(title, "text").toString(), QStringLiteral("<b>Bold</b> title"));
        // The text alone would prove little: a QML Text left at its automatic format keeps the
        // same string but draws the tags as bold type.
        QCOMPARE(QQmlProperty::read(title, "textFormat").toInt(), int(Qt::PlainText));
        auto *snippet = qobject_cast<LyricSnippetText *>(findShown(card, QStringLiteral("lyric-card-snippet")));
        QVERIFY(snippet);
        // The time tags are gone and the two matching lines are joined by a slash. The marked
        // pieces keep the case of the lyrics, so "Hello" and "hello" both answer the lower-case
        // search.
        QCOMPARE(snippet->text(), QStringLiteral("Hello there / World of hello"));
        QCOMPARE(snippet->highlightedTexts(), (QStringList{"Hello", "hello"}));
        // l2 was registered without either of its optional values, so its card falls back to this
        // text.
        QCOMPARE(QQmlProperty::read(findShown(shown(scene, QStringLiteral("lyric-card-h-l2")), QStringLiteral("lyric-card-subtitle")),
                                    "text").toString(),
                 QStringLiteral("Unknown artist"));
        scene.settle(700);
        // The matches come first, 10 px above the list's heading row.
        QQuickItem *panel = shown(scene, QStringLiteral("lyric-search-panel"));
        QQuickItem *play = shown(scene, QStringLiteral("all_tracks_play_sequential"));
        QVERIFY(panel && play);
        // Compares the lower edge of the panel with the top of the play button in scene
        // coordinates: a panel ending at 300 needs the button at 310 or below.
        QVERIFY(play->mapToScene(QPointF(0, 0)).y() >= panel->mapToScene(QPointF(0, panel->height())).y() + 10);
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/lyric_search_strip.png")));
        const int requestsBeforeToggle = searchRequests(scene);

        // The toggle shows the list without a new request; typing returns to the strip.
        QQuickItem *toggle = shown(scene, QStringLiteral("lyric-search-toggle"));
        QVERIFY(toggle);
        QTest::mouseClick(&scene.window(), Qt::LeftButton, Qt::NoModifier,
                          toggle->mapToScene(QPointF(toggle->width() / 2, toggle->height() / 2)).toPoint());
        // The cards of the strip are named lyric-card-h- and those of the list lyric-card-v-, so
        // the name tells which of the two layouts is showing.
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("lyric-card-v-l2")), 10000);
        QCOMPARE(QQmlProperty::read(shown(scene, QStringLiteral("lyric-search-toggle-label")), "text").toString(),
                 QStringLiteral("Collapse"));
        scene.settle();
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/lyric_search_list.png")));
        QCOMPARE(searchRequests(scene), requestsBeforeToggle);

        auto *page = qobject_cast<TracksPageController *>(
            QQmlProperty::read(shown(scene, QStringLiteral("tracks-page")), "controller").value<QObject *>());
        QVERIFY(page);
        // Only l2 has "hello w" in its lyrics, so l1 has to leave the strip.
        page->setSearchText(QStringLiteral("hello w"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("lyric-search-strip")), 10000);
        // The strip is back before the new search has gone out, so the last recorded request may
        // still be the one for "hello"; this waits for the newer one. The list is not empty, as
        // the page has already searched once.
        QTRY_VERIFY_WITH_TIMEOUT(scene.server().requestsTo(QStringLiteral("/api/v1/lyrics/search")).last().queryValue("query") ==
                                     QStringLiteral("hello w"),
                                 20000);
        // The cards of the earlier text stay until the new reply lands; l2 is in
        // both, so wait for l1 to go before checking l2.
        QTRY_VERIFY_WITH_TIMEOUT(!shown(scene, QStringLiteral("lyric-card-h-l1")), 20000);
        QVERIFY(shown(scene, QStringLiteral("lyric-card-h-l2")));
    }

    // Moving the caret in the search field counts as a change of the field:
    // the expanded list of matches folds back to the strip and the search
    // runs again after the pause; the track list, whose query is the same,
    // is not asked again.
    void movingTheCaretFoldsTheMatches_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("left") << int(Qt::Key_Left);
        QTest::newRow("home") << int(Qt::Key_Home);
    }
    void movingTheCaretFoldsTheMatches() {
        QFETCH(int, key);
        RouterScene scene;
        QVERIFY(prepare(scene));
        QVERIFY(scene.show(1000, 800));
        scene.router().go(QStringLiteral("/tracks?q=hello"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("lyric-card-h-l1")), 20000);
        scene.settle(500);
        QQuickItem *field = shown(scene, QStringLiteral("library-search-field"));
        QVERIFY(field);
        clickWhenStill(scene, field);
        QTRY_VERIFY(field->hasActiveFocus());
        // Puts the caret behind the last letter, at 5 in "hello", so that Left (to 4) and Home (to
        // 0) both really move it; from 0 neither would.
        QTest::keyClick(&scene.window(), Qt::Key_End);
        // The click and the End key can move the caret and so start a search themselves. It has to
        // be over before the requests are counted, or it would be taken for the one the tested key
        // causes.
        scene.settle(800);
        const int requests = searchRequests(scene);
        const auto trackRequests = [&] {
            return int(scene.server().requestsTo(QStringLiteral("/api/v1/tracks")).size());
        };
        const int tracksAsked = trackRequests();

        clickWhenStill(scene, shown(scene, QStringLiteral("lyric-search-toggle")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("lyric-card-v-l2")), 10000);
        // Clicking the toggle must leave the focus in the field; otherwise the key below would
        // never reach the caret.
        QVERIFY(field->hasActiveFocus());
        QTest::keyClick(&scene.window(), Qt::Key(key));
        QTRY_VERIFY(shown(scene, QStringLiteral("lyric-search-strip")));
        QVERIFY(!shown(scene, QStringLiteral("lyric-card-v-l2")));
        QCOMPARE(QQmlProperty::read(shown(scene, QStringLiteral("lyric-search-toggle-label")), "text").toString(),
                 QStringLiteral("Show all"));
        // One more than before the key, and with the same text as before: the move alone is the
        // reason for this search.
        QTRY_COMPARE_WITH_TIMEOUT(searchRequests(scene), requests + 1, 10000);
        QCOMPARE(scene.server().requestsTo(QStringLiteral("/api/v1/lyrics/search")).last().queryValue("query"),
                 QStringLiteral("hello"));
        // Gives a track request that should not come the time to show up before the counts are
        // compared.
        scene.settle(400);
        QCOMPARE(trackRequests(), tracksAsked);
        QVERIFY(shown(scene, QStringLiteral("lyric-search-strip")));
        QCOMPARE(QQmlProperty::read(field, "text").toString(), QStringLiteral("hello"));
    }

    // A search whose text no title or artist holds, but some lyrics do: the
    // empty list says the matches are in the lyrics above; a text found
    // nowhere gets the plain no-match texts.
    void anEmptyListThatMatchedOnlyLyricsSaysSo() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        // The track list searches titles as the server does.
        auto library = _library;
        // prepare() has already registered this route, so it is taken away first and the check
        // confirms that it was there. All this comes before the window is shown, so the page gets
        // its answers only from the new route.
        QVERIFY(scene.server().removeRoute("GET", QStringLiteral("/api/v1/tracks")));
        // The handler holds its own share of the library and reads the tracks anew for each
        // request.
        scene.server().route("GET", QStringLiteral("/api/v1/tracks"), [library](const RecordedRequest &request) {
            const QString query = request.queryValue(QStringLiteral("query")).trimmed();
            QJsonArray tracks;
            // An empty query returns all three tracks, which is what the page shows at first.
            // "hello" is in no title, so the answer is an empty list with a total of 0, while the
            // lyric search still finds l1 and l2.
            for (const QJsonObject &track : library->tracks)
                if (query.isEmpty() || track.value(QStringLiteral("title")).toString().contains(query, Qt::CaseInsensitive))
                    tracks.append(track);
            return HttpResponse::json(QJsonObject{{QStringLiteral("tracks"), tracks},
                                                  {QStringLiteral("total"), int(tracks.size())}});
        });
        QVERIFY(scene.show(1000, 800));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("all-tracks-list")), 20000);
        click(scene, shown(scene, QStringLiteral("library-search-field")));
        typeInOneBurst(scene, QStringLiteral("hello"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("lyric-card-h-l1")), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(textOf(scene, QStringLiteral("all-tracks-empty-title")), QStringLiteral("Found in lyrics"),
                                  20000);
        // No wait is needed here: the message belongs to the same empty state as the title that
        // has just appeared.
        QCOMPARE(textOf(scene, QStringLiteral("all-tracks-empty-message")),
                 QStringLiteral("No title or artist matches directly. Tap a lyric match above to play it"));
        scene.settle(300);
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/lyric_search_only_lyrics.png")));

        // Selects the old text so that typing replaces it; otherwise the field would hold "hello"
        // and "qqqq" together.
        QTest::keyClick(&scene.window(), Qt::Key_A, Qt::ControlModifier);
        typeInOneBurst(scene, QStringLiteral("qqqq"));
        // The old cards stay until the new reply is in. Once they are gone there is no lyric match
        // left to point to, and the title has to change to the plain one.
        QTRY_VERIFY_WITH_TIMEOUT(!shown(scene, QStringLiteral("lyric-card-h-l1")), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(textOf(scene, QStringLiteral("all-tracks-empty-title")),
                                  QStringLiteral("No matching tracks"), 20000);
    }
};

MORAVINE_TEST_MAIN(LyricSearchTest)
#include "tst_lyric_search.moc"
