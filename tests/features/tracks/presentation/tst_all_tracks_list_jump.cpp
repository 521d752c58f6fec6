// The all-tracks list of the tracks page in the signed-in shell against the
// fake server's 1,000-track library, rendered offscreen (see
// support/all_tracks_list_test.h): the jump to the playing track, where it lands
// and its failure messages.

#include "support/all_tracks_list_test.h"

using namespace moravine;
using namespace moravine::test;

// Drives a jump to the playing track and checks three results: the page window the controller
// loads, the scroll position the list takes and the snack text. The tests share a shape: prepare a
// scene, open the tracks page, make a library track the playing one, then jump and wait for the
// outcome. In the whole-library list a jump first asks the server for the ids, turns the track's
// position into a page offset and then loads that page; the other sections send no id request.
// Server routes and the play state have to be in place before the jump, because the jump reads
// both.
class AllTracksJumpTest : public AllTracksListTest {
    Q_OBJECT

private slots:
    // The playing track at library index 250: the window moves to 200 and
    // the list scrolls to 50 × 76 + 120, where its row is on screen.
    void jumpsToThePlayingTrack() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        TracksPageController *controller = open(scene, 1100, 1000);
        QVERIFY(controller);
        const Track playing = libraryTrack(250);
        play(playing);
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("tracks-jump-to-now-playing")), kTimeout);
        // Navigating to /tracks may put another page on screen than the one open() returned a
        // controller for, so the controller is read again from the page now shown. The checks
        // below would otherwise watch the wrong object.
        controller = qobject_cast<TracksPageController *>(
            QQmlProperty::read(shown(scene, QStringLiteral("tracks-page")), "controller").value<QObject *>());
        QTRY_COMPARE_WITH_TIMEOUT(controller->allTracks()->count(), 100, kTimeout);
        scene.settle();
        click(scene, shown(scene, QStringLiteral("tracks-jump-to-now-playing")));
        // Pages hold 100 tracks, so index 250 belongs to the page at offset 200 and is row 50
        // within it. The request is awaited first, then the controller's own offset, which follows
        // once the answer is in.
        QTRY_VERIFY_WITH_TIMEOUT(pageOffsets(scene).contains(200), kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(controller->allOffset(), 200, kTimeout);
        QQuickItem *list = shown(scene, QStringLiteral("all-tracks-list"));
        QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(list, "scrollTarget").toDouble(), 50.0 * 76 + 120, kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(rowInView(scene, playing.id), kTimeout);
        // A successful jump is silent; a snack text here would mean that one of the failure paths
        // ran.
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
        // Index 290 minus the window offset 200 gives row 90, so the target is 90 × 76 + 120 =
        // 6960.
        QTest::newRow("detailed") << "detailed" << 290 << 90.0 * 76 + 120;
        QTest::newRow("list") << "list" << 250 << 50.0 * 76 + 120;
        // 1100 / 168 is 6.5, so six columns fit. Row 50 of the window then sits in grid row 50 / 6
        // = 8, and the target is 8 × 168 + 120 = 1464.
        QTest::newRow("grid, 6 columns in 1100") << "grid" << 250 << 8.0 * 168 + 120;
    }
    // Checks the target twice: as the value the list asked for, and as the position the view
    // really reached. Every data row uses a library index from 200 to 299, as the expected offset
    // is fixed at 200.
    void jumpLandsOnTheEstimate() {
        QFETCH(QString, style);
        QFETCH(int, libraryIndex);
        QFETCH(double, target);
        RouterScene scene;
        QVERIFY(prepare(scene));
        TracksPageController *controller = open(scene, 1100, 780);
        QVERIFY(controller);
        controller->setViewStyle(style);
        QTRY_COMPARE_WITH_TIMEOUT(controller->viewStyle(), style, kTimeout);
        scene.settle();
        const Track playing = libraryTrack(libraryIndex);
        jumpToPlaying(controller, playing, 200);
        // A failed check inside jumpToPlaying returns from that helper alone, so the test has to
        // stop itself here or it would go on with a jump that never landed.
        if (QTest::currentTestFailed()) return;
        QQuickItem *list = shown(scene, QStringLiteral("all-tracks-list"));
        QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(list, "scrollTarget").toDouble(), target, kTimeout);
        QQuickItem *view = shown(scene, QStringLiteral("all-tracks-view"));
        // A Qt item view can move originY when it lays out or estimates its content, so contentY
        // alone is no stable distance from the top. The difference of the two is.
        const auto position = [view] {
            return QQmlProperty::read(view, "contentY").toDouble() - QQmlProperty::read(view, "originY").toDouble();
        };
        QTRY_COMPARE_WITH_TIMEOUT(position(), target, kTimeout);
        // Waits past the arrival and compares again, so that a late correction of the scroll
        // position would show up as a failure.
        scene.settle(800);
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
        controller->loadPrevious();
        // With the window now starting at 100, the playing track moves from row 50 to row 150. The
        // view has to shift by the inserted rows to keep it on screen.
        QTRY_COMPARE_WITH_TIMEOUT(controller->allOffset(), 100, kTimeout);
        verifyRowStaysInView(scene, playing.id);
    }

    // An empty message marks the case in which the jump succeeds. The server column names the
    // request that is made to fail. A failing id list gives the same message as a track that is
    // absent, while a failing page has a message of its own.
    void jumpFailures_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("playing");  // "missing", "phantom", or a library index
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("message");
        QTest::newRow("not in the library") << "all" << "" << "missing" << "" << "The playing track is not in this library";
        QTest::newRow("not in the library, search cleared first")
            << "all" << "golden" << "missing" << "" << "The playing track is not in this library";
        QTest::newRow("id list fails") << "all" << "" << "250" << "idsFail" << "The playing track is not in this library";
        QTest::newRow("its page fails") << "all" << "" << "250" << "pageFails" << "Could not load the page that holds the playing track";
        QTest::newRow("listed but not in its page") << "all" << "" << "phantom" << "" << "Could not find the playing track";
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
        // The route handlers below copy this raw pointer, so the object in _library has to stay
        // alive for as long as the scene's server can answer requests.
        DemoLibrary *library = _library.get();
        const QString phantom = QStringLiteral("trk-phantom");
        if (server == "idsFail")
            scene.server().route("GET", QStringLiteral("/api/v1/tracks/ids"), HttpResponse::error(500, "down"));
        if (playing == "phantom")
            scene.server().route("GET", QStringLiteral("/api/v1/tracks/ids"), [library, phantom](const RecordedRequest &r) {
                QJsonObject body = QJsonDocument::fromJson(library->answerIds(r).body()).object();
                QJsonArray ids = body[QStringLiteral("ids")].toArray();
                // The id list claims the phantom is at index 250, so the jump loads the page at
                // offset 200. The tracks answer comes from the unchanged library and lacks it,
                // which leads to the "could not find" message. The insert needs at least 250 ids
                // in the array.
                ids.insert(250, phantom);
                body[QStringLiteral("ids")] = ids;
                return HttpResponse::json(body);
            });
        TracksPageController *controller = open(scene);
        QVERIFY(controller);
        if (server == "pageFails")
            scene.server().route("GET", QStringLiteral("/api/v1/tracks"), [library](const RecordedRequest &r) {
                // Index 250 lies in the page at offset 200, so that page alone fails. The first
                // page still loads, and the failure belongs to the jump.
                if (r.queryValue(QStringLiteral("offset")) == QLatin1String("200"))
                    return HttpResponse::error(500, QStringLiteral("page lost"));
                return library->answerTracks(r);
            });
        // The missing and phantom tracks are built by hand, since the library has no entry for
        // them; any other value is read as a library index.
        const Track track = playing == "missing"   ? Track(QStringLiteral("trk-missing"), QStringLiteral("Ghost"))
                            : playing == "phantom" ? Track(phantom, QStringLiteral("Phantom"))
                                                   : libraryTrack(playing.toInt());
        play(track);
        if (section != "all") {
            click(scene, shown(scene, QStringLiteral("library-section-chip-") + section));
            QTRY_COMPARE_WITH_TIMEOUT(controller->selectedSection(), section, kTimeout);
        }
        if (!search.isEmpty()) {
            controller->setSearchText(search);
            // The lambda is called anew on each poll, until a tracks request carrying the search
            // text has been recorded. That proves the request was sent, not that its answer was
            // applied, hence the settle after it.
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    for (const RecordedRequest &r : scene.server().requestsTo(QStringLiteral("/api/v1/tracks")))
                        if (r.queryValue("query") == search) return true;
                    return false;
                }(),
                kTimeout);
            scene.settle();
        }
        // Taken right before the jump, because opening the page and searching may already have
        // asked for ids. The checks below compare against this count.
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
            QCOMPARE(controller->searchText(), QString());
            QCOMPARE(QQmlProperty::read(scene.find(QStringLiteral("library-search-field")), "text").toString(),
                     QString());
        }
        // These sections look through their own list, so the id count must not have moved by the
        // time the message is shown.
        if (section != "all") QCOMPARE(scene.server().requestsTo(QStringLiteral("/api/v1/tracks/ids")).size(), before);
    }

    // With blanks around the search, the position is looked up with the
    // window's own trimmed query, and the search stays.
    void jumpAsksWithTheWindowsQuery() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        TracksPageController *controller = open(scene, 1100, 1000);
        QVERIFY(controller);
        const QList<int> matching = _library->select(QString(), QStringLiteral("a"), "title", "asc");
        // Position 150 among the matches must exist. It falls into the page at offset 100, which
        // is the offset awaited after the jump.
        QVERIFY(matching.size() > 150);
        const Track track = Track::fromJson(_library->track(matching.at(150)));
        play(track);
        controller->setSearchText(QStringLiteral("  a  "));
        // The total equals the number of matches once the filtered list has replaced the full one.
        // Jumping earlier would use the window from before the search.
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
        // A single lookup shows that the track was found with the search in place; a miss would
        // have cleared the search and asked a second time.
        QCOMPARE(idRequests.size(), qsizetype(1));
        QCOMPARE(idRequests.first().queryValue(QStringLiteral("query")), QStringLiteral("a"));
        QCOMPARE(controller->searchText(), QStringLiteral("  a  "));
        QCOMPARE(snackText(scene), QString());
    }

    // The favourites are searched as they are shown, and the shown list
    // scrolls to the playing one.
    void favouritesJumpFindsTheShownRow() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        QStringList favourites;
        // Multiples of 7 from 0 to 273 give 40 distinct tracks spread over the library. They are
        // stored before the page opens, so that they are there when it loads.
        for (int i = 0; i < 40; ++i) favourites << DemoLibrary::trackId(i * 7);
        _collections->of().favorites = favourites;
        _collections->of().revision = 1;
        TracksPageController *controller = open(scene);
        QVERIFY(controller);
        click(scene, shown(scene, QStringLiteral("library-section-chip-favorites")));
        QTRY_COMPARE_WITH_TIMEOUT(controller->sectionTracks()->count(), 40, kTimeout);
        // Taken from the list as shown, not from the ids above, because the section may order them
        // differently. The last row needs the longest scroll.
        const Track last = controller->sectionTracks()->tracks().last();
        play(last);
        scene.settle();
        controller->jumpToNowPlaying();
        QQuickItem *list = shown(scene, QStringLiteral("section-track-list"));
        QVERIFY(list);
        // The list starts at its top, so passing 1000 shows that the jump scrolled it well down.
        // The exact landing position is not compared here.
        QTRY_VERIFY_WITH_TIMEOUT(QQmlProperty::read(list, "contentY").toDouble() > 1000, kTimeout);
        QCOMPARE(snackText(scene), QString());
    }
};

MORAVINE_TEST_MAIN(AllTracksJumpTest)
#include "tst_all_tracks_list_jump.moc"
