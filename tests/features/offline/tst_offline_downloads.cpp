// Offline downloads as the app wires them: a signed-in account on the fake
// Moravine server, the downloads controller and the playback cache over real
// folders in a temporary directory, and the player's resolver chain. A
// downloaded track plays from disk with the server stopped (real libmpv,
// ao=null); a batch download keeps at most three transfers in flight; pause,
// resume and delete follow their rules; a playback-cache quota of 0 empties
// the cache; a chosen folder that cannot be written is reported.

#include "core/media/media_engine.h"
#include "core/network/media_access_token.h"
#include "core/providers/provider_container.h"
#include "core/storage/preference_store.h"
#include "features/auth/application/auth_controller.h"
#include "features/offline/application/offline_downloads_controller.h"
#include "features/offline/application/offline_providers.h"
#include "features/offline/application/playback_cache_controller.h"
#include "features/offline/domain/offline_errors.h"
#include "features/player/application/player_controller.h"
#include "features/player/data/mpv_audio_player_backend.h"
#include "features/tracks/presentation/tracks_page_controller.h"
#include "features/offline/presentation/offline_downloads_page_model.h"
#include "l10n/app_localizations.h"
#include "support/await_task.h"
#include "support/fake_offline_routes.h"
#include "support/sign_in_world.h"
#include "support/test_env.h"
#include "offline_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace moravine;
using namespace moravine::test;

// Each test slot runs in a world built anew by init(): a fake server, a signed-in account, a
// provider container with overridden paths and audio output, and an empty temporary folder. Tests
// act through controllers read from that container and judge the outcome by the state these
// publish, by the file the resolver gives back and by the requests the fake media backend has
// recorded. A controller call usually ends before the work it started, so awaitTask covers the
// call and a QTRY macro the transfer that goes on behind it. The helpers read their provider at
// each call, because several tests invalidate providers midway.
class OfflineDownloadsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<SignInWorld> _world;
    // The test's handle on the server side: fields changed here shape later answers (speed, forced
    // status, artwork), and its request log shows what the app really asked for.
    std::shared_ptr<FakeOfflineMediaBackend> _media;
    // Held by pointer so that each test gets an empty directory and cleanup() can choose when it
    // is deleted.
    std::unique_ptr<QTemporaryDir> _appData;

    ProviderContainer &container() { return _world->container(); }
    std::shared_ptr<OfflineDownloadsController> downloads() { return container().read(offlineDownloadsControllerProvider); }
    std::shared_ptr<PlaybackCacheController> cache() { return container().read(playbackCacheControllerProvider); }

    // Gives nullopt both when there is no state and when the track has no task. A test that means
    // "not downloaded" therefore has to know already that the state is there.
    std::optional<OfflineDownloadStatus> statusOf(const QString &trackId) {
        const auto &state = downloads()->state();
        if (!state) return std::nullopt;
        // The task pointer is used within this call alone and the status leaves as a copy, so
        // callers hold nothing that a later state change could invalidate.
        const OfflineDownloadTask *task = state->task(trackId);
        return task ? std::optional(task->status) : std::nullopt;
    }

    // An answer may be a finished download or a file of the playback cache; tests that care which
    // one look for "/playback-cache/" in its path.
    std::optional<QUrl> resolve(const QString &trackId) {
        return awaitTask(container().read(offlinePlaybackSourceResolverProvider)->resolve(trackId));
    }

    // The staged and finished files of the signed-in account's downloads.
    QStringList accountFiles() {
        // There is no repository while, for one, the chosen folder cannot be used. The list is
        // then empty, which a check for absent names passes.
        auto repository = container().read(offlineCacheRepositoryProvider)->repository;
        if (!repository) return {};
        QStringList names;
        // Lists plain files directly in the scope directory, without going into subfolders.
        for (const QFileInfo &info : QDir(repository->scopeDirectory()).entryInfoList(QDir::Files))
            if (!info.fileName().endsWith(QLatin1String(".json"))) names << info.fileName();
        return names;
    }

    // One chunk of 2048 bytes each 60 ms is about 34 kB per second, slow enough for a transfer to
    // be counted, paused or deleted while it runs. Tests that want the rest at full speed set
    // trickleChunkBytes back to 0.
    void slowDownMedia() {
        _media->trickleChunkBytes = 2048;
        _media->trickleDelayMs = 60;
    }

    // downloadTrack ends once the track is taken on, not once its bytes are there, hence the wait
    // for up to 30 seconds. A QTRY failure returns from this helper and not from the test that
    // called it.
    void downloadToEnd(const QString &trackId) {
        awaitTask(downloads()->downloadTrack(toneTrack(trackId)));
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(trackId), std::optional(OfflineDownloadStatus::completed), 30000);
    }

private slots:
    // Qt Test runs this once, ahead of the first init(), so the engine is ready before a test
    // builds a player.
    void initTestCase() { MediaEngine::ensureInitialized(); }

    void init() {
        // The token and the repository's process state are static and outlive a container. Without
        // these two calls a test could start with what the one before it left.
        MediaAccessToken::clear();
        OfflineCacheRepository::resetProcessStateForTests();
        _world = std::make_unique<SignInWorld>();
        QVERIFY(_world->listening());
        _media = registerOfflineRoutes(*_world->server);
        _appData = std::make_unique<QTemporaryDir>();
        // Both overrides come before the sign-in and before the first read of the offline and
        // player providers, so that the controllers are built with the temporary folder and the
        // silent output.
        container().overrideWithValue(offlineApplicationDataDirectoryProvider, std::make_shared<QString>(_appData->path()));
        container().overrideWithValue(playerEngineOptionsProvider,
                                      std::make_shared<MpvAudioPlayerBackend::Options>(
                                          MpvAudioPlayerBackend::Options{{{"ao", "null"}}}));
        _world->accounts->addUser({QStringLiteral("u1"), QStringLiteral("Alice"), QStringLiteral("secret")});
        _world->configure(_world->serverUrl());
        _world->signIn(QStringLiteral("alice"), QStringLiteral("secret"));
        // Sign-in reaches the downloads controller asynchronously. Waiting here is what lets the
        // tests dereference state() from their first line on.
        QTRY_VERIFY_WITH_TIMEOUT(downloads()->state() && downloads()->state()->signedIn, 20000);
    }

    void cleanup() {
        // The world goes before the directory, since its controllers and player may still have
        // files open there and QTemporaryDir deletes the folder when destroyed. The token is
        // cleared last, so that nothing done while the world closes can leave one behind.
        _world.reset();
        _appData.reset();
        MediaAccessToken::clear();
    }

    // Follows track 7 from the controller to the disk, the tracks page and a second sign-in. Track
    // 8 is added and deleted on the way, so that 7 shows what must stay untouched.
    void downloadLeavesACompletedEntryThatTheResolverFinds() {
        downloadToEnd(QStringLiteral("7"));

        // A copy, because the task pointer taken below leads into it and must stay valid while the
        // controller moves on.
        const auto state = *downloads()->state();
        QCOMPARE(state.directoryPath, QDir(_appData->path()).filePath(QStringLiteral("moravine-offline")));
        const OfflineDownloadTask *task = state.task(QStringLiteral("7"));
        QCOMPARE(task->id, QStringLiteral("offline-download:7"));
        QCOMPARE(task->sourceUri.path(), QStringLiteral("/api/v1/tracks/7/offline"));
        QCOMPARE(task->trackSnapshot.title, std::optional(QStringLiteral("Tone 7")));
        // A lower bound, since the used space may count more than the audio bytes.
        QVERIFY(state.usedBytes >= _media->mediaFor(QStringLiteral("7")).bytes.size());
        // The first recorded request belongs to track 7, as init() downloads nothing.
        QCOMPARE(_media->requests.first().embed, QStringLiteral("tags"));

        // The content is compared byte for byte with what the server holds, and a track never
        // downloaded has to resolve to nothing.
        const std::optional<QUrl> file = resolve(QStringLiteral("7"));
        QVERIFY(file && file->isLocalFile());
        QCOMPARE(readFile(file->toLocalFile()), _media->mediaFor(QStringLiteral("7")).bytes);
        QVERIFY(!resolve(QStringLiteral("8")));

        const auto completed = container().read(offlineCompletedDownloadTasksProvider);
        QCOMPARE(completed->tasks.size(), 1);

        // The tracks page's "downloaded" section lists it, and its delete
        // action removes the download.
        TracksPageController page;
        page.selectSection(QStringLiteral("downloaded"));
        QTRY_COMPARE_WITH_TIMEOUT(page.sectionTracks()->count(), 1, 10000);
        QCOMPARE(page.sectionTracks()->tracks().first().title, QStringLiteral("Tone 7"));
        // A second download while the page is open shows that the section follows new downloads
        // and is not a list taken once when it was selected.
        downloadToEnd(QStringLiteral("8"));
        QTRY_COMPARE_WITH_TIMEOUT(page.sectionTracks()->count(), 2, 10000);
        // The menu action only asks; the download goes once confirmed, with
        // no message: the row leaving the list says it.
        QSignalSpy asked(&page, &TracksPageController::deleteDownloadConfirmationRequested);
        // This spy stays in use to the end: it must be empty after the confirmed delete of track 8
        // and hold exactly one message after the attempt made while signed out.
        QSignalSpy messages(&page, &TracksPageController::messageRequested);
        page.triggerMenuAction(QStringLiteral("8"), QStringLiteral("deleteDownload"));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().at(0).toString(), QStringLiteral("8"));
        QCOMPARE(asked.first().at(1).toString(), QStringLiteral("Tone 8"));
        // That something does not happen cannot be polled for. The fixed wait gives a delete that
        // did not wait for confirmation the time to show.
        QTest::qWait(200);
        QCOMPARE(page.sectionTracks()->count(), 2);
        QVERIFY(resolve(QStringLiteral("8")));
        page.confirmDeleteDownload(QStringLiteral("8"));
        QTRY_COMPARE_WITH_TIMEOUT(page.sectionTracks()->count(), 1, 10000);
        QVERIFY(!resolve(QStringLiteral("8")));
        QTest::qWait(200);
        QCOMPARE(messages.size(), 0);

        // Rebuilt from disk (a new sign-in) the download is still there.
        awaitTask(_world->auth()->logout());
        // After logout the state is still present, with signedIn false and no tasks. The file of
        // track 7 stays on disk, yet the resolver must not give it out until its account is back.
        QTRY_VERIFY_WITH_TIMEOUT(downloads()->state() && !downloads()->state()->signedIn, 20000);
        QVERIFY(downloads()->state()->tasks.isEmpty());
        QVERIFY(!resolve(QStringLiteral("7")));
        // Signed out there is nothing to delete from: the failure is told.
        page.confirmDeleteDownload(QStringLiteral("7"));
        QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 10000);
        QCOMPARE(messages.last().first().toString(),
                 AppLocalizations::of().text(QStringLiteral("libraryPage.deleteDownloadFailed")));
        _world->signIn(QStringLiteral("alice"), QStringLiteral("secret"));
        QTRY_VERIFY_WITH_TIMEOUT(downloads()->state() && downloads()->state()->signedIn, 20000);
        // Checked without a further wait: the state that reports signedIn must already carry the
        // tasks read from disk.
        QCOMPARE(statusOf(QStringLiteral("7")), std::optional(OfflineDownloadStatus::completed));
    }

    // Resolving comes before the server stops, so the test first knows that the file exists.
    void downloadedTrackPlaysWithTheServerStopped() {
        downloadToEnd(QStringLiteral("5"));
        const QUrl file = *resolve(QStringLiteral("5"));
        // From here on no request can be answered, so the player can reach playing only from the
        // local file.
        _world->server->stop();

        auto player = container().read(playerControllerProvider);
        awaitTask(player->setQueue({toneTrack(QStringLiteral("5"))}, 0));
        QTRY_COMPARE_WITH_TIMEOUT(player->state().status, PlaybackStatus::playing, 30000);
        QCOMPARE(player->state().currentTrack->id, QStringLiteral("5"));
        // Playing must leave the download in place, neither moved nor used up.
        QVERIFY(QFileInfo::exists(file.toLocalFile()));
    }

    // With both settings on a streamed track could be stored twice; the download has to win and
    // the cache has to stay out of it.
    void streamedTrackIsDownloadedWhenBothAutomaticSettingsAreOn() {
        container().read(autoDownloadPlaybackControllerProvider)->setEnabled(true);
        container().read(autoCachePlaybackControllerProvider)->setEnabled(true);
        // Shows that the switch reached the stored preferences and not just the running
        // controller.
        QCOMPARE(_world->prefs->getBool(QStringLiteral("offline.auto_download_playback.v1")), std::optional(true));

        auto player = container().read(playerControllerProvider);
        awaitTask(player->setQueue({toneTrack(QStringLiteral("21"))}, 0));
        QTRY_COMPARE_WITH_TIMEOUT(player->state().status, PlaybackStatus::playing, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(QStringLiteral("21")), std::optional(OfflineDownloadStatus::completed), 30000);
        // The track ends in one place: the cache is neither fetching it nor holding any bytes.
        QVERIFY(!cache()->isCaching(QStringLiteral("21")));
        QCOMPARE(cache()->state()->usedBytes, 0);

        // Only the download setting off: the next streamed track is cached.
        container().read(autoDownloadPlaybackControllerProvider)->setEnabled(false);
        awaitTask(player->setQueue({toneTrack(QStringLiteral("22"))}, 0));
        // Both halves are needed. isCaching is also false before caching has begun, and bytes may
        // be counted before it has ended. As usedBytes was 0 above, bytes found now belong to
        // track 22.
        QTRY_VERIFY_WITH_TIMEOUT(cache()->state()->usedBytes > 0 && !cache()->isCaching(QStringLiteral("22")), 30000);
        QVERIFY(!statusOf(QStringLiteral("22")));
        QVERIFY(resolve(QStringLiteral("22"))->toLocalFile().contains(QStringLiteral("/playback-cache/")));
    }

    // The limit is measured in two ways, by the controller's own count of running downloads and by
    // the tasks whose published status is downloading.
    void batchDownloadKeepsAtMostThreeInFlight() {
        slowDownMedia();
        auto controller = downloads();
        int mostRunning = 0;
        int mostDownloading = 0;
        // Sampling on each stateChanged catches a peak that comes and goes between two steps of
        // the test.
        connect(controller.get(), &OfflineDownloadsController::stateChanged, this, [&] {
            mostRunning = std::max(mostRunning, controller->runningDownloads());
            int downloading = 0;
            for (const auto &task : controller->state()->tasks)
                if (task.status == OfflineDownloadStatus::downloading) ++downloading;
            mostDownloading = std::max(mostDownloading, downloading);
        });
        // Each await ends when its track is taken on, so the ten calls are through long before the
        // slowed transfers are.
        for (int i = 0; i < 10; ++i) awaitTask(controller->downloadTrack(toneTrack(QString::number(100 + i))));
        QCOMPARE(controller->runningDownloads(), 3);
        int queued = 0;
        for (const auto &task : controller->state()->tasks)
            if (task.status == OfflineDownloadStatus::queued) ++queued;
        // Ten tracks and three slots leave at least seven waiting. The bound leaves room for a
        // task that has its slot but is not yet marked as downloading.
        QVERIFY(queued >= 7);

        // The macro evaluates its expression again at each poll, and calling the lambda in place
        // makes it go through the ten statuses afresh each time. The long limit allows for slowed
        // transfers that run three at a time.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (int i = 0; i < 10; ++i)
                    if (statusOf(QString::number(100 + i)) != OfflineDownloadStatus::completed) return false;
                return true;
            }(),
            120000);
        // Exactly 3 shows that the slots were filled and not merely limited. The count by status
        // gets an upper bound only, since a status may follow its slot with a delay.
        QCOMPARE(mostRunning, 3);
        QVERIFY(mostDownloading <= 3);
        QCOMPARE(controller->runningDownloads(), 0);
        // One request for each track: nothing was fetched twice or tried again.
        QCOMPARE(_media->requests.size(), 10);
    }

    // Downloads still waiting for a slot when the state is rebuilt (a new
    // sign-in state) or the app starts again are not forgotten: each is
    // queued again, the ones that had begun show as paused, and every one
    // ends with its file.
    void queuedDownloadsOutliveARebuild_data() {
        QTest::addColumn<bool>("restart");
        QTest::newRow("rebuild") << false;
        QTest::newRow("restart") << true;
    }

    void queuedDownloadsOutliveARebuild() {
        QFETCH(bool, restart);
        slowDownMedia();
        QStringList ids;
        // Eight tracks, 300 to 307, for three slots: five are still waiting when the rebuild
        // comes.
        for (int i = 0; i < 8; ++i) ids << QString::number(300 + i);
        for (const QString &id : ids) awaitTask(downloads()->downloadTrack(toneTrack(id)));
        QCOMPARE(downloads()->runningDownloads(), 3);
        // The first track must have received bytes before the rebuild, so that it counts as begun
        // and has to come back as paused. The other running ones may or may not have got that far.
        QTRY_VERIFY_WITH_TIMEOUT(downloads()->state()->task(ids.first())->downloadedBytes > 0, 30000);

        if (restart) {
            // A restart drops more than a rebuild does: the controller is invalidated too, and the
            // process state is reset before the repository is built again. What comes back then
            // has to come from what was stored.
            container().invalidate(offlineDownloadsControllerProvider);
            OfflineCacheRepository::resetProcessStateForTests();
            container().invalidate(offlineCacheRepositoryProvider);
        } else {
            container().invalidate(offlineCacheRepositoryProvider);
        }
        QTRY_VERIFY_WITH_TIMEOUT(downloads()->state() && downloads()->state()->signedIn, 20000);
        for (const QString &id : ids) QVERIFY2(statusOf(id), qPrintable(id));
        QCOMPARE(statusOf(ids.first()), std::optional(OfflineDownloadStatus::paused));
        // Track 307 was the eighth in line for three slots, so its title shows that the snapshot
        // of a track that was merely queued outlives the rebuild as well.
        QCOMPARE(downloads()->state()->task(ids.last())->trackSnapshot.title, std::optional(QStringLiteral("Tone 307")));
        auto controller = downloads();
        // Starts from the present count, because the connection below sees later changes only. The
        // controller was read again after the rebuild, so that the count and the signal come from
        // the one now in use.
        int mostRunning = controller->runningDownloads();
        connect(controller.get(), &OfflineDownloadsController::stateChanged, this,
                [&] { mostRunning = std::max(mostRunning, controller->runningDownloads()); });

        // The point of the slow transfers was the rebuild; from here the files may arrive at full
        // speed.
        _media->trickleChunkBytes = 0;
        // The ones that had begun wait for the listener; the others go on.
        for (const QString &id : ids)
            if (statusOf(id) == OfflineDownloadStatus::paused) awaitTask(downloads()->resume(id));
        for (const QString &id : ids) {
            QTRY_COMPARE_WITH_TIMEOUT(statusOf(id), std::optional(OfflineDownloadStatus::completed), 60000);
            const std::optional<QUrl> file = resolve(id);
            QVERIFY2(file && file->isLocalFile(), qPrintable(id));
            // Compared by content, since a file put together from a partial download and a resumed
            // request could have the right length and still be wrong.
            QCOMPARE(readFile(file->toLocalFile()), _media->mediaFor(id).bytes);
        }
        QVERIFY(mostRunning <= OfflineDownloadsController::kMaxRunningDownloads);
        // Nothing is left waiting: a later build starts nothing again.
        const qsizetype requests = _media->requests.size();
        container().invalidate(offlineCacheRepositoryProvider);
        QTRY_VERIFY_WITH_TIMEOUT(downloads()->state() && downloads()->state()->signedIn, 20000);
        // Gives a download started by mistake the time to reach the server before the counts are
        // compared.
        QTest::qWait(200);
        QCOMPARE(_media->requests.size(), requests);
        QCOMPARE(downloads()->runningDownloads(), 0);
    }

    // Each row gives the status to start from, one call, and the result. A result of "completed"
    // is waited for; "gone" and the other statuses must hold as soon as the call has ended.
    void pauseResumeDelete_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("expected");  // a status name, or "gone"

        QTest::newRow("pause downloading") << "downloading" << "pause" << "paused";
        // Resuming what already runs changes nothing.
        QTest::newRow("resume downloading") << "downloading" << "resume" << "downloading";
        QTest::newRow("delete downloading") << "downloading" << "delete" << "gone";
        // Pausing acts on a download that runs; one still waiting for a slot keeps its place in
        // the queue.
        QTest::newRow("pause queued") << "queued" << "pause" << "queued";
        QTest::newRow("delete queued") << "queued" << "delete" << "gone";
        QTest::newRow("resume paused") << "paused" << "resume" << "completed";
        QTest::newRow("resume failed") << "failed" << "resume" << "completed";
        QTest::newRow("resume completed") << "completed" << "resume" << "completed";
        QTest::newRow("delete completed") << "completed" << "delete" << "gone";
        QTest::newRow("delete failed") << "failed" << "delete" << "gone";
    }

    // Brings track 42 into the starting status, makes the one call, then checks the status, the
    // resolver, the files and the requests as the row needs.
    void pauseResumeDelete() {
        QFETCH(QString, start);
        QFETCH(QString, action);
        QFETCH(QString, expected);
        const QString id = QStringLiteral("42");
        auto controller = downloads();

        if (start == QLatin1String("completed")) {
            downloadToEnd(id);
        } else if (start == QLatin1String("failed")) {
            // The server answers with 500 until the failure is recorded. The reset afterwards lets
            // a later resume meet a working server.
            _media->forcedStatus = 500;
            awaitTask(controller->downloadTrack(toneTrack(id)));
            QTRY_COMPARE_WITH_TIMEOUT(statusOf(id), std::optional(OfflineDownloadStatus::failed), 30000);
            _media->forcedStatus.reset();
        } else {
            slowDownMedia();
            // Tracks 900 to 902 take the three slots first, so 42 has to wait.
            if (start == QLatin1String("queued"))
                for (int i = 0; i < 3; ++i) awaitTask(controller->downloadTrack(toneTrack(QString::number(900 + i))));
            awaitTask(controller->downloadTrack(toneTrack(id)));
            if (start == QLatin1String("queued")) {
                QCOMPARE(statusOf(id), std::optional(OfflineDownloadStatus::queued));
            } else {
                // The status alone would not do. Bytes must have arrived, because the range check
                // after a resume and the byte check after a pause both rest on a partial download.
                QTRY_VERIFY_WITH_TIMEOUT(controller->state()->task(id)->status == OfflineDownloadStatus::downloading &&
                                             controller->state()->task(id)->downloadedBytes > 0,
                                         30000);
            }
            if (start == QLatin1String("paused")) {
                awaitTask(controller->pause(id));
                QCOMPARE(statusOf(id), std::optional(OfflineDownloadStatus::paused));
                // The status may turn to paused before the transfer has given up its slot. Waiting
                // for 0 keeps the resume below from meeting the old transfer.
                QTRY_COMPARE_WITH_TIMEOUT(controller->runningDownloads(), 0, 30000);
            }
        }
        // Taken after the setup, so that only requests caused by the action make a difference.
        const qsizetype requestsBefore = _media->requests.size();
        // Rows that start from downloading or queued keep the slow server; at full speed the track
        // could be completed before its status is checked.
        if (start != QLatin1String("downloading") && start != QLatin1String("queued")) _media->trickleChunkBytes = 0;

        if (action == QLatin1String("pause")) awaitTask(controller->pause(id));
        if (action == QLatin1String("resume")) awaitTask(controller->resume(id));
        if (action == QLatin1String("delete")) awaitTask(controller->deleteDownload(id));

        if (expected == QLatin1String("gone")) {
            QVERIFY(!statusOf(id));
            QVERIFY(!resolve(id));
            // Looking for the key anywhere in a name covers staged and finished files alike,
            // whatever their ending.
            const QString key = offlineTrackKey(id);
            for (const QString &name : accountFiles()) QVERIFY2(!name.contains(key), qPrintable(name));
        } else if (expected == QLatin1String("completed")) {
            QTRY_COMPARE_WITH_TIMEOUT(statusOf(id), std::optional(OfflineDownloadStatus::completed), 30000);
            QVERIFY(resolve(id));
            if (start == QLatin1String("completed")) {
                // Resuming a finished download must not fetch it again.
                QCOMPARE(_media->requests.size(), requestsBefore);
            } else if (start == QLatin1String("paused")) {
                // Resumed from the partial download, not from the start.
                QVERIFY(!_media->requests.last().range.isEmpty());
            }
        } else {
            // The name carries its type in front, so "paused" in the row is compared as
            // "OfflineDownloadStatus.paused".
            QCOMPARE(offlineDownloadStatusName(*statusOf(id)), QStringLiteral("OfflineDownloadStatus.") + expected);
        }
        // The transfer ends some time after the pause. Once its slot is free the status must still
        // be paused and the received bytes still counted, so the ending transfer must not
        // overwrite either.
        if (start == QLatin1String("downloading") && action == QLatin1String("pause")) {
            QTRY_COMPARE_WITH_TIMEOUT(controller->runningDownloads(), 0, 30000);
            QCOMPARE(statusOf(id), std::optional(OfflineDownloadStatus::paused));
            QVERIFY(controller->state()->task(id)->downloadedBytes > 0);
        }
    }

    void quotaIsStoredAndANegativeOneRefused() {
        auto controller = downloads();
        QCOMPARE(controller->state()->quotaBytes, kOfflineQuotaDefaultBytes);
        // The refusal comes out of awaitTask as an exception. The lowest quota accepted is 0, as
        // the next call shows.
        QVERIFY_THROWS_EXCEPTION(OfflineArgumentError, awaitTask(controller->setQuotaBytes(-1)));
        awaitTask(controller->setQuotaBytes(0));
        QCOMPARE(controller->state()->quotaBytes, 0);
        // 0 is stored as a value of its own and not taken for an unset preference.
        QCOMPARE(_world->prefs->getInt(QStringLiteral("offline_cache_quota_bytes.v1")), std::optional<qint64>(0));

        // A quota of 0 refuses every download that needs bytes.
        awaitTask(controller->downloadTrack(toneTrack(QStringLiteral("3"))));
        // The call itself does not throw: the track is taken on and then fails, so the refusal
        // shows as a failed task.
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(QStringLiteral("3")), std::optional(OfflineDownloadStatus::failed), 30000);
        QVERIFY(!resolve(QStringLiteral("3")));
    }

    void playbackCacheQuotaZeroEmptiesTheCache() {
        auto controller = cache();
        QVERIFY(controller->state() && controller->state()->available);
        QCOMPARE(controller->state()->quotaBytes, kPlaybackCacheQuotaDefaultBytes);
        awaitTask(controller->cacheTrack(toneTrack(QStringLiteral("11"))));
        awaitTask(controller->cacheTrack(toneTrack(QStringLiteral("12"))));
        // isCaching only tells that nothing is being fetched, so the resolver is asked afterwards
        // whether the files are really there.
        QTRY_VERIFY_WITH_TIMEOUT(!controller->isCaching(QStringLiteral("11")) && !controller->isCaching(QStringLiteral("12")),
                                 30000);
        const std::optional<QUrl> cached = resolve(QStringLiteral("11"));
        QVERIFY(cached);
        QVERIFY(cached->toLocalFile().contains(QStringLiteral("/playback-cache/")));
        QVERIFY(resolve(QStringLiteral("12")));
        QVERIFY(controller->state()->usedBytes > 0);

        // The cache is emptied within the awaited call, which is why usage and files are checked
        // at once, without polling.
        awaitTask(controller->setQuotaBytes(0));
        QCOMPARE(controller->state()->quotaBytes, 0);
        QCOMPARE(controller->state()->usedBytes, 0);
        QVERIFY(!resolve(QStringLiteral("11")));
        QVERIFY(!resolve(QStringLiteral("12")));

        // A download the user asked for wins over the playback cache.
        downloadToEnd(QStringLiteral("11"));
        QVERIFY(!resolve(QStringLiteral("11"))->toLocalFile().contains(QStringLiteral("/playback-cache/")));
    }

    // A chosen folder that can still be read but no longer written: its
    // downloads keep playing, new ones are refused with the reason, and the
    // page says why.
    void readOnlyChosenFolderKeepsItsDownloadsPlaying() {
        auto picker = std::make_shared<FixedPicker>();
        // The interface is named explicitly because picker points to a FixedPicker, from which it
        // would not be deduced.
        container().overrideWithValue<OfflineDownloadDirectoryPicker>(offlineDownloadDirectoryPickerProvider, picker);
        const QString chosen = _appData->filePath(QStringLiteral("music-offline"));
        picker->answer = chosen;
        QVERIFY(awaitTask(downloads()->selectDownloadDirectory()));
        // The new folder takes effect asynchronously. A download started before the path has
        // changed could still go to the former one.
        QTRY_VERIFY_WITH_TIMEOUT(downloads()->state() && downloads()->state()->directoryPath == chosen, 20000);
        downloadToEnd(QStringLiteral("9"));

        // The write probe cannot be created there any more (a folder in its
        // way stops root as well as anyone).
        QVERIFY(QDir().mkpath(QDir(chosen).filePath(QStringLiteral(".moravine-write-probe/x"))));
        // Makes the folder be probed again; what was found when it was chosen would otherwise
        // stand.
        container().invalidate(offlineDownloadDirectoryStoreProvider);
        QTRY_VERIFY_WITH_TIMEOUT(downloads()->state() && !downloads()->state()->directoryWriteProblem.isEmpty(), 20000);
        QVERIFY(downloads()->state()->directoryWriteProblem.contains(chosen));
        QCOMPARE(statusOf(QStringLiteral("9")), std::optional(OfflineDownloadStatus::completed));
        const auto source = resolve(QStringLiteral("9"));
        QVERIFY(source);
        QVERIFY(source->toLocalFile().startsWith(chosen + QLatin1Char('/')));
        // Caught by hand because the message matters: it has to name the folder.
        try {
            awaitTask(downloads()->downloadTrack(toneTrack(QStringLiteral("10"))));
            QFAIL("a download into a folder that cannot be written was accepted");
        } catch (const std::exception &error) {
            QVERIFY2(QString::fromUtf8(error.what()).contains(chosen), error.what());
        }
        // The refusal comes before a task is made, unlike a download refused by the quota, which
        // stays in the list as failed.
        QVERIFY(!statusOf(QStringLiteral("10")));

        OfflineDownloadsPageModel page;
        QCOMPARE(page.directoryProblem(), downloads()->state()->directoryWriteProblem);
    }

    // Downloads left in the former folder move into the chosen one; the
    // stored source is cleared and what was read of the current folder
    // before (an artwork answer someone watches) is read again.
    void movingDownloadsIntoTheCurrentFolder() {
        // The source is the current folder: nothing to move.
        const OfflineCacheTransferResult nothing = awaitTask(downloads()->transferDownloadsToCurrentDirectory({}));
        QCOMPARE(nothing.movedEntries, 0);
        QCOMPARE(nothing.movedPartials, 0);
        QVERIFY(!nothing.cancelled);

        // Begins with the eight-byte PNG signature, so it passes where a type is told from the
        // content; the rest is filler. It is set before the download so that it can be stored
        // along with the track.
        _media->artwork.insert(QStringLiteral("7"), QByteArray("\x89PNG\r\n\x1a\nartwork"));
        downloadToEnd(QStringLiteral("7"));
        // Kept now, because the state gives the new path once another folder is chosen.
        const QString former = downloads()->state()->directoryPath;
        auto picker = std::make_shared<FixedPicker>();
        container().overrideWithValue<OfflineDownloadDirectoryPicker>(offlineDownloadDirectoryPickerProvider, picker);
        const QString chosen = _appData->filePath(QStringLiteral("music-offline"));
        picker->answer = chosen;
        QVERIFY(awaitTask(downloads()->selectDownloadDirectory()));
        QTRY_VERIFY_WITH_TIMEOUT(downloads()->state() && downloads()->state()->directoryPath == chosen, 20000);
        auto store = container().read(offlineDownloadDirectoryStoreProvider);
        // Choosing a folder moves nothing by itself. It records the former one as the source, and
        // track 7 is unknown until the transfer has run.
        QCOMPARE(store->readMigrationSource(), std::optional(former));
        QVERIFY(!statusOf(QStringLiteral("7")));

        std::optional<QUrl> shownArtwork;
        // The subscription has to live to the end of the test: it is the watcher whose early
        // answer, no artwork, must be replaced once the files have moved.
        const ProviderSubscription watching = container().listen<OfflineCachedArtworkValue>(
            offlineCachedArtworkUriProvider(QStringLiteral("7")),
            [&](const std::shared_ptr<OfflineCachedArtworkValue> &value) { shownArtwork = value->uri; }, true);
        QVERIFY(!shownArtwork);

        // Stopped before it starts: nothing moves and the source is kept.
        auto stop = std::make_shared<std::atomic_bool>(true);
        // Being stopped is an ordinary result with cancelled set, not an exception. The kept
        // source is what lets the next call do the work.
        const OfflineCacheTransferResult stopped = awaitTask(downloads()->transferDownloadsToCurrentDirectory({}, stop));
        QVERIFY(stopped.cancelled);
        QCOMPARE(stopped.movedEntries, 0);
        QCOMPARE(store->readMigrationSource(), std::optional(former));

        QList<OfflineCacheTransferProgress> progress;
        const OfflineCacheTransferResult moved = awaitTask(downloads()->transferDownloadsToCurrentDirectory(
            [&](OfflineCacheTransferProgress p) { progress.append(p); }));
        // One entry for track 7. Its artwork comes along, as seen below, without being counted as
        // an entry of its own.
        QCOMPARE(moved.movedEntries, 1);
        QVERIFY(!moved.cancelled);
        QCOMPARE(store->readMigrationSource(), std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(QStringLiteral("7")), std::optional(OfflineDownloadStatus::completed), 20000);
        QVERIFY(resolve(QStringLiteral("7"))->toLocalFile().startsWith(chosen + QLatin1Char('/')));
        // Nothing asks for the artwork again here; the new address has to arrive through the
        // subscription made before the move.
        QTRY_VERIFY_WITH_TIMEOUT(shownArtwork.has_value(), 20000);
        QVERIFY2(shownArtwork->toLocalFile().startsWith(chosen + QLatin1Char('/')), qPrintable(shownArtwork->toString()));
        // Polled, so that a report arriving after the transfer's task has ended counts too.
        QTRY_VERIFY(!progress.isEmpty());
    }

    // A track that names its own stream address elsewhere is still cached
    // from the signed-in server; the other address gets no request, so the
    // session's token never goes there.
    void playbackCacheFetchesFromTheActiveServerOnly() {
        FakeMoravineServer other;
        QVERIFY(other.listen());
        // The other server gets the same routes and could serve track 21 itself, so its silence is
        // not for want of an answer.
        const auto otherMedia = registerOfflineRoutes(other);
        Track track = toneTrack(QStringLiteral("21"));
        track.streamUrl = other.url(QStringLiteral("/api/v1/tracks/21/stream")).toString();
        auto controller = cache();
        awaitTask(controller->cacheTrack(track));
        QTRY_VERIFY_WITH_TIMEOUT(!controller->isCaching(QStringLiteral("21")), 30000);
        // Comes before the count on purpose: no requests to the other server would mean little if
        // nothing had been cached at all.
        QVERIFY(resolve(QStringLiteral("21")));
        QCOMPARE(other.requestCount(), 0);
        QVERIFY(!_media->requests.isEmpty());
        QCOMPARE(_media->requests.last().trackId, QStringLiteral("21"));
        // The signed-in server does get a token with the request, so the other half of the rule is
        // checked as well.
        QVERIFY(!_media->requests.last().accessToken.isEmpty());
    }

    void unwritableChosenFolderIsReportedNotReplaced() {
        // A path below a plain file can never be created, whoever runs the test.
        QFile blocker(_appData->filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString unusable = _appData->filePath(QStringLiteral("blocker/downloads"));

        auto picker = std::make_shared<FixedPicker>();
        container().overrideWithValue<OfflineDownloadDirectoryPicker>(offlineDownloadDirectoryPickerProvider, picker);
        picker->answer = unusable;
        // A folder that fails the check is refused with false, and the download folder stays what
        // it was.
        QVERIFY(!awaitTask(downloads()->selectDownloadDirectory()));
        QVERIFY(downloads()->state()->directoryPath.endsWith(QLatin1String("moravine-offline")));

        // A stored choice that cannot be written is an error the page shows,
        // and no download goes to the default folder meanwhile.
        _world->prefs->set(QStringLiteral("offline_download_directory.v1"), unusable);
        // The preference was set past the store, so the store is invalidated to make it read the
        // value again.
        container().invalidate(offlineDownloadDirectoryStoreProvider);
        QTRY_VERIFY_WITH_TIMEOUT(downloads()->error(), 20000);
        // With no repository there is nowhere for a download to go, which is what rules out a
        // quiet return to the default folder.
        QVERIFY(!container().read(offlineCacheRepositoryProvider)->repository);
        QVERIFY_THROWS_EXCEPTION(std::exception, awaitTask(downloads()->downloadTrack(toneTrack(QStringLiteral("9")))));

        // Choosing a usable folder puts it right; the write probe leaves nothing behind.
        const QString chosen = _appData->filePath(QStringLiteral("music-offline"));
        picker->answer = chosen;
        // Choosing has to work from the error state too, when there is no repository to start
        // from.
        QVERIFY(awaitTask(downloads()->selectDownloadDirectory()));
        QTRY_VERIFY_WITH_TIMEOUT(downloads()->state() && downloads()->state()->directoryPath == chosen, 20000);
        QVERIFY(!QFileInfo::exists(QDir(chosen).filePath(QStringLiteral(".moravine-write-probe"))));
        downloadToEnd(QStringLiteral("9"));
        QVERIFY(resolve(QStringLiteral("9"))->toLocalFile().startsWith(chosen + QLatin1Char('/')));
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the moc output is included below, after the full
// definition it needs.
MORAVINE_TEST_MAIN(OfflineDownloadsTest)
#include "tst_offline_downloads.moc"
