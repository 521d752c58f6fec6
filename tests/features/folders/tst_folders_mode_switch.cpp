// The music folder page across player-mode switches: the primary pages live
// on per mode, so a library left open in music mode must take back requests
// again once music mode returns.

#include "core/providers/provider_container.h"
#include "core/routing/folders_back_requests.h"
#include "features/audiobooks/application/audiobook_mode.h"
#include "features/folders/presentation/folders_page_controller.h"
#include "features/player/application/player_controller.h"
#include "features/player/data/mpv_audio_player_backend.h"
#include "features/preferences/application/player_preferences_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "l10n/app_localizations.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_audiobook_routes.h"
#include "support/fake_folder_routes.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QQmlProperty>

using namespace moravine;
using namespace moravine::test;

namespace {

// Drives the folders page in a real window against fake server routes and checks that back
// requests follow whichever mode's page is on display. The two tests mirror each other: each opens
// a library in one mode, switches to the other mode and back, then presses Escape until the
// library list shows. Both modes answer to the one FoldersBackRequests instance, so its
// canHandleBack() is the probe after each switch. The helpers reach the page's controller through
// its QML property and script the music folder levels, which must be in place before a library is
// clicked.
FoldersPageController *controllerOf(QQuickItem *page) {
    return qobject_cast<FoldersPageController *>(QQmlProperty::read(page, "controller").value<QObject *>());
}

// Library 1 holds one mount, 7 "Music", with the folders Jazz and Rock.
void scriptMusicMount(FakeFoldersBackend &folders) {
    // Levels are keyed by library, mount and path. Without a mount the answer is a list of mounts,
    // so opening library 1 shows mount 7 before any folder.
    folders.levels.insert(FakeFoldersBackend::key("1", std::nullopt, ""),
                          QJsonObject{{"level", "mounts"},
                                      {"mounts", QJsonArray{QJsonObject{{"id", 7}, {"name", "Music"}, {"path", "/srv/music"}}}}});
    // The root of mount 7 is the deepest level the tests open; Jazz and Rock have no levels of
    // their own here.
    folders.levels.insert(FakeFoldersBackend::key("1", 7, ""),
                          QJsonObject{{"path", ""},
                                      {"mount_id", 7},
                                      {"directories", QJsonArray{"Jazz", "Rock"}},
                                      {"breadcrumb", QJsonArray{QJsonObject{{"label", "Music"}, {"path", ""}, {"mount_id", 7}}}}});
}

}  // namespace

class FoldersModeSwitchTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }

    // Music (a mount open) → audiobook → music: Escape still steps up.
    void escapeStepsUpAfterAModeRoundTrip() {
        RouterScene scene;
        // mpv's null audio output plays to nowhere, so the test needs no sound device.
        scene.container().overrideWithValue(
            playerEngineOptionsProvider,
            std::make_shared<MpvAudioPlayerBackend::Options>(MpvAudioPlayerBackend::Options{{{"ao", "null"}}}));
        scene.container().overrideWithValue(audiobookModeAvailableProvider, std::make_shared<bool>(true));
        registerDemoLibraryRoutes(scene.server(), 20);
        scriptMusicMount(*registerFolderRoutes(scene.server()));
        auto books = registerAudiobookRoutes(scene.server());
        Q_UNUSED(books);
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        scene.setFoldersBrowseEnabled(true);
        auto preferences = scene.container().read(playerPreferencesProvider);
        // This only makes audiobook mode available to switch to; the page below still opens in
        // music mode.
        awaitTask(preferences->setAudiobookModeEnabled(true));
        QVERIFY(scene.show(1100, 760));
        scene.window().requestActivate();
        // Key presses need an active window to reach the focused item, so the Escapes further down
        // depend on this wait.
        QVERIFY(QTest::qWaitForWindowActive(&scene.window()));
        scene.router().go(QStringLiteral("/folders"));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("folders-library-1")), 20000);
        // The pointer is kept across both switches and read again afterwards, which holds only
        // because the music page lives on while hidden.
        FoldersPageController *page = controllerOf(scene.findVisible(QStringLiteral("folders-page")));
        QVERIFY(page);
        clickWhenStill(scene, scene.findVisible(QStringLiteral("folders-library-1")));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("folders-mount-7")), 20000);
        clickWhenStill(scene, scene.findVisible(QStringLiteral("folders-mount-7")));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("folders-folder-Jazz")), 20000);
        // The baseline: without it, a true answer after the round trip would not show that
        // anything was restored.
        QVERIFY(FoldersBackRequests::instance().canHandleBack());

        awaitTask(preferences->setPlayerMode(PlayerMode::audiobook));
        // The awaited task covers the preference alone; the page swap follows in its own time, so
        // wait until the old level has gone.
        QTRY_VERIFY_WITH_TIMEOUT(!scene.findVisible(QStringLiteral("folders-folder-Jazz")), 20000);
        QTRY_VERIFY(!FoldersBackRequests::instance().canHandleBack());  // no audiobook library open
        awaitTask(preferences->setPlayerMode(PlayerMode::music));
        // Nothing is clicked after the return: Jazz can only show because the open mount was kept.
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("folders-folder-Jazz")), 20000);
        QVERIFY(page->libraryOpen());
        QTRY_VERIFY(FoldersBackRequests::instance().canHandleBack());

        // Two levels are open, so two Escapes are needed. Waiting for the mount in between keeps
        // the second key from arriving before the first step is done.
        QTest::keyClick(&scene.window(), Qt::Key_Escape);  // the mount list
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("folders-mount-7")), 20000);
        QTest::keyClick(&scene.window(), Qt::Key_Escape);  // the library list
        QTRY_VERIFY(!page->libraryOpen());
        QVERIFY(!FoldersBackRequests::instance().canHandleBack());
        QVERIFY(scene.findVisible(QStringLiteral("folders-library-1")));
    }

    // Audiobook (a folder of a library open) → music → audiobook: Escape
    // still steps up through the audiobook folders, and in music mode the
    // music page, with no library open, takes none.
    void escapeStepsUpAfterTheReverseRoundTrip() {
        RouterScene scene;
        scene.container().overrideWithValue(
            playerEngineOptionsProvider,
            std::make_shared<MpvAudioPlayerBackend::Options>(MpvAudioPlayerBackend::Options{{{"ao", "null"}}}));
        scene.container().overrideWithValue(audiobookModeAvailableProvider, std::make_shared<bool>(true));
        registerDemoLibraryRoutes(scene.server(), 20);
        scriptMusicMount(*registerFolderRoutes(scene.server()));
        auto books = registerAudiobookRoutes(scene.server());
        // The folders come from rel_path: this one gives Series, and Part 1 inside it. The test
        // enters Series and stops where Part 1 is listed, which leaves two steps up.
        books->addBook(QStringLiteral("ab-deep"), QStringLiteral("Deep book"), 2)
            .book.insert("rel_path", QStringLiteral("Series/Part 1/Deep book"));
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        scene.setFoldersBrowseEnabled(true);
        auto preferences = scene.container().read(playerPreferencesProvider);
        awaitTask(preferences->setAudiobookModeEnabled(true));
        // The mode is set before the window shows, so the music page first appears at the later
        // switch, with no library open.
        awaitTask(preferences->setPlayerMode(PlayerMode::audiobook));
        QVERIFY(scene.show(1100, 760));
        scene.window().requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&scene.window()));
        scene.router().go(QStringLiteral("/folders"));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("audiobook-folders-library-ab-lib")), 20000);
        clickWhenStill(scene, scene.findVisible(QStringLiteral("audiobook-folders-library-ab-lib")));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("audiobook-folder-Series")), 20000);
        clickWhenStill(scene, scene.findVisible(QStringLiteral("audiobook-folder-Series")));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("audiobook-folder-Part 1")), 20000);
        QTRY_VERIFY(FoldersBackRequests::instance().canHandleBack());

        awaitTask(preferences->setPlayerMode(PlayerMode::music));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("folders-library-1")), 20000);
        // The audiobook library is still open on its hidden page, so this also proves that a
        // hidden page claims no back request.
        QTRY_VERIFY(!FoldersBackRequests::instance().canHandleBack());  // no music library open
        awaitTask(preferences->setPlayerMode(PlayerMode::audiobook));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("audiobook-folder-Part 1")), 20000);
        // The claim must return with the page, without a click to renew it.
        QTRY_VERIFY(FoldersBackRequests::instance().canHandleBack());

        QTest::keyClick(&scene.window(), Qt::Key_Escape);  // the library's first level
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("audiobook-folder-Series")), 20000);
        QTest::keyClick(&scene.window(), Qt::Key_Escape);  // the library list
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("audiobook-folders-library-ab-lib")), 20000);
        QTRY_VERIFY(!FoldersBackRequests::instance().canHandleBack());
        // Both Escapes were used up by the page's own levels; neither moved the router off the
        // folders route.
        QCOMPARE(scene.router().current().path, QStringLiteral("/folders"));
    }
};

MORAVINE_TEST_MAIN(FoldersModeSwitchTest)
#include "tst_folders_mode_switch.moc"
