// The tracks page in the signed-in shell against the fake server, rendered
// offscreen (see support/tracks_page_test.h): the downloads section searched,
// sorted and selected, the server's copy of its tracks, and deleting a
// download.

#include "support/tracks_page_test.h"

using namespace moravine;
using namespace moravine::test;

// Each test prepares a scene, replaces the provider of completed downloads with its own list, and
// only then shows the window, goes to the tracks route and opens the downloads section. That order
// lets the page find the test's downloads from its first read. The tests act through clicks and
// keys on named items, and reach into the controller for what is awkward to read from the screen.
class TracksPageDownloadsTest : public TracksPageTest {
    Q_OBJECT

private slots:
    void downloadsAreSearchedSortedAndSelectable() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        OfflineCompletedDownloadTasks completed;
        const QStringList titles{QStringLiteral("Zebra Song"), QStringLiteral("Apple Song"), QStringLiteral("Mango Tune")};
        // The numbers follow the order of this list, not the alphabet: dl-0 is Zebra Song, dl-1
        // Apple Song and dl-2 Mango Tune. An expected order of dl-1, dl-2, dl-0 therefore proves
        // sorting by title.
        for (int i = 0; i < titles.size(); ++i) {
            // The scope names the scene's own server, so this has to come after prepare().
            OfflineDownloadTask task{QString(), OfflineCacheScope(QStringLiteral("profile"), scene.server().baseUrl().toString(),
                                                                   std::nullopt, QStringLiteral("demo"))};
            task.trackId = QStringLiteral("dl-%1").arg(i);
            task.id = QStringLiteral("offline-download:") + task.trackId;
            task.status = OfflineDownloadStatus::completed;
            task.trackSnapshot.title = titles.at(i);
            completed.tasks << task;
        }
        // The provider gets a copy of the list, so changing completed after this line would have
        // no effect on the page.
        scene.container().overrideWithValue(offlineCompletedDownloadTasksProvider,
                                            std::make_shared<OfflineCompletedDownloadTasks>(completed));
        QVERIFY(scene.show(1100, 760));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("library-section-chip-downloaded")), 20000);
        click(scene, shown(scene, QStringLiteral("library-section-chip-downloaded")));
        TracksPageController *controller = controllerOf(shown(scene, QStringLiteral("tracks-page")));
        QVERIFY(controller);
        // Reads the section's list anew on each call, which lets the QTRY macros poll it until the
        // order is right.
        const auto ids = [controller] {
            QStringList out;
            for (const Track &track : controller->sectionTracks()->tracks()) out << track.id;
            return out;
        };
        // The extra parentheses keep the commas inside the braces from being taken as separate
        // macro arguments.
        QTRY_COMPARE_WITH_TIMEOUT(ids(), (QStringList{"dl-1", "dl-2", "dl-0"}), 20000);
        // Lower-case "song" finds Zebra Song and Apple Song but not Mango Tune, and the two that
        // remain stay sorted.
        controller->setSearchText(QStringLiteral("song"));
        QTRY_COMPARE(ids(), (QStringList{"dl-1", "dl-0"}));
        controller->setSearchText(QString());
        QTRY_COMPARE(ids(), (QStringList{"dl-1", "dl-2", "dl-0"}));

        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-card-dl-2")), 20000);
        QVERIFY(shown(scene, QStringLiteral("track-menu-button-dl-2")));
        QVERIFY(shown(scene, QStringLiteral("all_tracks_sort")));
        // The summary belongs to selection mode only, so it must be missing before the long press.
        QVERIFY(!shown(scene, QStringLiteral("section-selection-summary")));
        // A long press on a card starts choosing with that track ticked; the
        // header then says how many are chosen, without play, jump or sort.
        {
            const QPoint at = centerOf(shown(scene, QStringLiteral("track-card-dl-2")));
            QTest::mousePress(&scene.window(), Qt::LeftButton, {}, at);
            // Longer than Qt's default press-and-hold interval of 800 ms, so the press counts as a
            // long one before the button is released.
            QTest::qWait(1200);
            QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, at);
        }
        QTRY_VERIFY(shown(scene, QStringLiteral("downloads-batch-bar")));
        // Checked after the release: letting go must not count as a click that unticks the card
        // again.
        QCOMPARE(controller->selectedTrackIds(), QStringList{QStringLiteral("dl-2")});
        // The other cards offer a tick box too, while the row menus give way as long as tracks are
        // being chosen.
        QVERIFY(shown(scene, QStringLiteral("track_select_dl-0")));
        QVERIFY(!shown(scene, QStringLiteral("track-menu-button-dl-2")));
        QTRY_COMPARE(textOf(scene, QStringLiteral("section-selection-summary")), QStringLiteral("3 tracks · 1 selected"));
        for (const QString &gone : {QStringLiteral("all_tracks_sort"), QStringLiteral("section_play_sequential"),
                                    QStringLiteral("section_play_shuffle"), QStringLiteral("tracks-jump-to-now-playing")})
            QVERIFY2(!shown(scene, gone), qPrintable(gone));
        // In selection mode a plain click on a card ticks it, so dl-0 joins dl-2.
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
        // Selected are dl-2 (Mango Tune) and dl-0 (Zebra Song). Searching "song" leaves only dl-0
        // of them shown, so the question counts 1. Searching "apple" shows just dl-1, which isn't
        // selected, so the count is 0 and no question may open.
        for (const auto &[search, question] : searches) {
            controller->setSearchText(search);
            QTRY_COMPARE(controller->shownSelectedCount(), question.isEmpty() ? 0 : 1);
            click(scene, shown(scene, QStringLiteral("downloaded_tracks_delete")));
            // Gives a dialog time to open, which matters most when none is expected: checking at
            // once would pass too early.
            scene.settle(300);
            QCOMPARE(shown(scene, QStringLiteral("batch-delete-question")) != nullptr, !question.isEmpty());
            if (question.isEmpty()) continue;
            QCOMPARE(QQmlProperty::read(shown(scene, QStringLiteral("batch-delete-question")), "text").toString(),
                     question);
            click(scene, shown(scene, QStringLiteral("batch-delete-cancel")));
            // The dialog must be gone before the next round, or its question would be found again
            // and the click on delete might not reach the button.
            QTRY_VERIFY(!shown(scene, QStringLiteral("batch-delete-question")));
        }
        controller->setSearchText(QString());
        QTRY_COMPARE(ids(), (QStringList{"dl-1", "dl-2", "dl-0"}));
        // Searching hides selected tracks without unticking them; both are still chosen once the
        // text is cleared.
        QCOMPARE(controller->selectedCount(), 2);

        // Deleting the selection's downloads asks first; Cancel keeps the
        // selection, Delete deletes them one by one and reports the result.
        QVERIFY(!shown(scene, QStringLiteral("all_tracks_download")));
        // With no search text both selected tracks are shown, so this time the question counts 2.
        click(scene, shown(scene, QStringLiteral("downloaded_tracks_delete")));
        QTRY_VERIFY(shown(scene, QStringLiteral("batch-delete-question")));
        QCOMPARE(QQmlProperty::read(shown(scene, QStringLiteral("batch-delete-question")), "text").toString(),
                 QStringLiteral("Delete the 2 selected tracks?"));
        click(scene, shown(scene, QStringLiteral("batch-delete-cancel")));
        QTRY_VERIFY(!shown(scene, QStringLiteral("batch-delete-question")));
        // Cancel leaves the selection as it was, so the same two tracks can be deleted below
        // without choosing them again.
        QCOMPARE(controller->selectedCount(), 2);
        // Starts listening before the deletion is confirmed, so the message can't slip past.
        QSignalSpy messages(controller, &TracksPageController::messageRequested);
        click(scene, shown(scene, QStringLiteral("downloaded_tracks_delete")));
        QTRY_VERIFY(shown(scene, QStringLiteral("batch-delete-confirm")));
        click(scene, shown(scene, QStringLiteral("batch-delete-confirm")));
        // One message reports the whole batch, not one for each track.
        QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 20000);
        // Only the total of 2 is matched; the number in front of the slash is left open.
        QVERIFY2(messages.first().first().toString().contains(QLatin1String("/2")),
                 qPrintable(messages.first().first().toString()));
        // Finishing the batch also leaves selection mode, which brings back the header's play
        // button for the next step.
        QTRY_VERIFY(!shown(scene, QStringLiteral("downloads-batch-bar")));
        QVERIFY(!controller->selectionMode());

        // The header's play button plays the list as shown.
        click(scene, shown(scene, QStringLiteral("section_play_sequential")));
        // The queue takes over the sorted order shown on the page, not the order the downloads
        // were added in. All three are in it because the overridden provider still holds its fixed
        // list.
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().queueTrackIds, (QStringList{"dl-1", "dl-2", "dl-0"}), 20000);
        // Playing starts from the top of that order, at dl-1.
        QCOMPARE(_player->state().currentIndex, 0);
    }

    // A download of a track the library's list holds shows the server's
    // copy (an edit made since the download shows); one the list lacks
    // shows the snapshot saved with it.
    void downloadsTakeTheServersCopyOfTheirTracks() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        OfflineCompletedDownloadTasks completed;
        // Adds one completed task under the given track id and saved title. The scope is the same
        // for both downloads, so they differ only in whether the library knows the track.
        const auto download = [&](const QString &trackId, const QString &title) {
            OfflineDownloadTask task{QString(), OfflineCacheScope(QStringLiteral("profile"), scene.server().baseUrl().toString(),
                                                                   std::nullopt, QStringLiteral("demo"))};
            task.trackId = trackId;
            task.id = QStringLiteral("offline-download:") + trackId;
            task.status = OfflineDownloadStatus::completed;
            task.trackSnapshot.title = title;
            completed.tasks << task;
        };
        // The saved title differs on purpose from the one the server gives track 4; otherwise the
        // test couldn't tell which copy is shown.
        download(DemoLibrary::trackId(4), QStringLiteral("Title When Downloaded"));
        // No track of the library has this id, so the snapshot is the only source for its title.
        download(QStringLiteral("gone-from-library"), QStringLiteral("Kept Snapshot"));
        scene.container().overrideWithValue(offlineCompletedDownloadTasksProvider,
                                            std::make_shared<OfflineCompletedDownloadTasks>(completed));
        const QString serverTitle = _library->track(4).value(QStringLiteral("title")).toString();
        // An empty title would make the comparison below say nothing about where it came from.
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
            // Both sides are sorted, since this test is about which titles appear and not about
            // their order.
            out.sort();
            return out;
        };
        QStringList expected{QStringLiteral("Kept Snapshot"), serverTitle};
        expected.sort();
        // Polled with a long limit because the server's copy can only show once the library's list
        // has arrived.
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
        // The item names used below, such as track-card-dl-kept, end in this id.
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
        // The row has to be there before its menu can be opened, and the section fills some time
        // after the click on the chip.
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-menu-button-dl-kept")), 20000);

        // Goes the whole way from the row's menu button to the open question. It is used twice, as
        // Cancel and Escape each need a freshly opened dialog. Every step waits for the item the
        // next one clicks.
        const auto askToDelete = [&] {
            clickWhenStill(scene, shown(scene, QStringLiteral("track-menu-button-dl-kept")));
            QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-menu-item-deleteDownload")), 10000);
            clickWhenStill(scene, shown(scene, QStringLiteral("track-menu-item-deleteDownload")));
            QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("delete-download-question")), 10000);
        };
        askToDelete();
        QCOMPARE(textOf(scene, QStringLiteral("delete-download-title")), QStringLiteral("Delete local download?"));
        // The title from the download's snapshot has to appear in quotes inside the question.
        QCOMPARE(textOf(scene, QStringLiteral("delete-download-question")),
                 QStringLiteral("Delete the local download for \"Night Drive\"? You can download it again later."));
        QCOMPARE(textOf(scene, QStringLiteral("delete-download-cancel")), QStringLiteral("Cancel"));
        QCOMPARE(textOf(scene, QStringLiteral("delete-download-confirm")), QStringLiteral("Delete"));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/tracks_delete_download_dialog.png")));

        clickWhenStill(scene, shown(scene, QStringLiteral("delete-download-cancel")));
        // The first dialog must be closed before asking again, or the second round could find the
        // old question.
        QTRY_VERIFY(!shown(scene, QStringLiteral("delete-download-question")));
        askToDelete();
        // Sent to the window rather than to the dialog, so the dialog has to pick up the key
        // itself.
        QTest::keyClick(&scene.window(), Qt::Key_Escape);
        QTRY_VERIFY(!shown(scene, QStringLiteral("delete-download-question")));
        // Lets pending work finish first, so a download wrongly removed by either answer would
        // have had time to take its card away.
        scene.settle();
        QVERIFY(shown(scene, QStringLiteral("track-card-dl-kept")));
    }
};

MORAVINE_TEST_MAIN(TracksPageDownloadsTest)
#include "tst_tracks_page_downloads.moc"
