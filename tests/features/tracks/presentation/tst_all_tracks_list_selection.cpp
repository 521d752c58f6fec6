// The all-tracks list of the tracks page in the signed-in shell against the
// fake server's 1,000-track library, rendered offscreen (see
// support/all_tracks_list_test.h): the rules by which selection mode
// is left.

#include "support/all_tracks_list_test.h"

using namespace moravine;
using namespace moravine::test;

// Every data row runs the same script on a fresh scene: five tracks are selected, one action is
// performed, then the mode, the count and the action's own traces (message, playlist contents,
// batch bar) are compared. The action string is matched twice, first to perform the step and later
// for its extra checks, so a new data row also needs a branch in the body; without one it only
// sees the untouched selection of five.
class AllTracksSelectionTest : public AllTracksListTest {
    Q_OBJECT

private slots:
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
        QTest::newRow("long press on another row") << "longPress" << true << 1;
        // Select all takes the loaded window, not the library: nothing has scrolled, so 100 of the
        // 1,000 tracks are selected.
        QTest::newRow("select all") << "selectAll" << true << 100;
    }
    void selectionExitRules() {
        QFETCH(QString, action);
        QFETCH(bool, modeAfter);
        QFETCH(int, countAfter);
        RouterScene scene;
        QVERIFY(prepare(scene));
        if (action == "playlistChosen") {
            // The playlist has to be on the server and synced before the picker opens, as the test
            // later clicks its entry by the id "mix".
            _collections->of().playlists.append(FakePlaylist{QStringLiteral("mix"), QStringLiteral("Mix"), {}});
            _collections->of().revision = 1;
            auto sync = scene.container().read(collectionsControllerProvider)->sync();
            awaitTask(std::move(sync));
        }
        // The tall window leaves room for rows 0 to 7, which are pressed without scrolling.
        TracksPageController *controller = open(scene, 1100, 1400);
        QVERIFY(controller);
        // A copy, so the indexes below keep naming the same tracks whatever the action does to the
        // list.
        const QList<Track> window = controller->allTracks()->tracks();
        // The long press both enters the mode and selects row 0, so the loop adds only rows 1 to 4
        // to reach five.
        longPress(scene, shown(scene, QStringLiteral("track-card-") + window.at(0).id));
        QTRY_VERIFY_WITH_TIMEOUT(controller->selectionMode(), kTimeout);
        for (int i = 1; i < 5; ++i) click(scene, shown(scene, QStringLiteral("track_select_") + window.at(i).id));
        QTRY_COMPARE_WITH_TIMEOUT(controller->selectedCount(), 5, kTimeout);
        scene.settle();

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
            // After a dismissal the mode is expected to be unchanged, so the sheet's closing is
            // the only sign that the press took effect.
            QTRY_VERIFY_WITH_TIMEOUT(!shown(scene, QStringLiteral("playlist-picker-sheet")), kTimeout);
        }
        if (action == "exit") bar("all_tracks_exit_selection");
        if (action == "selectAll") bar("all_tracks_select_all");
        // In selection mode a click on a card toggles it; the fifth click brings the count from 1
        // to 0, which ends the mode.
        if (action == "deselectAll")
            for (int i = 0; i < 5; ++i) click(scene, shown(scene, QStringLiteral("track-card-") + window.at(i).id));
        if (action == "section") click(scene, shown(scene, QStringLiteral("library-section-chip-favorites")));
        // Row 7 is outside the selection and replaces it: the count becomes 1, not 6.
        if (action == "longPress") longPress(scene, shown(scene, QStringLiteral("track-card-") + window.at(7).id));

        if (action == "queue" || action == "favorites" || action == "download" || action == "playlistChosen")
            QTRY_VERIFY_WITH_TIMEOUT(!snackText(scene).isEmpty(), kTimeout);
        // Where the mode should stay on, this wait passes at once; the second comparison after
        // settling catches a late exit.
        QTRY_COMPARE_WITH_TIMEOUT(controller->selectionMode(), modeAfter, kTimeout);
        scene.settle();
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
            // The playlist must receive the tracks by ascending title, whatever order they were
            // selected in.
            for (const Track &t : sortTracks(window.mid(0, 5), TrackSortField::title, TrackSortDirection::ascending))
                expected << t.id;
            QTRY_COMPARE_WITH_TIMEOUT(_collections->of().playlists.first().trackIds, expected, kTimeout);
        }
        QCOMPARE(shown(scene, QStringLiteral("all-tracks-batch-bar")) != nullptr, modeAfter && action != "section");
    }
};

MORAVINE_TEST_MAIN(AllTracksSelectionTest)
#include "tst_all_tracks_list_selection.moc"
