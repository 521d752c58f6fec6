// The downloads page (/downloads) in the signed-in shell, rendered
// offscreen against the fake server: a completed and a running download
// as cards (kept as a screenshot), the quota line and slider, deleting from
// a card, pausing from a card, and the signed-out state.

#include "core/providers/provider_container.h"
#include "features/offline/application/offline_downloads_controller.h"
#include "features/offline/application/offline_providers.h"
#include "features/offline/presentation/offline_downloads_page_model.h"
#include "l10n/app_localizations.h"
#include "support/await_task.h"
#include "support/fake_offline_routes.h"
#include "support/router_scene.h"
#include "support/test_env.h"
#include "offline_test_support.h"

#include <QQmlProperty>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace moravine;
using namespace moravine::test;

namespace {

// The length of 3725 seconds is 62 * 60 + 5, which is why the card's status text is later expected
// to end in "62:05". Each call gives the same artist, album and format, so tracks differ just by
// id and title.
Track toneTrack(const QString &id, const QString &title) {
    Track track(id, title);
    track.artist = QStringLiteral("Lake Choir");
    track.album = QStringLiteral("Night Shore");
    track.durationSeconds = 3725;
    track.extension = QStringLiteral("wav");
    return track;
}

// A missing item reads as an empty string instead of crashing. That lets the polling checks call
// this on the result of a lookup before the page has created the item.
QString textOf(QQuickItem *item) { return item ? QQmlProperty::read(item, "text").toString() : QString(); }

// Sends a real mouse press and release to the window at the middle of the item, so the item has to
// be laid out and uncovered by then. A null item fails the test here, but QVERIFY returns from
// this helper alone and the calling test runs on to its next check.
void click(RouterScene &scene, QQuickItem *item) {
    QVERIFY(item);
    const QPointF center = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&scene.window(), Qt::LeftButton, Qt::NoModifier, center.toPoint());
}

// Searches the visual children depth first and returns the first match. Cards repeat the same
// object names inside them ("offline-task-action" and so on), so a lookup has to start from one
// card to reach that card's own button. A null item gives null, which lets calls be nested.
QQuickItem *childNamed(QQuickItem *item, const QString &name) {
    if (!item) return nullptr;
    for (QQuickItem *child : item->childItems()) {
        if (child->objectName() == name) return child;
        if (QQuickItem *found = childNamed(child, name)) return found;
    }
    return nullptr;
}

}  // namespace

namespace {

// The folder chooser as it fails when no portal answers on the session bus.
class NoPortalPicker : public OfflineDownloadDirectoryPicker {
public:
    QCoro::Task<std::optional<QString>> selectDirectory(std::optional<QString>) override {
        throw std::runtime_error("folder chooser unavailable: The name org.freedesktop.portal.Desktop was not provided "
                                 "by any .service files");
        // This line is not reached, but a co_return in the body is what makes the function a
        // coroutine. The exception is therefore kept in the returned task and comes out where the
        // task is awaited, as with a real asynchronous failure, and not at the call itself.
        co_return std::nullopt;
    }
};

}  // namespace

// The tests that use the page or its model build their own RouterScene and temporary data folder,
// so the downloads, quota and sign-in of one do not carry over to the next.
class OfflineDownloadsPageTest : public QObject {
    Q_OBJECT

private slots:
    // The tests compare whole English sentences, so the language is fixed before the first of them
    // runs and does not depend on the machine's locale.
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }

    // The units are steps of 1024: 1536 / 1024 gives 1.5 KB, 104857600 is 100 * 1024 * 1024, and
    // 5368709120 is 5 * 1024 * 1024 * 1024. Plain bytes carry no decimal, larger units carry one.
    void formatting_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("bytes") << qint64(512) << "512 B";
        QTest::newRow("kilobytes") << qint64(1536) << "1.5 KB";
        QTest::newRow("megabytes") << qint64(104'857'600) << "100.0 MB";
        QTest::newRow("gigabytes") << qint64(5'368'709'120) << "5.0 GB";
    }
    void formatting() {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(formatOfflineBytes(bytes), text);
        // Minutes are not carried over into hours: 3725 seconds read as 62:05 and not as 1:02:05.
        QCOMPARE(formatOfflineDuration(3725), QStringLiteral("62:05"));
    }

    void pageShowsRunningAndCompletedDownloads() {
        RouterScene scene;
        QTemporaryDir appData;
        // The data folder is replaced before sign-in and before the downloads controller is first
        // read here, so the downloads land in the temporary folder and not in the real one of
        // whoever runs the test.
        scene.container().overrideWithValue(offlineApplicationDataDirectoryProvider,
                                            std::make_shared<QString>(appData.path()));
        auto media = registerOfflineRoutes(scene.server());
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(960, 760));
        scene.router().go(QStringLiteral("/downloads"));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("offline-downloads-page")), 20000);
        // Seeing the message for an empty list first shows that the page has finished loading and
        // that no task was there before the downloads below.
        QTRY_COMPARE_WITH_TIMEOUT(textOf(scene.findVisible(QStringLiteral("offline-downloads-message"))),
                                  QStringLiteral("Nothing downloaded yet. Choose Download in a track's menu."), 20000);

        auto downloads = scene.container().read(offlineDownloadsControllerProvider);
        // Awaiting the call gets the download under way without waiting for its end, so completion
        // is polled from the controller's state. The first track finishes before the server is
        // slowed down.
        awaitTask(downloads->downloadTrack(toneTrack(QStringLiteral("1"), QStringLiteral("Harbour Lights"))));
        QTRY_VERIFY_WITH_TIMEOUT(downloads->state()->task(QStringLiteral("1"))->status == OfflineDownloadStatus::completed,
                                 30000);
        // The second one trickles in, so it is still running when the picture is taken.
        media->trickleChunkBytes = 512;
        // At 512 bytes every 150 ms the track arrives at roughly 3.4 KB a second, which leaves
        // time for the picture, the button checks and the pause.
        media->trickleDelayMs = 150;
        Track slow = toneTrack(QStringLiteral("2"), QStringLiteral("Slow Tide"));
        // The address points at the server, so the running card has a remote cover whose image
        // source can be checked below.
        slow.artworkUrl = scene.server().url(QStringLiteral("/api/v1/tracks/2/artwork")).toString();
        awaitTask(downloads->downloadTrack(slow));
        // Some bytes must have arrived, not just the status changed: the button's progress is
        // later required to be above 0.
        QTRY_VERIFY_WITH_TIMEOUT(downloads->state()->task(QStringLiteral("2"))->status == OfflineDownloadStatus::downloading &&
                                     downloads->state()->task(QStringLiteral("2"))->downloadedBytes > 0,
                                 30000);

        QQuickItem *completed = nullptr;
        QQuickItem *running = nullptr;
        // The assignment sits inside the polled condition, so the lookup is repeated on each try
        // and the pointer is left at the item that was found.
        QTRY_VERIFY_WITH_TIMEOUT((completed = scene.findVisible(QStringLiteral("offline-task-card-1"))), 10000);
        QTRY_VERIFY_WITH_TIMEOUT((running = scene.findVisible(QStringLiteral("offline-task-card-2"))), 10000);
        // Start and end are checked separately because the middle part of the text, between the
        // two dots, is left open here.
        QVERIFY(textOf(childNamed(completed, QStringLiteral("offline-task-status"))).startsWith(QStringLiteral("Downloaded · ")));
        QVERIFY(textOf(childNamed(completed, QStringLiteral("offline-task-status"))).endsWith(QStringLiteral(" · 62:05")));
        // A finished download has nothing to pause or resume, so its action button must not be
        // visible.
        QVERIFY(!RouterScene::effectivelyVisible(childNamed(completed, QStringLiteral("offline-task-action"))));
        QTRY_VERIFY(textOf(childNamed(running, QStringLiteral("offline-task-status"))).startsWith(QStringLiteral("Downloading · ")));
        QCOMPARE(textOf(childNamed(running, QStringLiteral("offline-task-action"))), QStringLiteral("Pause"));
        // A cover still on the server comes through the artwork cache at the
        // size drawn, not straight from the server.
        {
            const QString source =
                QQmlProperty::read(childNamed(running, QStringLiteral("offline-task-artwork")), "source").toString();
            QVERIFY2(source.startsWith(QStringLiteral("image://artwork/")), qPrintable(source));
        }
        // 5.0 GB is the quota in force at the start, 5368709120 bytes. The slider check further
        // down counts its step from the same number.
        QVERIFY(textOf(scene.findVisible(QStringLiteral("offline-quota-usage"))).endsWith(QStringLiteral(" / 5.0 GB")));
        QVERIFY(textOf(scene.findVisible(QStringLiteral("offline-directory-path"))).endsWith(QStringLiteral("moravine-offline")));
        // The picture is taken now, while one card is complete and the other still running; the
        // steps below change both.
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/offline_downloads_page.png")));

        // The download button of each track follows its task.
        OfflineDownloadButtonModel doneButton, runningButton, newButton;
        doneButton.setTrackId(QStringLiteral("1"));
        runningButton.setTrackId(QStringLiteral("2"));
        newButton.setTrackId(QStringLiteral("3"));
        newButton.setTitle(QStringLiteral("Third"));
        QCOMPARE(doneButton.action(), QStringLiteral("none"));
        QVERIFY(!doneButton.isEnabled());
        QCOMPARE(doneButton.tooltip(), QStringLiteral("Downloaded"));
        QCOMPARE(runningButton.action(), QStringLiteral("pause"));
        QCOMPARE(runningButton.tooltip(), QStringLiteral("Downloading; click to pause"));
        // The fraction lies strictly between 0 and 1 because some bytes are in and the trickle
        // keeps the track from finishing.
        QVERIFY(runningButton.downloading() && runningButton.progress() > 0 && runningButton.progress() < 1);
        QCOMPARE(newButton.action(), QStringLiteral("download"));
        QCOMPARE(newButton.tooltip(), QStringLiteral("Download to this computer"));
        // With the server made to answer 500, the third track's download fails. The failed task
        // stays in the list, so its button offers "resume" as a retry and not "download" as for a
        // track without a task.
        media->forcedStatus = 500;
        newButton.trigger();
        QTRY_COMPARE_WITH_TIMEOUT(newButton.tooltip(), QStringLiteral("Download failed; click to retry"), 20000);
        QCOMPARE(newButton.action(), QStringLiteral("resume"));
        // The forced error is lifted again so that it does not reach the requests of the steps
        // that follow.
        media->forcedStatus.reset();
        // A new task rebuilds the list of cards: find them again.
        scene.settle();
        // Card 3 on screen shows that the rebuild has happened. The pointers to cards 1 and 2 are
        // fetched after that, since the items found earlier may have been deleted with the old
        // list.
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("offline-task-card-3")), 10000);
        completed = scene.findVisible(QStringLiteral("offline-task-card-1"));
        running = scene.findVisible(QStringLiteral("offline-task-card-2"));

        // Pause from the running card; delete the completed one.
        click(scene, childNamed(running, QStringLiteral("offline-task-action")));
        QTRY_COMPARE_WITH_TIMEOUT(downloads->state()->task(QStringLiteral("2"))->status, OfflineDownloadStatus::paused, 20000);
        // The same card pointer is read after the pause, so this step counts on a change of status
        // updating the card in place.
        QTRY_COMPARE(textOf(childNamed(running, QStringLiteral("offline-task-action"))), QStringLiteral("Resume"));
        QCOMPARE(runningButton.tooltip(), QStringLiteral("Paused; click to resume"));
        click(scene, childNamed(completed, QStringLiteral("offline-task-delete")));
        // Deleting takes the task out of the state altogether, so the lookup returns null. The
        // card follows a little later, hence the second polled check.
        QTRY_VERIFY_WITH_TIMEOUT(!downloads->state()->task(QStringLiteral("1")), 20000);
        QTRY_VERIFY(!scene.findVisible(QStringLiteral("offline-task-card-1")));

        // The slider sets the quota in 256 MiB steps.
        QQuickItem *slider = scene.findVisible(QStringLiteral("offline-quota-slider"));
        QVERIFY(slider && slider->isEnabled());
        // In Qt Quick Controls decrease() changes the value by one step but does not emit moved(),
        // which belongs to a user's drag. The signal is therefore raised by hand so that the new
        // value is handed on as the quota.
        QMetaObject::invokeMethod(slider, "decrease");
        QMetaObject::invokeMethod(slider, "moved");
        // One step down from 5368709120 is 5100273664 bytes, which is 4.75 in units of 1024 * 1024
        // * 1024.
        QTRY_COMPARE_WITH_TIMEOUT(downloads->state()->quotaBytes, qint64(5'368'709'120 - 268'435'456), 10000);

        // Signed out (the shell then shows the sign-in page): the page's
        // state has no tasks, the slider's switch is off and the message is
        // the sign-in one.
        QVERIFY(scene.signOut());
        OfflineDownloadsPageModel signedOut;
        // A new model may still be loading, so the check waits for data and the signed-out flag
        // together before it looks at the empty list.
        QTRY_VERIFY_WITH_TIMEOUT(signedOut.status() == QLatin1String("data") && !signedOut.signedIn(), 20000);
        QCOMPARE(signedOut.tasks()->count(), 0);
        // The quota set above outlives the sign-out: 4.75 is shown with one decimal as 4.8. The
        // usage falls to 0 B as no account's downloads are counted.
        QCOMPARE(signedOut.usageText(), QStringLiteral("0 B / 4.8 GB"));
    }

    // A new download folder hides the downloads of the former one: the
    // page offers to move them, the button moves them (the list shows them
    // again and the page tells how many), and the offer goes.
    void downloadsOfTheFormerFolderAreMovedFromThePage() {
        RouterScene scene;
        QTemporaryDir appData;
        scene.container().overrideWithValue(offlineApplicationDataDirectoryProvider,
                                            std::make_shared<QString>(appData.path()));
        // The test keeps its own pointer to the picker, so the answer can be set later, once a
        // download exists in the first folder.
        auto picker = std::make_shared<FixedPicker>();
        scene.container().overrideWithValue<OfflineDownloadDirectoryPicker>(offlineDownloadDirectoryPickerProvider, picker);
        registerOfflineRoutes(scene.server());
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(960, 760));
        scene.router().go(QStringLiteral("/downloads"));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("offline-downloads-page")), 20000);
        // The empty list says so beside a download icon; no move is offered.
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("offline-downloads-message-card-icon")), 20000);
        QCOMPARE(QQmlProperty::read(scene.findVisible(QStringLiteral("offline-downloads-message-card-icon")), "name").toString(),
                 QStringLiteral("download"));
        QVERIFY(!scene.findVisible(QStringLiteral("offline-transfer-section")));

        auto downloads = scene.container().read(offlineDownloadsControllerProvider);
        awaitTask(downloads->downloadTrack(toneTrack(QStringLiteral("1"), QStringLiteral("Harbour Lights"))));
        QTRY_VERIFY_WITH_TIMEOUT(downloads->state()->task(QStringLiteral("1")) &&
                                     downloads->state()->task(QStringLiteral("1"))->status == OfflineDownloadStatus::completed,
                                 30000);
        // The chosen folder lies inside the temporary directory and is not created here. It holds
        // no downloads at the moment of the switch.
        const QString chosen = appData.filePath(QStringLiteral("music-offline"));
        picker->answer = chosen;
        click(scene, scene.findVisible(QStringLiteral("offline-directory-card")));
        // The state is checked for null on each try, as it may be missing for a while when the
        // folder changes.
        QTRY_VERIFY_WITH_TIMEOUT(downloads->state() && downloads->state()->directoryPath == chosen, 20000);
        // The list now describes the new folder, where track 1 is not recorded. Its files are
        // still in the former one, which is what the move below relies on.
        QVERIFY(!downloads->state()->task(QStringLiteral("1")));

        QQuickItem *button = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((button = scene.findVisible(QStringLiteral("offline-transfer-downloads"))), 20000);
        QCOMPARE(textOf(scene.findVisible(QStringLiteral("offline-transfer-hint"))),
                 QStringLiteral("Move the songs, lyrics and covers of the former download folder into the current one."));
        QCOMPARE(QQmlProperty::read(button, "text").toString(), QStringLiteral("Move existing downloads"));
        // The move has its own icon, the storage its own: neither is the folder card's.
        QCOMPARE(QQmlProperty::read(scene.findVisible(QStringLiteral("offline-transfer-icon")), "name").toString(),
                 QStringLiteral("folderMove"));
        QCOMPARE(QQmlProperty::read(scene.findVisible(QStringLiteral("offline-storage-icon")), "name").toString(),
                 QStringLiteral("storage"));
        // Positions must have come to rest before the click, because the click is aimed at
        // coordinates taken from the button's present place.
        scene.settle();
        click(scene, button);
        // The count is 1 because one track was downloaded before the folder was changed.
        QTRY_COMPARE_WITH_TIMEOUT(textOf(scene.findVisible(QStringLiteral("offline-downloads-snack"))),
                                  QStringLiteral("Moved 1 song(s)."), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(downloads->state() && downloads->state()->task(QStringLiteral("1")) &&
                                     downloads->state()->task(QStringLiteral("1"))->status == OfflineDownloadStatus::completed,
                                 20000);
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("offline-task-card-1")), 20000);
        QTRY_VERIFY(!scene.findVisible(QStringLiteral("offline-transfer-section")));
        // The remembered source folder must be gone as well. A hidden section alone would not show
        // that the offer is really used up.
        QVERIFY(!scene.container().read(offlineDownloadDirectoryStoreProvider)->readMigrationSource());

        // Signed out, no move is offered.
        QVERIFY(scene.signOut());
        OfflineDownloadsPageModel signedOut;
        QTRY_VERIFY_WITH_TIMEOUT(signedOut.status() == QLatin1String("data") && !signedOut.signedIn(), 20000);
        QVERIFY(!signedOut.canTransfer());
    }

    // The quota slider's handle is round, in the accent colour of the filled
    // track and big enough to take hold of; dragging it to the start of the
    // track sets the smallest quota.
    void theQuotaHandleIsDrawnAndDragged() {
        RouterScene scene;
        QTemporaryDir appData;
        scene.container().overrideWithValue(offlineApplicationDataDirectoryProvider,
                                            std::make_shared<QString>(appData.path()));
        registerOfflineRoutes(scene.server());
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(960, 760));
        scene.router().go(QStringLiteral("/downloads"));
        QQuickItem *slider = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((slider = scene.findVisible(QStringLiteral("offline-quota-slider"))), 20000);
        // The slider can be visible before it is enabled, and the drag below needs it enabled.
        QTRY_VERIFY(slider->isEnabled());
        auto *handle = qvariant_cast<QQuickItem *>(slider->property("handle"));
        QVERIFY(handle);
        scene.settle();
        // Sixteen units each way is the least size accepted here; the message prints the real size
        // when the check fails.
        QVERIFY2(handle->width() >= 16 && handle->height() >= 16,
                 qPrintable(QStringLiteral("handle %1x%2").arg(handle->width()).arg(handle->height())));
        QVERIFY(handle->x() > 20);  // the demo quota is above the smallest one

        const QImage frame = scene.grab();
        const qreal ratio = frame.width() / scene.window().width();
        const QPointF handleCenter = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2));
        // This point lies 6 units in from the slider's left edge, on the filled side, since the
        // handle was just found to start beyond 20.
        const QPointF fillStart = slider->mapToScene(QPointF(6, slider->height() / 2));
        const QColor handleColour = frame.pixelColor((handleCenter * ratio).toPoint());
        const QColor fillColour = frame.pixelColor((fillStart * ratio).toPoint());
        // The three channel differences are added up, from 0 for equal colours to 765 for black
        // against white. Differences of 10, 12 and 8 give 30 and pass under the limit of 60, so
        // slight blending is tolerated while another colour is not.
        const int distance = qAbs(handleColour.red() - fillColour.red()) + qAbs(handleColour.green() - fillColour.green()) +
                             qAbs(handleColour.blue() - fillColour.blue());
        QVERIFY2(distance < 60, qPrintable(QStringLiteral("handle %1, filled track %2")
                                               .arg(handleColour.name(), fillColour.name())));

        auto downloads = scene.container().read(offlineDownloadsControllerProvider);
        const qint64 smallest = qint64(slider->property("from").toDouble());
        // The quota has to start above the minimum, or the last check would hold even if the drag
        // did nothing.
        QVERIFY(downloads->state()->quotaBytes > smallest);
        const QPoint start = handleCenter.toPoint();
        // With the handle at x = 200 the reach is 260, so the pointer ends well to the left of the
        // slider and the value has to stop at its lower end.
        const int reach = int(handle->x()) + 60;  // past the start of the track
        QTest::mousePress(&scene.window(), Qt::LeftButton, Qt::NoModifier, start);
        // The way is split into ten moves, as a hand would drag: with a reach of 260 they lie 26
        // apart. The tenth ends on the very point where the button is released.
        for (int step = 1; step <= 10; ++step) QTest::mouseMove(&scene.window(), start - QPoint(reach * step / 10, 0));
        QTest::mouseRelease(&scene.window(), Qt::LeftButton, Qt::NoModifier, start - QPoint(reach, 0));
        QTRY_COMPARE_WITH_TIMEOUT(downloads->state()->quotaBytes, smallest, 10000);
    }

    // Without a desktop portal no folder chooser can open: the page says so,
    // rather than asking to grant access again.
    void aMissingPortalIsNamed() {
        RouterScene scene;
        QTemporaryDir appData;
        scene.container().overrideWithValue(offlineApplicationDataDirectoryProvider,
                                            std::make_shared<QString>(appData.path()));
        scene.container().overrideWithValue<OfflineDownloadDirectoryPicker>(
            offlineDownloadDirectoryPickerProvider, std::make_shared<NoPortalPicker>());
        registerOfflineRoutes(scene.server());
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        // No window is shown here. The message is a signal of the model, so the model alone is
        // enough to test it.
        OfflineDownloadsPageModel page;
        QTRY_VERIFY_WITH_TIMEOUT(page.status() == QLatin1String("data"), 20000);
        // The spy is attached before the chooser is asked for, so a message sent during the call
        // itself is counted too.
        QSignalSpy messages(&page, &OfflineDownloadsPageModel::messageRequested);
        page.selectDirectory();
        // Exactly one message may come: the failure must be reported, and reported once.
        QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 10000);
        QCOMPARE(messages.first().first().toString(),
                 QStringLiteral("No folder chooser could be opened: the desktop portal (xdg-desktop-portal) is not "
                                "running on this system."));
    }
};

// The test class is declared in this source file, so the moc output has to be included below for
// its slots to be found.
MORAVINE_TEST_MAIN(OfflineDownloadsPageTest)
#include "tst_offline_downloads_page.moc"
