// The tracks page in the signed-in shell against the fake server, rendered
// offscreen (see support/tracks_page_test.h): sections sharing a view, the group
// sections loading, failing and retrying, and the music videos matching a
// section's list.

#include "support/tracks_page_test.h"

using namespace moravine;
using namespace moravine::test;

// Clicks through the section chips of a running tracks page and checks by object name which views
// are on screen at each moment. Each test builds its own RouterScene, sets up the fake server's
// routes, then shows the window, goes to /tracks and waits for a chip before clicking it. Where a
// passing state matters, such as a spinner or an error still up during a retry, the server's
// answer is held back long enough for the checks to run in between. Waits poll with a timeout,
// while plain QVERIFY lines look once, so their order is part of what is tested.
class TracksPageSectionsTest : public TracksPageTest {
    Q_OBJECT

private slots:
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
        // Looks the content up again at every call, because the view behind it is replaced when
        // the section changes. While the container is not on screen it gives null, which the waits
        // below treat as not ready yet.
        const auto contentItem = [&]() {
            QQuickItem *content = shown(scene, QStringLiteral("library-section-content"));
            return content ? QQmlProperty::read(content, "item").value<QObject *>() : nullptr;
        };
        clickWhenStill(scene, shown(scene, QStringLiteral("library-section-chip-favorites")));
        QTRY_VERIFY_WITH_TIMEOUT(contentItem() != nullptr, 20000);
        scene.settle(300);
        // A QPointer turns null once its object is destroyed. A raw pointer would dangle, and a
        // new view that happened to get the same address would pass for the old one.
        QPointer<QObject> favourites = contentItem();
        clickWhenStill(scene, shown(scene, QStringLiteral("library-section-chip-downloaded")));
        // The null check comes first and is needed: if the old view is already gone,
        // favourites.data() is null too, and only a real new item may count as the switch.
        QTRY_VERIFY_WITH_TIMEOUT(contentItem() != nullptr && contentItem() != favourites.data(), 20000);
        // Showing another item is not enough, the old one has to be destroyed as well. The check
        // polls because the deletion may come a little after the switch.
        QTRY_VERIFY_WITH_TIMEOUT(favourites.isNull(), 20000);
    }

    void groupSectionsShowThePageSpinnerAtTheirFirstLoad_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("contentName");
        // Both rows wait for the same list name, so the section only decides which chip is
        // clicked.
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
        // A lambda cannot capture a member by its name, so the local copy gives the handler its
        // own pointer to the library instead of `this`.
        auto library = _library;
        QVERIFY(scene.server().removeRoute("GET", QStringLiteral("/api/v1/tracks")));
        scene.server().route("GET", QStringLiteral("/api/v1/tracks"), [library](const RecordedRequest &r) {
            HttpResponse answer = library->answerTracks(r);
            // The real answer comes 1500 ms late. Without the delay the tracks could arrive before
            // the first look at the page, and the spinner would never be seen.
            answer.withDelay(1500);
            return answer;
        });
        QVERIFY(scene.show(1100, 760));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("library-section-chip-") + section), 20000);
        click(scene, shown(scene, QStringLiteral("library-section-chip-") + section));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("section-loading")), 20000);
        // These two checks must run while the answer is still held back; they show that the
        // spinner stands in place of the section and not beside it.
        QVERIFY(!shown(scene, contentName));
        QVERIFY(!shown(scene, QStringLiteral("playlist-library-new")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, contentName), 20000);
        // Looks once, without waiting: by the time the content is on screen the spinner must
        // already be gone.
        QVERIFY(!shown(scene, QStringLiteral("section-loading")));
    }

    void groupSectionsRetryAfterAFailure_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("contentName");
        QTest::newRow("albums") << "albums" << "track-groups-list";
        QTest::newRow("artists") << "artists" << "track-groups-list";
        // The card's name ends in the id of the playlist that the test adds, "road"; change one
        // and the other has to follow.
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
        // The handler copies these pointers, not the values, so the test can switch the route from
        // failing to slow after it is registered. Plain captured values would stay as they were at
        // registration.
        auto failing = std::make_shared<bool>(true);
        auto answerDelayMs = std::make_shared<int>(0);
        auto library = _library;
        QVERIFY(scene.server().removeRoute("GET", QStringLiteral("/api/v1/tracks")));
        scene.server().route("GET", QStringLiteral("/api/v1/tracks"),
                             [failing, answerDelayMs, library](const RecordedRequest &r) {
                                 // Checked before anything else, so a failure goes out at once and
                                 // the delay only applies to good answers.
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
        scene.settle(300);
        QQuickItem *error = shown(scene, QStringLiteral("section-error"));
        QVERIFY(error);
        // Searches below the error view only, so the same text elsewhere on the page could not
        // satisfy the check.
        QCOMPARE(textOf(findShown(error, QStringLiteral("library-request-failed"))), QStringLiteral("Request failed"));
        QCOMPARE(QQmlProperty::read(findShown(error, QStringLiteral("library-retry-glyph")), "name").toString(),
                 QStringLiteral("refresh"));
        QCOMPARE(textOf(findShown(error, QStringLiteral("library-retry-text"))), QStringLiteral("Retry"));
        QVERIFY(!shown(scene, contentName));
        QVERIFY(!shown(scene, QStringLiteral("playlist-library-new")));
        // The failure has to show in one place: neither the other error views nor the spinner may
        // be up beside it.
        QVERIFY(!shown(scene, QStringLiteral("async-error-message")));
        QVERIFY(!shown(scene, QStringLiteral("collections-error")));
        QVERIFY(!shown(scene, QStringLiteral("section-loading")));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/tracks_page_%1_error.png").arg(section)));

        // The failed loads are already in the server's list, so only a count above this one proves
        // that Retry asked again. Both switches are set before the click, since the handler reads
        // them when the request comes in.
        const qsizetype before = scene.server().requestsTo(QStringLiteral("/api/v1/tracks")).size();
        *failing = false;
        *answerDelayMs = 1500;
        clickWhenStill(scene, shown(scene, QStringLiteral("library-retry")));
        QTRY_VERIFY_WITH_TIMEOUT(scene.server().requestsTo(QStringLiteral("/api/v1/tracks")).size() > before, 20000);
        // Settling for 300 stays well inside the 1500 ms delay, so the next three checks see the
        // page with the request sent and the answer still due.
        scene.settle(300);
        QVERIFY(shown(scene, QStringLiteral("section-error")));
        QVERIFY(!shown(scene, QStringLiteral("section-loading")));
        QVERIFY(!shown(scene, QStringLiteral("async-loading")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, contentName), 20000);
        QVERIFY(!shown(scene, QStringLiteral("section-error")));
        // The button belongs to the playlists' heading, which was hidden during the failure and
        // must return with the cards.
        if (section == QLatin1String("playlists")) QVERIFY(shown(scene, QStringLiteral("playlist-library-new")));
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
        registerCollectionRoutes(scene.server());
        const auto videos = registerVideoRoutes(scene.server());
        QVERIFY(prepare(scene));
        QVERIFY(scene.show(1100, 760));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("library-section-chip-") + section), 20000);
        click(scene, shown(scene, QStringLiteral("library-section-chip-") + section));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("section-track-list")), 20000);
        scene.settle(300);
        // Nothing has been searched yet, so the videos that appear later can only come from the
        // search.
        QVERIFY(!shown(scene, QStringLiteral("mv-search-section")));

        // The click gives the field the focus; the typing and the key presses further down go to
        // whatever holds it.
        click(scene, shown(scene, QStringLiteral("library-search-field")));
        typeInOneBurst(scene, QStringLiteral(" Neon "));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("mv-search-section")), 20000);
        QCOMPARE(textOf(scene, QStringLiteral("mv-strip-heading")), QStringLiteral("Music Videos"));
        QVERIFY(shown(scene, QStringLiteral("mv-strip-row")));
        // Collects the query of every video list request since the scene began, so an untrimmed "
        // Neon " sent at any point fails the test, even if a trimmed one followed.
        QStringList asked;
        for (const RecordedRequest &request : scene.server().requestsTo(QStringLiteral("/api/v1/mv/list")))
            asked << request.queryValue(QStringLiteral("q"));
        QVERIFY2(asked.contains(QStringLiteral("Neon")), qPrintable(asked.join(QLatin1Char('|'))));
        QVERIFY2(!asked.contains(QStringLiteral(" Neon ")), qPrintable(asked.join(QLatin1Char('|'))));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/tracks_page_%1_videos.png").arg(section)));

        // Select all and delete empties the field whatever its length, and relies on the field
        // still having the focus.
        QTest::keyClick(&scene.window(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&scene.window(), Qt::Key_Backspace);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(scene, QStringLiteral("mv-search-section")), 20000);
    }
};

// A Q_OBJECT class defined in a .cpp needs its moc output included after the class, which is what
// the include below does.
MORAVINE_TEST_MAIN(TracksPageSectionsTest)
#include "tst_tracks_page_sections.moc"
