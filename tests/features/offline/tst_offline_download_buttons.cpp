// The download button beside a track on the album, track-details and
// playlist pages, clicked in a shown window: the download keeps the whole
// track the page shows (artist, album, length, format), so its file gets a
// readable name and its card on the downloads page is complete.

#include "core/providers/provider_container.h"
#include "core/routing/app_router.h"
#include "features/offline/application/offline_downloads_controller.h"
#include "features/offline/application/offline_providers.h"
#include "features/offline/domain/offline_file_names.h"
#include "l10n/app_localizations.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_collection_routes.h"
#include "support/fake_offline_routes.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QQmlProperty>
#include <QTemporaryDir>

using namespace moravine;
using namespace moravine::test;

namespace {

// Depth-first search in child order. A hidden item ends the search of its whole subtree, so a
// button on a covered or inactive page is not returned even if it comes first. A null start gives
// null, which lets callers pass in a page that is not there yet.
QQuickItem *firstShownNamed(QQuickItem *within, const QString &name) {
    if (!within || !RouterScene::effectivelyVisible(within)) return nullptr;
    if (within->objectName() == name) return within;
    for (QQuickItem *child : within->childItems())
        if (QQuickItem *found = firstShownNamed(child, name)) return found;
    return nullptr;
}

}  // namespace

class OfflineDownloadButtonsTest : public QObject {
    Q_OBJECT

    std::shared_ptr<PlayerController> _player;

private slots:
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }

    // Runs after each data row, also when a check ended the row early. The player is still null if
    // that happened before it was bound.
    void cleanup() {
        if (_player) _player->dispose();
        _player.reset();
    }

    // The first column picks the route to open, the second the name of the page item to wait for
    // before looking for a button.
    void theButtonDownloadsTheWholeTrack_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("pageName");
        QTest::newRow("album") << "album" << "album-detail-page";
        QTest::newRow("details") << "details" << "track-details-page";
        QTest::newRow("playlist") << "playlist" << "playlist-detail-page";
    }

    void theButtonDownloadsTheWholeTrack() {
        QFETCH(QString, page);
        QFETCH(QString, pageName);
        RouterScene scene;
        QTemporaryDir appData;
        // Downloads land below the temporary directory. The override comes before sign-in and
        // before the test reads the downloads controller or the repository.
        scene.container().overrideWithValue(offlineApplicationDataDirectoryProvider,
                                            std::make_shared<QString>(appData.path()));
        auto library = registerDemoLibraryRoutes(scene.server(), 60);
        auto collections = registerCollectionRoutes(scene.server());
        registerOfflineRoutes(scene.server(), false);
        // The playlist holds the track with index 3, while the album and details rows start from
        // index 0, so the expected track cannot be a fixed one.
        collections->of().playlists.append(
            FakePlaylist{QStringLiteral("road"), QStringLiteral("Road trip"), {DemoLibrary::trackId(3)}});
        collections->of().revision = 1;
        _player = bindScriptedPlayer(scene);
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1100, page == QLatin1String("details") ? 1400 : 900));

        const QJsonObject first = library->track(0);
        // The album title is a path segment here, so it is encoded; a slash or a space in it would
        // otherwise change the route.
        if (page == QLatin1String("album"))
            scene.router().go(QStringLiteral("/albums/") +
                              AppRouter::encodeComponent(first.value(QStringLiteral("album")).toString()));
        else if (page == QLatin1String("details"))
            scene.router().go(QStringLiteral("/tracks/") + DemoLibrary::trackId(0) + QStringLiteral("/details"));
        else
            scene.router().go(QStringLiteral("/collections/road"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, pageName), 20000);
        QQuickItem *button = nullptr;
        // The assignment is repeated on every poll. The item may exist before its row has data, so
        // a non-empty track id and an enabled button are awaited too.
        QTRY_VERIFY_WITH_TIMEOUT((button = firstShownNamed(shown(scene, pageName), QStringLiteral("offline-download-button"))) &&
                                     !QQmlProperty::read(button, "trackId").toString().isEmpty() && button->isEnabled(),
                                 20000);
        scene.settle(300);
        // Looked up again because the page may have rebuilt its rows while it settled, which would
        // leave the earlier pointer stale.
        button = firstShownNamed(shown(scene, pageName), QStringLiteral("offline-download-button"));
        // The button says which track it will download, and the expectation is built from the
        // library's record of that id.
        const QString trackId = QQmlProperty::read(button, "trackId").toString();
        const std::optional<int> index = library->indexOf(trackId);
        QVERIFY2(index, qPrintable(trackId));
        const Track expected = Track::fromJson(library->track(*index));
        // Without this guard, fields missing on both sides would compare as equal and the test
        // would prove nothing about them.
        QVERIFY(expected.artist && expected.album && expected.durationSeconds);
        clickWhenStill(scene, button);

        auto downloads = scene.container().read(offlineDownloadsControllerProvider);
        // State and task are both null-checked because the click only starts the work and the task
        // appears later.
        QTRY_VERIFY_WITH_TIMEOUT(downloads->state() && downloads->state()->task(trackId) &&
                                     downloads->state()->task(trackId)->status == OfflineDownloadStatus::completed,
                                 30000);
        const OfflineTrackSnapshot snapshot = downloads->state()->task(trackId)->trackSnapshot;
        QCOMPARE(snapshot, OfflineTrackSnapshot::fromTrack(expected));
        // Compared with the track itself: the check above runs both sides through the snapshot
        // type, so a field dropped by fromTrack would go unnoticed there.
        QCOMPARE(snapshot.artist, expected.artist);
        QCOMPARE(snapshot.album, expected.album);
        QCOMPARE(snapshot.durationSeconds, std::optional<qint64>(*expected.durationSeconds));

        auto repository = scene.container().read(offlineCacheRepositoryProvider)->repository;
        QVERIFY(repository);
        const std::optional<OfflineCacheEntry> entry = repository->readEntry(trackId);
        QVERIFY(entry);
        QCOMPARE(entry->fileName, humanMediaFileName(trackId, OfflineTrackSnapshot::fromTrack(expected)));
        // The comparison above would also hold if both sides were the legacy name, so that case is
        // excluded separately.
        QVERIFY2(entry->fileName != offlineLegacyMediaFileName(trackId), qPrintable(entry->fileName));
        // The name carries the first eight characters of the track's key in parentheses, as in
        // "Tone 7 (7902699b).wav" for track 7.
        QVERIFY2(entry->fileName.contains(QStringLiteral(" (") + offlineTrackKey(trackId).left(8) + QLatin1Char(')')),
                 qPrintable(entry->fileName));
    }
};

MORAVINE_TEST_MAIN(OfflineDownloadButtonsTest)
#include "tst_offline_download_buttons.moc"
