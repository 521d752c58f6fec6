// The default download folder of earlier builds lay one level too deep
// ("<data>/Moravine/Moravine/moravine-offline"). An earlier build's
// downloads (a finished one with its cover, a paused one) are made in real
// folders of a temporary directory; at the next start, with no folder
// chosen, they move to "<data>/Moravine/moravine-offline" with the paths in
// their records rewritten, and keep playing and resuming. A move that cannot
// happen (the new place is a file) loses nothing and leaves the old folder
// in use; a folder the listener chose is never touched.

#include "core/diagnostics/diag_log.h"
#include "core/media/media_engine.h"
#include "core/network/media_access_token.h"
#include "core/providers/provider_container.h"
#include "core/storage/preference_store.h"
#include "features/auth/application/auth_controller.h"
#include "features/offline/application/offline_downloads_controller.h"
#include "features/offline/application/offline_providers.h"
#include "features/player/application/player_controller.h"
#include "features/player/data/mpv_audio_player_backend.h"
#include "support/await_task.h"
#include "support/fake_offline_routes.h"
#include "support/sign_in_world.h"
#include "support/test_env.h"
#include "offline_test_support.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace moravine;
using namespace moravine::test;

namespace {

// Encodes a small red square in memory, so the cover served for track 7 is a real PNG. The buffer
// must be open for writing before the image is saved into it.
QByteArray pngBytes() {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Every file below the folder with its bytes, by path relative to it.
QMap<QString, QByteArray> snapshot(const QString &folder) {
    // Relative paths as keys let two folders be compared directly: "a/index.json" is the same key
    // before and after a move. Hidden files are included, so leftovers show up, while empty
    // folders do not appear at all.
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), readFile(path));
    }
    return files;
}

}  // namespace

class OfflineFolderMigrationTest : public QObject {
    Q_OBJECT

    std::unique_ptr<SignInWorld> _world;
    // The server's media side, registered on the server of the current world. Tests use it to slow
    // the transfer, to read the expected bytes and to look at the requests that came in.
    std::shared_ptr<FakeOfflineMediaBackend> _media;
    std::unique_ptr<QTemporaryDir> _data;

    ProviderContainer &container() { return _world->container(); }
    // The controller is read from the container on each call and not kept, so the helpers follow
    // whatever the container holds after the overrides in restart().
    std::shared_ptr<OfflineDownloadsController> downloads() { return container().read(offlineDownloadsControllerProvider); }
    QString newAppData() const { return _data->filePath(QStringLiteral("Moravine")); }
    QString formerAppData() const { return _data->filePath(QStringLiteral("Moravine/Moravine")); }
    QString newFolder() const { return newAppData() + QStringLiteral("/moravine-offline"); }
    // With a temporary directory /tmp/x the former folder is
    // /tmp/x/Moravine/Moravine/moravine-offline and the new one /tmp/x/Moravine/moravine-offline.
    // Neither contains the other, so each can be looked at by itself.
    QString formerFolder() const { return formerAppData() + QStringLiteral("/moravine-offline"); }

    // Gives null both while there is no state and when the track has no task. The pointer leads
    // into the controller's state, so callers ask again after each step and do not hold on to it.
    const OfflineDownloadTask *task(const QString &trackId) {
        const auto &state = downloads()->state();
        return state ? state->task(trackId) : nullptr;
    }

    std::optional<QUrl> resolve(const QString &trackId) {
        return awaitTask(container().read(offlinePlaybackSourceResolverProvider)->resolve(trackId));
    }

    // The controller follows the account with a delay, so the helper waits until its state says
    // signed in. On return the download folder has been settled, and the tests read it straight
    // away.
    void signIn() {
        _world->signIn(QStringLiteral("alice"), QStringLiteral("secret"));
        QTRY_VERIFY_WITH_TIMEOUT(downloads()->state() && downloads()->state()->signedIn, 20000);
    }

    void signOut() {
        awaitTask(_world->auth()->logout());
        QTRY_VERIFY_WITH_TIMEOUT(downloads()->state() && !downloads()->state()->signedIn, 20000);
    }

    // As an earlier build left things: in its default folder, track 7
    // downloaded with its cover and track 8 paused part way.
    void downloadWithAnEarlierBuild() {
        // Current and former data folder are set to the same place, so at this stage there is
        // nothing to move. restart() later changes the current one alone, and that difference is
        // what sets off the move.
        container().overrideWithValue(offlineFormerApplicationDataDirectoryProvider,
                                      std::make_shared<QString>(formerAppData()));
        container().overrideWithValue(offlineApplicationDataDirectoryProvider,
                                      std::make_shared<QString>(formerAppData()));
        signIn();
        QCOMPARE(downloads()->state()->directoryPath, formerFolder());
        awaitTask(downloads()->downloadTrack(toneTrack(QStringLiteral("7"))));
        QTRY_VERIFY_WITH_TIMEOUT(task(QStringLiteral("7")) && task(QStringLiteral("7"))->status ==
                                                                     OfflineDownloadStatus::completed,
                                 30000);
        // The cover can reach the records after the audio is complete. Waiting until the index
        // mentions it keeps the later snapshot from missing a file or holding an older index.
        QTRY_VERIFY_WITH_TIMEOUT(readFile(indexPath(formerFolder())).contains(".artwork"), 20000);

        // At 2048 bytes every 60 ms, about 34 KB a second, there is time to pause track 8 before
        // it is complete.
        _media->trickleChunkBytes = 2048;
        _media->trickleDelayMs = 60;
        awaitTask(downloads()->downloadTrack(toneTrack(QStringLiteral("8"))));
        // At least one byte must be there before the pause, so that resuming has a part to go on
        // from.
        QTRY_VERIFY_WITH_TIMEOUT(task(QStringLiteral("8")) && task(QStringLiteral("8"))->downloadedBytes > 0, 30000);
        awaitTask(downloads()->pause(QStringLiteral("8")));
        // The transfer may wind down after pause() has returned. Waiting for zero running
        // downloads makes sure that nothing is still writing when the folder is recorded.
        QTRY_COMPARE_WITH_TIMEOUT(downloads()->runningDownloads(), 0, 30000);
        _media->trickleChunkBytes = 0;
        QCOMPARE(task(QStringLiteral("8"))->status, OfflineDownloadStatus::paused);
        signOut();
    }

    // The account's index below a download folder.
    QString indexPath(const QString &folder) {
        // The account's folder name is taken from the open repository and remembered for calls
        // made while there is none. The first call must therefore come while signed in, as it does
        // in downloadWithAnEarlierBuild(); before that the name is empty.
        const auto repository = container().read(offlineCacheRepositoryProvider)->repository;
        if (repository) _scopeDirectoryName = QFileInfo(repository->scopeDirectory()).fileName();
        return folder + QLatin1Char('/') + _scopeDirectoryName + QStringLiteral("/index.json");
    }
    QString _scopeDirectoryName;

    // The next start: this build's folders, everything in memory forgotten.
    void restart() {
        // The process-wide state is dropped and the new data folder set before the sign-in,
        // because the sign-in is what opens the downloads again. The override for the former
        // folder stays in force, so the old place can still be found.
        OfflineCacheRepository::resetProcessStateForTests();
        container().overrideWithValue(offlineApplicationDataDirectoryProvider, std::make_shared<QString>(newAppData()));
        signIn();
    }

private slots:
    void initTestCase() { MediaEngine::ensureInitialized(); }

    void init() {
        // The token and the repository's process state live outside the world object, so a new
        // world alone would not clear what an earlier test left.
        MediaAccessToken::clear();
        OfflineCacheRepository::resetProcessStateForTests();
        _world = std::make_unique<SignInWorld>();
        QVERIFY(_world->listening());
        _media = registerOfflineRoutes(*_world->server);
        // Track 7 alone is given a cover, and before any download starts, since the cover is
        // fetched along with the track.
        _media->artwork.insert(QStringLiteral("7"), pngBytes());
        _data = std::make_unique<QTemporaryDir>();
        // mpv's null audio output plays without a sound device, so playback can be tested on a
        // machine that has none.
        container().overrideWithValue(playerEngineOptionsProvider,
                                      std::make_shared<MpvAudioPlayerBackend::Options>(
                                          MpvAudioPlayerBackend::Options{{{"ao", "null"}}}));
        _world->accounts->addUser({QStringLiteral("u1"), QStringLiteral("Alice"), QStringLiteral("secret")});
        _world->configure(_world->serverUrl());
    }

    void cleanup() {
        // The world goes first: its controllers work on files in the temporary directory, which
        // the next line deletes.
        _world.reset();
        _data.reset();
        MediaAccessToken::clear();
    }

    void applicationDataHasOneMoravineLevel() {
        // As the program names itself.
        const QString application = QCoreApplication::applicationName();
        const QString maker = QCoreApplication::organizationName();
        QCoreApplication::setApplicationName(QStringLiteral("Moravine"));
        QCoreApplication::setOrganizationName(QStringLiteral("Moravine"));
        // The names belong to the whole process, and a failed check returns early from the test.
        // The guard puts them back on each way out, so later tests see the usual names.
        const auto restore = qScopeGuard([&] {
            QCoreApplication::setApplicationName(application);
            QCoreApplication::setOrganizationName(maker);
        });
        // A fresh scope carries none of the overrides made in init() or the helpers, so both
        // folders come from the providers' own rules.
        ProviderScope scope;
        const QString current = *scope.container().read(offlineApplicationDataDirectoryProvider);
        const QString former = *scope.container().read(offlineFormerApplicationDataDirectoryProvider);
        QVERIFY2(former.endsWith(QLatin1String("/Moravine/Moravine")), qPrintable(former));
        QCOMPARE(current + QStringLiteral("/Moravine"), former);
    }

    // An empty folder at the new place holds nothing that could be lost, so it must not stop the
    // move any more than a missing one does.
    void formerDefaultFolderMovesAtTheNextStart_data() {
        QTest::addColumn<QString>("target");
        QTest::newRow("new folder missing") << "missing";
        QTest::newRow("new folder empty") << "empty";
    }

    void formerDefaultFolderMovesAtTheNextStart() {
        QFETCH(QString, target);
        downloadWithAnEarlierBuild();
        // Taken while signed out and with no download running, so the files cannot change between
        // this record and the restart.
        const QMap<QString, QByteArray> before = snapshot(formerFolder());
        if (target == QLatin1String("empty")) QVERIFY(QDir().mkpath(newFolder()));

        restart();
        QCOMPARE(downloads()->state()->directoryPath, newFolder());
        QVERIFY(!QFileInfo::exists(formerFolder()));
        // Every file arrived; only the records changed, to name the new place.
        const QMap<QString, QByteArray> after = snapshot(newFolder());
        // The keys come sorted from the map, so equal lists mean the same files in the same
        // places, with none lost and none added.
        QCOMPARE(after.keys(), before.keys());
        for (auto it = before.begin(); it != before.end(); ++it)
            if (!it.key().endsWith(QLatin1String(".json"))) QCOMPARE(after.value(it.key()), it.value());
        // The search covers the raw bytes of each file, whatever its kind. The new path does not
        // contain the former one as a part, so a correctly rewritten record cannot set this off.
        for (auto it = after.begin(); it != after.end(); ++it)
            QVERIFY2(!it.value().contains(formerFolder().toUtf8()), qPrintable(it.key()));

        const QJsonArray entries =
            QJsonDocument::fromJson(readFile(indexPath(newFolder()))).object().value(QLatin1String("entries")).toArray();
        // One entry stands for the finished track 7; the paused track 8 is not counted among the
        // entries.
        QCOMPARE(entries.size(), 1);
        const QUrl cover(entries.first().toObject().value(QLatin1String("trackSnapshot")).toObject()
                             .value(QLatin1String("artworkUrl")).toString());
        QVERIFY2(cover.toLocalFile().startsWith(newFolder() + QLatin1Char('/')), qPrintable(cover.toString()));
        QVERIFY(QFileInfo(cover.toLocalFile()).isFile());
        // The record on disk, the task in memory and the cover provider must all name the same
        // file, or the cover would be right in one place and broken in another.
        QCOMPARE(task(QStringLiteral("7"))->trackSnapshot.artworkUrl, std::optional(cover.toString()));
        QCOMPARE(container().read(offlineCachedArtworkUriProvider(QStringLiteral("7")))->uri, std::optional(cover));

        // The download plays from its new place, with the server stopped.
        const std::optional<QUrl> file = resolve(QStringLiteral("7"));
        QVERIFY(file && file->toLocalFile().startsWith(newFolder() + QLatin1Char('/')));
        QCOMPARE(readFile(file->toLocalFile()), _media->mediaFor(QStringLiteral("7")).bytes);
        // The paused one resumes where it stopped.
        QCOMPARE(task(QStringLiteral("8"))->status, OfflineDownloadStatus::paused);
        awaitTask(downloads()->resume(QStringLiteral("8")));
        QTRY_COMPARE_WITH_TIMEOUT(task(QStringLiteral("8"))->status, OfflineDownloadStatus::completed, 30000);
        // A range in the last request shows that the download went on from the bytes that were
        // moved and did not start again. The comparison of the whole file then shows that the old
        // and new parts join without a gap or overlap.
        QVERIFY(!_media->requests.last().range.isEmpty());
        QCOMPARE(readFile(resolve(QStringLiteral("8"))->toLocalFile()), _media->mediaFor(QStringLiteral("8")).bytes);

        // The server is stopped after track 8 is done, as resuming still needed it. From here on,
        // playback of track 7 can come from the disk alone.
        _world->server->stop();
        auto player = container().read(playerControllerProvider);
        awaitTask(player->setQueue({toneTrack(QStringLiteral("7"))}, 0));
        QTRY_COMPARE_WITH_TIMEOUT(player->state().status, PlaybackStatus::playing, 30000);
        QCOMPARE(player->state().currentTrack->id, QStringLiteral("7"));
    }

    // The new place is taken by a file: the move fails, nothing is lost and
    // the old folder stays in use (new downloads go there too); the file is
    // left as it was.
    void aMoveThatFailsKeepsTheFormerFolder() {
        downloadWithAnEarlierBuild();
        const QMap<QString, QByteArray> before = snapshot(formerFolder());
        {
            // The inner scope closes the file before the restart, so its content is on disk when
            // the move finds the path taken.
            QFile blocker(newFolder());
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            blocker.write("not a folder");
        }

        restart();
        QCOMPARE(downloads()->state()->directoryPath, formerFolder());
        // The records are compared here as well, unlike after a successful move: a failed one must
        // not leave paths rewritten to a place that was not reached.
        QCOMPARE(snapshot(formerFolder()), before);
        QCOMPARE(readFile(newFolder()), QByteArray("not a folder"));
        // No half-made folder with the ".moving" ending may be left beside the new place.
        QVERIFY(!QFileInfo::exists(newFolder() + QStringLiteral(".moving")));
        QVERIFY(DiagLog::exportText().contains(QLatin1String("action=download_folder_move_failed")));

        const std::optional<QUrl> file = resolve(QStringLiteral("7"));
        QVERIFY(file && file->toLocalFile().startsWith(formerFolder() + QLatin1Char('/')));
        QCOMPARE(readFile(file->toLocalFile()), _media->mediaFor(QStringLiteral("7")).bytes);
        // A new download after the failure shows that the former folder is used for writing too
        // and not just for reading what was there.
        awaitTask(downloads()->downloadTrack(toneTrack(QStringLiteral("9"))));
        QTRY_COMPARE_WITH_TIMEOUT(task(QStringLiteral("9"))->status, OfflineDownloadStatus::completed, 30000);
        QVERIFY(resolve(QStringLiteral("9"))->toLocalFile().startsWith(formerFolder() + QLatin1Char('/')));
    }

    // With a folder of the listener's choice in use, neither it nor the
    // earlier default folder is moved.
    void aChosenFolderIsNeverTouched() {
        downloadWithAnEarlierBuild();
        const QMap<QString, QByteArray> former = snapshot(formerFolder());
        const QString chosen = _data->filePath(QStringLiteral("Music/offline"));
        // The subfolder holds a file that is not a download, to show that foreign files in a
        // chosen folder are left as they are.
        QVERIFY(QDir().mkpath(chosen + QStringLiteral("/keep")));
        QFile mine(chosen + QStringLiteral("/keep/notes.txt"));
        QVERIFY(mine.open(QIODevice::WriteOnly));
        mine.write("mine");
        mine.close();
        // The choice is written to the store and the provider then invalidated, so that the folder
        // is worked out again from the stored value at the restart.
        container().read(offlineDownloadDirectoryStoreProvider)->write(chosen);
        container().invalidate(offlineDownloadDirectoryProvider);

        restart();
        QCOMPARE(downloads()->state()->directoryPath, chosen);
        QCOMPARE(snapshot(formerFolder()), former);
        // The new default folder may be absent or present but empty; what matters is that nothing
        // was moved into it.
        QVERIFY(!QFileInfo::exists(newFolder()) || QDir(newFolder()).isEmpty());
        QCOMPARE(readFile(chosen + QStringLiteral("/keep/notes.txt")), QByteArray("mine"));
    }
};

MORAVINE_TEST_MAIN(OfflineFolderMigrationTest)
#include "tst_offline_folder_migration.moc"
