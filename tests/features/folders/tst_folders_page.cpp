// The folder page and a playlist's page in the signed-in shell against the
// fake server, rendered offscreen: walking a library down to a folder level,
// Escape (the desktop's back request) stepping up one level at a time
// through the root navigation until the library list, a failed level that
// always has Retry and a way out (its Back button, the folder tab, Escape,
// Alt+Left, the mouse's back button), and screenshots of a folder level and
// a playlist kept as test artifacts.

#include "core/providers/provider_container.h"
#include "features/collections/application/collections_controller.h"
#include "core/routing/folders_back_requests.h"
#include "features/folders/presentation/folders_page_controller.h"
#include "features/player/application/player_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "features/shortcuts/presentation/shortcut_host.h"
#include "l10n/app_localizations.h"
#include "library/presentation/library_presentation.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_collection_routes.h"
#include "support/demo_server.h"
#include "support/fake_feature_demo_routes.h"
#include "support/fake_folder_routes.h"
#include "support/fake_library_admin_routes.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QFont>
#include <QJsonArray>
#include <QQmlProperty>
#include <QScopeGuard>

using namespace moravine;
using namespace moravine::test;

namespace {

FoldersPageController *controllerOf(QQuickItem *page) {
    return qobject_cast<FoldersPageController *>(QQmlProperty::read(page, "controller").value<QObject *>());
}

// Library 1 holds one mount, 7 "Music", whose first level has the folders
// Jazz and Rock; Jazz holds the folders Live and Studio and the library's
// first `jazzTracks` tracks, Rock the tracks 40 to 42.
void scriptMusicMount(FakeFoldersBackend &folders, int jazzTracks) {
    folders.levels.insert(FakeFoldersBackend::key("1", std::nullopt, ""),
                          QJsonObject{{"level", "mounts"},
                                      {"mounts", QJsonArray{QJsonObject{{"id", 7}, {"name", "Music"}, {"path", "/srv/music"}}}}});
    folders.levels.insert(FakeFoldersBackend::key("1", 7, ""),
                          QJsonObject{{"path", ""},
                                      {"mount_id", 7},
                                      {"directories", QJsonArray{"Jazz", "Rock"}},
                                      {"breadcrumb", QJsonArray{QJsonObject{{"label", "Music"}, {"path", ""}, {"mount_id", 7}}}}});
    QJsonArray ids;
    for (int i = 0; i < jazzTracks; ++i) ids.append(DemoLibrary::trackId(i));
    folders.levels.insert(
        FakeFoldersBackend::key("1", 7, "Jazz"),
        QJsonObject{{"path", "Jazz"},
                    {"mount_id", 7},
                    {"directories", QJsonArray{"Live", "Studio"}},
                    {"track_ids", ids},
                    {"breadcrumb", QJsonArray{QJsonObject{{"label", "Music"}, {"path", ""}, {"mount_id", 7}},
                                              QJsonObject{{"label", "Jazz"}, {"path", "Jazz"}, {"mount_id", 7}}}}});
    folders.levels.insert(
        FakeFoldersBackend::key("1", 7, "Rock"),
        QJsonObject{{"path", "Rock"},
                    {"mount_id", 7},
                    {"directories", QJsonArray{}},
                    {"track_ids", QJsonArray{DemoLibrary::trackId(40), DemoLibrary::trackId(41), DemoLibrary::trackId(42)}},
                    {"breadcrumb", QJsonArray{QJsonObject{{"label", "Music"}, {"path", ""}, {"mount_id", 7}},
                                              QJsonObject{{"label", "Rock"}, {"path", "Rock"}, {"mount_id", 7}}}}});
}

// Signs in, shows the window (active, for tests that press keys) and
// opens the folder page until its first library shows.
void openFoldersPage(RouterScene &scene, bool active = false) {
    QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
    scene.setFoldersBrowseEnabled(true);
    QVERIFY(scene.show(1100, 760));
    if (active) {
        scene.window().requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&scene.window()));
    }
    scene.router().go(QStringLiteral("/folders"));
    QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("folders-library-1")), 20000);
}

}  // namespace

class FoldersPageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }

    void walkDownAndBackUpWithEscape() {
        RouterScene scene;
        registerDemoLibraryRoutes(scene.server(), 60);
        scriptMusicMount(*registerFolderRoutes(scene.server()), 6);
        openFoldersPage(scene);
        if (QTest::currentTestFailed()) return;
        FoldersPageController *page = controllerOf(scene.findVisible(QStringLiteral("folders-page")));
        QVERIFY(page);

        clickWhenStill(scene, scene.findVisible(QStringLiteral("folders-library-1")));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("folders-mount-7")), 20000);
        QVERIFY(!scene.findVisible(QStringLiteral("folders-toolbar")));  // none at the mount level
        clickWhenStill(scene, scene.findVisible(QStringLiteral("folders-mount-7")));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("folders-folder-Jazz")), 20000);
        clickWhenStill(scene, scene.findVisible(QStringLiteral("folders-folder-Jazz")));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("track-card-") + DemoLibrary::trackId(5)), 20000);
        QVERIFY(scene.findVisible(QStringLiteral("folders-folder-Live")));
        QCOMPARE(QQmlProperty::read(scene.findVisible(QStringLiteral("folders-count")), "text").toString(),
                 QStringLiteral("2 folders · 6 tracks"));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/folders_level.png")));

        // Escape is a back request of the root navigation: one level at a time.
        QVERIFY(FoldersBackRequests::instance().canHandleBack());
        const int before = FoldersBackRequests::instance().requests();
        QTest::keyClick(&scene.window(), Qt::Key_Escape);
        QTRY_COMPARE(page->path(), QString());
        QCOMPARE(FoldersBackRequests::instance().requests(), before + 1);
        QVERIFY(page->libraryOpen());
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("folders-folder-Jazz")), 20000);
        QTest::keyClick(&scene.window(), Qt::Key_Escape);  // the library's first level
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("folders-mount-7")), 20000);
        QTest::keyClick(&scene.window(), Qt::Key_Escape);  // the library list
        QTRY_VERIFY(!page->libraryOpen());
        QVERIFY(!FoldersBackRequests::instance().canHandleBack());
        QVERIFY(scene.findVisible(QStringLiteral("folders-library-1")));
        QCOMPARE(scene.router().current().path, QStringLiteral("/folders"));
    }

    // Without the mouse, in each view style: Tab reaches the library list,
    // Return opens the ringed library, mount and folder as a click does and
    // the keyboard follows into each new list; Escape and Alt+Left go back
    // a level with the ring on the list shown; the arrows walk a level's
    // folders and tracks, the view scrolling to keep the ring in sight, and
    // Return plays the level's tracks from the ringed one.
    void walkTheLevelsByKeyboard_data() {
        QTest::addColumn<QString>("style");
        QTest::newRow("detailed") << QStringLiteral("detailed");
        QTest::newRow("list") << QStringLiteral("list");
        QTest::newRow("grid") << QStringLiteral("grid");
    }
    void walkTheLevelsByKeyboard() {
        QFETCH(QString, style);
        const bool grid = style == QLatin1String("grid");
        RouterScene scene;
        registerDemoLibraryRoutes(scene.server(), 60);
        scriptMusicMount(*registerFolderRoutes(scene.server()), 30);
        std::shared_ptr<PlayerController> player = bindScriptedPlayer(scene);
        openFoldersPage(scene, true);
        if (QTest::currentTestFailed()) return;
        FoldersPageController *page = controllerOf(scene.findVisible(QStringLiteral("folders-page")));
        QVERIFY(page);
        page->setViewStyle(style);
        scene.settle(300);

        const auto ringed = [&](const QString &name) {
            QQuickItem *item = scene.findVisible(name);
            auto *ring = item ? item->findChild<QQuickItem *>(QStringLiteral("focus-ring")) : nullptr;
            return ring && RouterScene::effectivelyVisible(ring);
        };
        const auto focused = [&](const QString &name) {
            QQuickItem *view = scene.findVisible(name);
            return view && view->hasActiveFocus();
        };
        const auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(&scene.window(), k, modifiers); };
        const QString folderName = grid ? QStringLiteral("folders-tile-") : QStringLiteral("folders-folder-");
        const QString levelName = grid ? QStringLiteral("folders-grid") : QStringLiteral("folders-content");
        const QString trackName = grid ? QStringLiteral("folders-track-tile-") : QStringLiteral("track-card-");

        QQuickItem *libraries = scene.findVisible(QStringLiteral("folders-library-list"));
        QVERIFY(libraries);
        for (int i = 0; i < 16 && !libraries->hasActiveFocus(); ++i) key(Qt::Key_Tab);
        QVERIFY(libraries->hasActiveFocus());
        QTRY_VERIFY(ringed(QStringLiteral("folders-library-1")));
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(focused(QStringLiteral("folders-mounts")), 20000);
        QTRY_VERIFY(ringed(QStringLiteral("folders-mount-7")));
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(focused(levelName), 20000);
        QTRY_VERIFY(ringed(folderName + QStringLiteral("Jazz")));

        // Back a level with Escape, and again with Alt+Left: the ring is
        // on the list shown; Return walks down again.
        key(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(focused(QStringLiteral("folders-mounts")), 20000);
        QTRY_VERIFY(ringed(QStringLiteral("folders-mount-7")));
        key(Qt::Key_Left, Qt::AltModifier);
        QTRY_VERIFY_WITH_TIMEOUT(focused(QStringLiteral("folders-library-list")), 20000);
        QVERIFY(!page->libraryOpen());
        QTRY_VERIFY(ringed(QStringLiteral("folders-library-1")));
        QCOMPARE(scene.router().location(), QStringLiteral("/folders"));
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(focused(QStringLiteral("folders-mounts")), 20000);
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(focused(levelName), 20000);
        QTRY_VERIFY(ringed(folderName + QStringLiteral("Jazz")));

        // The arrows take the ring to Rock and back; Return opens Rock on
        // its first track and Escape comes back up with the ring on the
        // first folder; Return opens Jazz.
        key(grid ? Qt::Key_Right : Qt::Key_Down);
        QTRY_VERIFY(ringed(folderName + QStringLiteral("Rock")));
        QVERIFY(!ringed(folderName + QStringLiteral("Jazz")));
        key(grid ? Qt::Key_Left : Qt::Key_Up);
        QTRY_VERIFY(ringed(folderName + QStringLiteral("Jazz")));
        key(grid ? Qt::Key_Right : Qt::Key_Down);
        QTRY_VERIFY(ringed(folderName + QStringLiteral("Rock")));
        key(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(page->path(), QStringLiteral("Rock"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(ringed(trackName + DemoLibrary::trackId(40)), 20000);
        QVERIFY(!ringed(trackName + DemoLibrary::trackId(41)));
        QVERIFY(focused(levelName));
        key(Qt::Key_Escape);
        QTRY_COMPARE_WITH_TIMEOUT(page->path(), QString(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(ringed(folderName + QStringLiteral("Jazz")), 20000);
        QVERIFY(focused(levelName));
        key(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(page->path(), QStringLiteral("Jazz"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(trackName + DemoLibrary::trackId(29)) || scene.findVisible(folderName + QStringLiteral("Live")), 20000);
        QTRY_VERIFY(ringed(folderName + QStringLiteral("Live")));
        QVERIFY(focused(levelName));
        // The window's shortcuts leave the arrows that walk the level to it.
        QVERIFY(ShortcutHost::arrowKeyTaken(&scene.window(), Qt::Key_Down));
        QCOMPARE(ShortcutHost::arrowKeyTaken(&scene.window(), Qt::Key_Right), grid);

        // Entry 0 and 1 are Live and Studio, then the tracks; the rows of
        // a grid are as wide as its first row.
        QQuickItem *view = scene.findVisible(levelName);
        const auto nameAt = [&](int index) {
            return index == 0 ? folderName + QStringLiteral("Live") : index == 1 ? folderName + QStringLiteral("Studio")
                                                                                 : trackName + DemoLibrary::trackId(index - 2);
        };
        const auto topOf = [&](int index) { return scene.findVisible(nameAt(index))->mapToScene(QPointF(0, 0)).y(); };
        int columns = 1;
        while (grid && qAbs(topOf(columns) - topOf(0)) < 1) ++columns;
        if (grid) QCOMPARE(columns, QQmlProperty::read(view, "_columns").toInt());
        int at = 0;
        const int steps = grid ? 4 : 10;
        for (int step = 1; step <= steps; ++step) {
            key(Qt::Key_Down);
            at += columns;
            QTRY_VERIFY2(ringed(nameAt(at)), qPrintable(nameAt(at)));
            QQuickItem *entry = scene.findVisible(nameAt(at));
            const QRectF box = entry->mapRectToItem(view, QRectF(0, 0, entry->width(), entry->height()));
            QVERIFY2(box.top() >= -1 && box.bottom() <= view->height() + 1, qPrintable(nameAt(at)));
        }
        QVERIFY(view->property("contentY").toReal() - view->property("originY").toReal() > 0);
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/folders_keyboard_%1.png").arg(style)));

        // The menu key opens the ringed track's menu; Escape closes it and
        // the keys are back on the ring (not a level up).
        const QString chosen = DemoLibrary::trackId(at - 2);
        key(Qt::Key_Menu);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-menu-item-playNow")), 10000);
        {
            QObject *menu = scene.findVisible(nameAt(at))->findChild<QObject *>(QStringLiteral("track-action-menu"));
            QVERIFY(menu);
            QVERIFY(menu->property("opened").toBool());
        }
        key(Qt::Key_Escape);
        QTRY_VERIFY(!shown(scene, QStringLiteral("track-menu-item-playNow")));
        QTRY_VERIFY(focused(levelName));
        QVERIFY(ringed(nameAt(at)));
        QCOMPARE(page->path(), QStringLiteral("Jazz"));

        // Return plays the level's tracks from the ringed one, as a click does.
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(player->state().currentTrack && player->state().currentTrack->id == chosen, 20000);
        QCOMPARE(player->state().queueTrackIds.size(), 30);
        player->dispose();
    }

    // A level with neither folders nor tracks says so in every view style.
    void anEmptyLevelSaysSo_data() {
        QTest::addColumn<QString>("style");
        QTest::newRow("detailed") << QStringLiteral("detailed");
        QTest::newRow("grid") << QStringLiteral("grid");
    }
    void anEmptyLevelSaysSo() {
        QFETCH(QString, style);
        RouterScene scene;
        registerDemoLibraryRoutes(scene.server(), 5);
        auto folders = registerFolderRoutes(scene.server());
        folders->levels.insert(FakeFoldersBackend::key("1", std::nullopt, ""),
                               QJsonObject{{"path", ""}, {"directories", QJsonArray{}}, {"track_ids", QJsonArray{}}});
        openFoldersPage(scene);
        if (QTest::currentTestFailed()) return;
        controllerOf(scene.findVisible(QStringLiteral("folders-page")))->setViewStyle(style);
        clickWhenStill(scene, scene.findVisible(QStringLiteral("folders-library-1")));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("folders-empty")), 20000);
    }

    void aFailedLevelAlwaysHasAWayOut_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("its back button") << "button";
        QTest::newRow("the folder tab") << "tab";
        QTest::newRow("escape") << "escape";
        QTest::newRow("alt+left") << "alt-left";
        QTest::newRow("the mouse's back button") << "mouse";
    }

    void aFailedLevelAlwaysHasAWayOut() {
        QFETCH(QString, way);
        RouterScene scene;
        registerDemoLibraryRoutes(scene.server(), 20);
        // No level is scripted: the library's first level answers 404.
        auto folders = registerFolderRoutes(scene.server());
        openFoldersPage(scene, true);
        if (QTest::currentTestFailed()) return;
        FoldersPageController *page = controllerOf(scene.findVisible(QStringLiteral("folders-page")));
        QVERIFY(page);
        clickWhenStill(scene, scene.findVisible(QStringLiteral("folders-library-1")));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("folders-error")), 20000);
        QVERIFY(scene.findVisible(QStringLiteral("folders-retry")));
        QQuickItem *back = scene.findVisible(QStringLiteral("folders-error-back"));
        QVERIFY(back);

        if (way == u"button") {
            click(scene, back);
        } else if (way == u"tab") {
            click(scene, scene.findVisible(QStringLiteral("player-navigation-folders")));
        } else if (way == u"escape") {
            QTest::keyClick(&scene.window(), Qt::Key_Escape);
        } else if (way == u"alt-left") {
            QTest::keyClick(&scene.window(), Qt::Key_Left, Qt::AltModifier);
        } else {
            QTest::mouseClick(&scene.window(), Qt::BackButton, {},
                              centerOf(scene.findVisible(QStringLiteral("folders-error"))));
        }
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("folders-library-1")), 20000);
        QVERIFY(!page->libraryOpen());
        QVERIFY(!scene.findVisible(QStringLiteral("folders-error")));
        QCOMPARE(scene.router().location(), QStringLiteral("/folders"));

        // Retry asks again: once the server answers, the level shows.
        clickWhenStill(scene, scene.findVisible(QStringLiteral("folders-library-1")));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("folders-retry")), 20000);
        folders->levels.insert(
            FakeFoldersBackend::key("1", std::nullopt, ""),
            QJsonObject{{"level", "mounts"},
                        {"mounts", QJsonArray{QJsonObject{{"id", 7}, {"name", "Music"}, {"path", "/srv/music"}}}}});
        click(scene, scene.findVisible(QStringLiteral("folders-retry")));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("folders-mount-7")), 20000);
    }

    // A library's line counts its tracks and mounted folders in the right
    // number ("1 track · 1 mounted folder").
    void libraryLinesCountInTheRightNumber_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("line");
        QTest::newRow("one") << 1 << "1 track · 1 mounted folder";
        QTest::newRow("two") << 2 << "2 tracks · 2 mounted folders";
    }

    void libraryLinesCountInTheRightNumber() {
        QFETCH(int, count);
        QFETCH(QString, line);
        RouterScene scene;
        QJsonArray directories;
        for (int i = 0; i < count; ++i)
            directories.append(QJsonObject{{"id", i + 1}, {"path", QStringLiteral("/srv/music%1").arg(i)}, {"sort_order", i}});
        scene.server().route("GET", QStringLiteral("/api/v1/libraries"),
                             HttpResponse::json(QJsonObject{{"libraries", QJsonArray{QJsonObject{
                                                                 {"id", "1"}, {"name", "Music"}, {"kind", "music"},
                                                                 {"track_count", count}, {"directories", directories}}}}}));
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        scene.setFoldersBrowseEnabled(true);
        QVERIFY(scene.show(1100, 760));
        scene.router().go(QStringLiteral("/folders"));
        QQuickItem *card = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((card = scene.findVisible(QStringLiteral("folders-library-1"))), 20000);
        QCOMPARE(QQmlProperty::read(card, "subtitle").toString(), line);
    }

    // With auto-hide on, only the finger's own move counts: a short quick
    // drag that flings the level far changes nothing once the finger has
    // left (the bars stay), while a long drag hides them.
    void aFlingAfterTheFingerLeftKeepsTheBars() {
        RouterScene scene;
        registerDemoLibraryRoutes(scene.server(), 60);
        scriptMusicMount(*registerFolderRoutes(scene.server()), 40);
        openFoldersPage(scene);
        if (QTest::currentTestFailed()) return;
        awaitTask(scene.container().read(playerPreferencesProvider)->setAutoHideLibraryChrome(true));
        clickWhenStill(scene, scene.findVisible(QStringLiteral("folders-library-1")));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("folders-mount-7")), 20000);
        clickWhenStill(scene, scene.findVisible(QStringLiteral("folders-mount-7")));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("folders-folder-Jazz")), 20000);
        clickWhenStill(scene, scene.findVisible(QStringLiteral("folders-folder-Jazz")));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("track-card-") + DemoLibrary::trackId(3)), 20000);
        scene.settle(300);
        QQuickItem *list = scene.findVisible(QStringLiteral("folders-content"));
        QVERIFY(list);
        const auto barsShown = [&] { return scene.findVisible(QStringLiteral("folders-toolbar")) != nullptr; };
        QVERIFY(barsShown());

        // A flick: 36 px in 3 quick steps, then the finger leaves.
        const QPoint from = centerOf(list) + QPoint(0, 100);
        QTest::mousePress(&scene.window(), Qt::LeftButton, {}, from);
        for (int step = 1; step <= 3; ++step) QTest::mouseMove(&scene.window(), from - QPoint(0, 12 * step), 8);
        QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, from - QPoint(0, 36), 8);
        const qreal released = QQmlProperty::read(list, "contentY").toReal();
        QTRY_VERIFY_WITH_TIMEOUT(!QQmlProperty::read(list, "moving").toBool(), 10000);
        const qreal travelled = QQmlProperty::read(list, "contentY").toReal() - released;
        QVERIFY2(travelled > 120, qPrintable(QStringLiteral("the fling went %1 px").arg(travelled)));
        scene.settle(300);
        QVERIFY(barsShown());

        // A slow drag of 160 px hides them.
        const QPoint start = centerOf(list) + QPoint(0, 100);
        QTest::mousePress(&scene.window(), Qt::LeftButton, {}, start);
        for (int step = 1; step <= 16; ++step) QTest::mouseMove(&scene.window(), start - QPoint(0, 10 * step), 30);
        QTest::qWait(200);
        QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, start - QPoint(0, 160), 30);
        QTRY_VERIFY(!barsShown());
    }

    // The grid: each folder tile ends its name with a chevron; a long press
    // on a track tile starts selection, and each track tile then shows a
    // check box at its cover's corner (in place of the menu) that a click
    // ticks and unticks; the view-style button is "Switch view".
    void gridTilesInSelectionMode_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("tip");
        QTest::newRow("en") << "en" << "Switch view";
        QTest::newRow("zh") << "zh" << "切换视图";
    }
    void gridTilesInSelectionMode() {
        QFETCH(QString, locale);
        QFETCH(QString, tip);
        AppLocalizations::setActiveLocaleName(locale);
        const auto restore = qScopeGuard([] { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); });
        RouterScene scene;
        registerDemoLibraryRoutes(scene.server(), 60);
        scriptMusicMount(*registerFolderRoutes(scene.server()), 6);
        openFoldersPage(scene);
        if (QTest::currentTestFailed()) return;
        FoldersPageController *page = controllerOf(scene.findVisible(QStringLiteral("folders-page")));
        QVERIFY(page);
        page->setViewStyle(QStringLiteral("grid"));
        clickWhenStill(scene, scene.findVisible(QStringLiteral("folders-library-1")));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("folders-mount-7")), 20000);
        clickWhenStill(scene, scene.findVisible(QStringLiteral("folders-mount-7")));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("folders-tile-Jazz")), 20000);
        clickWhenStill(scene, scene.findVisible(QStringLiteral("folders-tile-Jazz")));
        const QString first = DemoLibrary::trackId(0), second = DemoLibrary::trackId(1);
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("folders-track-tile-") + first), 20000);
        scene.settle(300);
        QCOMPARE(QQmlProperty::read(scene.findVisible(QStringLiteral("folders-view-style")), "tip").toString(), tip);

        for (const char *folder : {"Live", "Studio"}) {
            QQuickItem *tile = scene.findVisible(QStringLiteral("folders-tile-") + QLatin1String(folder));
            QQuickItem *chevron = scene.findVisible(QStringLiteral("folders-tile-chevron-") + QLatin1String(folder));
            QVERIFY2(tile && chevron, folder);
            const QRectF box = chevron->mapRectToItem(tile, QRectF(0, 0, chevron->width(), chevron->height()));
            QVERIFY(box.right() <= tile->width() && box.left() > tile->width() / 2);
        }

        QVERIFY(!scene.findVisible(QStringLiteral("folders-track-check-") + first));
        QQuickItem *tile = scene.findVisible(QStringLiteral("folders-track-tile-") + first);
        QTest::mousePress(&scene.window(), Qt::LeftButton, {}, centerOf(tile));
        QTest::qWait(1200);
        QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, centerOf(tile));
        QTRY_VERIFY(page->selectionMode());
        QQuickItem *firstCheck = nullptr, *secondCheck = nullptr;
        QTRY_VERIFY((firstCheck = scene.findVisible(QStringLiteral("folders-track-check-") + first)));
        QTRY_VERIFY((secondCheck = scene.findVisible(QStringLiteral("folders-track-check-") + second)));
        QVERIFY(QQmlProperty::read(firstCheck, "checked").toBool());
        QVERIFY(!QQmlProperty::read(secondCheck, "checked").toBool());
        QVERIFY(!scene.findVisible(QStringLiteral("track-menu-button-") + first));
        // At the cover's top right corner, inside the tile.
        const QRectF checkBox = firstCheck->mapRectToItem(tile, QRectF(0, 0, firstCheck->width(), firstCheck->height()));
        QVERIFY(checkBox.right() <= tile->width() && checkBox.left() > tile->width() / 2 && checkBox.top() < tile->height() / 2);
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/folders_grid_selection_%1.png").arg(locale)));

        clickWhenStill(scene, secondCheck);
        QTRY_VERIFY(QQmlProperty::read(secondCheck, "checked").toBool());
        QCOMPARE(page->selectedCount(), 2);
        clickWhenStill(scene, firstCheck);
        QTRY_VERIFY(!QQmlProperty::read(firstCheck, "checked").toBool());
        QCOMPARE(page->selectedCount(), 1);
        clickWhenStill(scene, secondCheck);
        QTRY_VERIFY(!page->selectionMode());
        QTRY_VERIFY(scene.findVisible(QStringLiteral("track-menu-button-") + first));
    }

    // On the demo server each count agrees with the page it names: the
    // library's line counts the mounts its page lists, a level of artist
    // folders says how many folders it holds besides its tracks, and the
    // breadcrumb names the library before the mount.
    // In both row styles the first track stands 8 below the last folder,
    // and the tracks 10 apart.
    void theFirstTrackStandsEightBelowTheFolders_data() {
        QTest::addColumn<QString>("style");
        QTest::newRow("detailed") << QStringLiteral("detailed");
        QTest::newRow("list") << QStringLiteral("list");
    }
    void theFirstTrackStandsEightBelowTheFolders() {
        QFETCH(QString, style);
        RouterScene scene;
        registerDemoLibraryRoutes(scene.server(), 60);
        scriptMusicMount(*registerFolderRoutes(scene.server()), 6);
        openFoldersPage(scene);
        if (QTest::currentTestFailed()) return;
        FoldersPageController *page = controllerOf(scene.findVisible(QStringLiteral("folders-page")));
        QVERIFY(page);
        page->setViewStyle(style);
        clickWhenStill(scene, scene.findVisible(QStringLiteral("folders-library-1")));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("folders-mount-7")), 20000);
        clickWhenStill(scene, scene.findVisible(QStringLiteral("folders-mount-7")));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("folders-folder-Jazz")), 20000);
        clickWhenStill(scene, scene.findVisible(QStringLiteral("folders-folder-Jazz")));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("track-card-") + DemoLibrary::trackId(1)), 20000);
        scene.settle(300);
        const auto top = [&](const QString &name) {
            QQuickItem *item = scene.findVisible(name);
            return item ? item->mapToScene(QPointF(0, 0)).y() : -1000.0;
        };
        const auto bottom = [&](const QString &name) {
            QQuickItem *item = scene.findVisible(name);
            return item ? item->mapToScene(QPointF(0, item->height())).y() : -1000.0;
        };
        QCOMPARE(top(QStringLiteral("folders-folder-Studio")) - bottom(QStringLiteral("folders-folder-Live")), 10.0);
        QCOMPARE(top(QStringLiteral("track-card-") + DemoLibrary::trackId(0)) - bottom(QStringLiteral("folders-folder-Studio")), 8.0);
        QCOMPARE(top(QStringLiteral("track-card-") + DemoLibrary::trackId(1)) -
                     bottom(QStringLiteral("track-card-") + DemoLibrary::trackId(0)), 10.0);
    }

    // A detailed row says the duration, then the genres; a row's artwork
    // placeholder is the album's first letter on the album's colour pair.
    void detailedRowsShowTheGenresAndTheAlbumsPlaceholder() {
        RouterScene scene;
        registerDemoLibraryRoutes(scene.server(), 60);
        scriptMusicMount(*registerFolderRoutes(scene.server()), 6);
        openFoldersPage(scene);
        if (QTest::currentTestFailed()) return;
        FoldersPageController *page = controllerOf(scene.findVisible(QStringLiteral("folders-page")));
        QVERIFY(page);
        clickWhenStill(scene, scene.findVisible(QStringLiteral("folders-library-1")));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("folders-mount-7")), 20000);
        clickWhenStill(scene, scene.findVisible(QStringLiteral("folders-mount-7")));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("folders-folder-Jazz")), 20000);
        clickWhenStill(scene, scene.findVisible(QStringLiteral("folders-folder-Jazz")));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("track-card-") + DemoLibrary::trackId(2)), 20000);
        scene.settle(300);
        int withGenres = 0;
        int albumLetters = 0;
        for (int i = 0; i < 3; ++i) {
            const Track track = page->trackList().at(i);
            QQuickItem *card = scene.findVisible(QStringLiteral("track-card-") + track.id);
            QVERIFY(card);
            const QString detail = QQmlProperty::read(card, "detailLine").toString();
            QString expected = formatTrackDuration(track.durationSeconds);
            if (!track.genres.isEmpty()) {
                expected += QStringLiteral(" · ") + track.genres.join(QStringLiteral(" · "));
                ++withGenres;
            }
            QCOMPARE(detail, expected);
            const QString album = track.album.value_or(QString()).trimmed();
            QVERIFY(!album.isEmpty());
            QCOMPARE(QQmlProperty::read(card, "placeholderLetter").toString(), QString(album.at(0)).toUpper());
            QCOMPARE(QQmlProperty::read(card, "placeholderPair").toInt(), artworkPlaceholderPair(album));
            if (album.at(0).toUpper() != track.title.at(0).toUpper()) ++albumLetters;
        }
        QVERIFY(withGenres > 0);    // the fixture can tell a missing genre list
        QVERIFY(albumLetters > 0);  // and a title's letter from the album's

        // The list style's rows are dense: no artwork, the title at the row's start.
        page->setViewStyle(QStringLiteral("list"));
        QTRY_VERIFY(QQmlProperty::read(scene.findVisible(QStringLiteral("track-card-") + DemoLibrary::trackId(2)),
                                       "detailLine").toString().isEmpty());
        scene.settle(300);
        QQuickItem *dense = scene.findVisible(QStringLiteral("track-card-") + DemoLibrary::trackId(2));
        QVERIFY(dense);
        QQuickItem *art = dense->findChild<QQuickItem *>(QStringLiteral("card-artwork"));
        QVERIFY(art);
        QVERIFY2(!art->isVisible(), "a list-style row draws artwork");
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/folders_list_dense.png")));
    }

    void theDemoCountsWhatItsPagesShow() {
        RouterScene scene;
        DemoServer demo;
        demo.library = registerDemoLibraryRoutes(scene.server(), 240);
        demo.collections = registerCollectionRoutes(scene.server());
        registerLibraryAdminDemoRoutes(scene.server(), demo.library);
        registerFeatureDemoRoutes(scene.server(), demo);
        openFoldersPage(scene);
        if (QTest::currentTestFailed()) return;
        FoldersPageController *page = controllerOf(scene.findVisible(QStringLiteral("folders-page")));
        QVERIFY(page);
        QQuickItem *library = scene.findVisible(QStringLiteral("folders-library-1"));
        const QString line = QQmlProperty::read(library, "subtitle").toString();
        QCOMPARE(QQmlProperty::read(library, "title").toString(), QStringLiteral("Demo Music"));

        clickWhenStill(scene, library);
        QTRY_VERIFY_WITH_TIMEOUT(page->mountLevel() && page->hasPage(), 20000);
        const QVariantList mounts = page->mounts();
        QVERIFY(!mounts.isEmpty());
        QVERIFY2(line.endsWith(QStringLiteral(" · %1 mounted folder%2").arg(mounts.size()).arg(mounts.size() == 1 ? "" : "s")),
                 qPrintable(QStringLiteral("%1 over %2 mounts").arg(line).arg(mounts.size())));
        QCOMPARE(textOf(scene, QStringLiteral("folders-crumb-0")), QStringLiteral("Demo Music"));

        const QString mount = QStringLiteral("folders-mount-") + mounts.first().toMap().value(QStringLiteral("id")).toString();
        clickWhenStill(scene, scene.findVisible(mount));
        QTRY_VERIFY_WITH_TIMEOUT(!page->mountLevel() && page->hasPage() && !page->folders().isEmpty(), 20000);
        scene.settle(300);
        const int folders = page->folders().size();
        QCOMPARE(page->trackCount(), 0);
        QCOMPARE(textOf(scene, QStringLiteral("folders-count")), QStringLiteral("%1 folders · 0 tracks").arg(folders));
        // Select library › Demo Music › Music: the library, then the mount.
        QCOMPARE(textOf(scene, QStringLiteral("folders-crumb-0")), QStringLiteral("Demo Music"));
        QCOMPARE(textOf(scene, QStringLiteral("folders-crumb-1")), mounts.first().toMap().value(QStringLiteral("name")).toString());
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/folders_demo_artists.png")));
        // The library's crumb leads back to its mounts.
        clickWhenStill(scene, scene.findVisible(QStringLiteral("folders-crumb-0")));
        QTRY_VERIFY_WITH_TIMEOUT(page->mountLevel() && scene.findVisible(mount), 20000);
    }

    // The artwork shows the album's letter, and its box is drawn in the
    // album's container colour (sampled beside the letter, in the window).
    static void checkAlbumPlaceholder(RouterScene &scene, const QString &name, const QString &album) {
        scene.settle(300);
        QQuickItem *art = scene.findVisible(name);
        QVERIFY2(art, qPrintable(name));
        QCOMPARE(QQmlProperty::read(art, "letter").toString(), QString(album.at(0)).toUpper());
        QCOMPARE(QQmlProperty::read(art, "pair").toInt(), artworkPlaceholderPair(album));
        // The letter is in the large title style, bold, whatever the box's size.
        auto *letter = art->findChild<QQuickItem *>(QStringLiteral("library-artwork-letter"));
        QVERIFY(letter && letter->isVisible());
        const QFont font = QQmlProperty::read(letter, "font").value<QFont>();
        QCOMPARE(font.pixelSize(), 22);
        QCOMPARE(font.weight(), QFont::Bold);
        const QColor expected = QQmlProperty::read(art, "containerColor").value<QColor>();
        const QImage shot = scene.grab();
        const qreal ratio = qreal(shot.width()) / scene.window().width();
        const QPointF at = art->mapToScene(QPointF(art->width() * 0.12, art->height() * 0.5));
        const QColor seen = shot.pixelColor(int(at.x() * ratio), int(at.y() * ratio));
        QVERIFY2(qAbs(seen.red() - expected.red()) <= 3 && qAbs(seen.green() - expected.green()) <= 3 &&
                     qAbs(seen.blue() - expected.blue()) <= 3,
                 qPrintable(QStringLiteral("%1: %2, not %3").arg(name, seen.name(), expected.name())));
    }

    void aPlaylistPage() {
        RouterScene scene;
        registerDemoLibraryRoutes(scene.server(), 60);
        auto collections = registerCollectionRoutes(scene.server());
        collections->of().playlists.append(
            FakePlaylist{QStringLiteral("road/trip"), QStringLiteral("Road trip"),
                         {DemoLibrary::trackId(3), DemoLibrary::trackId(8), QStringLiteral("gone"), DemoLibrary::trackId(11)}});
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1100, 760));
        scene.router().go(QStringLiteral("/collections/road%2Ftrip"));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("track-card-") + DemoLibrary::trackId(11)), 30000);
        QCOMPARE(QQmlProperty::read(scene.findVisible(QStringLiteral("playlist-detail-title")), "text").toString(),
                 QStringLiteral("Road trip"));
        // Four ids, three known to the server.
        QCOMPARE(QQmlProperty::read(scene.findVisible(QStringLiteral("playlist-track-count")), "text").toString(),
                 QStringLiteral("4 tracks"));
        QVERIFY(!scene.findVisible(QStringLiteral("track-card-gone")));
        // A row's artwork placeholder is its album's first letter and colour pair.
        {
            const DemoLibrary library(60);
            for (int index : {3, 8, 11}) {
                const QString album = library.track(index).value(QStringLiteral("album")).toString().trimmed();
                QVERIFY(!album.isEmpty());
                QQuickItem *card = scene.findVisible(QStringLiteral("track-card-") + DemoLibrary::trackId(index));
                QVERIFY(card);
                QCOMPARE(QQmlProperty::read(card, "placeholderLetter").toString(), QString(album.at(0)).toUpper());
                QCOMPARE(QQmlProperty::read(card, "placeholderPair").toInt(), artworkPlaceholderPair(album));
            }
        }
        // Each row has the download button and the shared track menu, whose
        // entries are the library's own.
        QVERIFY(scene.findVisible(QStringLiteral("track-menu-button-") + DemoLibrary::trackId(11)));
        QVERIFY(scene.findVisible(QStringLiteral("offline-download-button")));
        {
            QObject *page = scene.findVisible(QStringLiteral("playlist-detail-page"));
            QVERIFY(page);
            QObject *controller = page->property("controller").value<QObject *>();
            QVariantList entries;
            QVERIFY(QMetaObject::invokeMethod(controller, "menuEntries", Q_RETURN_ARG(QVariantList, entries),
                                              Q_ARG(QString, DemoLibrary::trackId(11))));
            QStringList actions;
            for (const QVariant &entry : entries) actions << entry.toMap().value(QStringLiteral("action")).toString();
            for (const char *action : {"playNow", "playNext", "addToQueue", "addToPlaylist", "viewAlbum", "viewArtist"})
                QVERIFY2(actions.contains(QLatin1String(action)), action);
        }
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/playlist_page.png")));

        scene.router().go(QStringLiteral("/collections"));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("playlist-card-road/trip")), 30000);
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/playlists_page.png")));
        // Without a cover the card shows the first known track's album
        // letter on that album's colour, as the library rows do.
        const QString firstAlbum = DemoLibrary(60).track(3).value(QStringLiteral("album")).toString().trimmed();
        QVERIFY(!firstAlbum.isEmpty());
        checkAlbumPlaceholder(scene, QStringLiteral("playlist-card-art-road/trip"), firstAlbum);

        // The same playlists in the library page's playlists section, with
        // their heading; the page's grid style shows tiles.
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("library-section-chip-playlists")), 30000);
        click(scene, scene.findVisible(QStringLiteral("library-section-chip-playlists")));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("playlist-card-road/trip")), 30000);
        QVERIFY(scene.findVisible(QStringLiteral("playlist-library-new")));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/tracks_page_playlists.png")));
        // The playlists lead to the playlist import page (a plug-in page:
        // open while the plug-in preference is on). With the preference off
        // there is no way offered that would lead nowhere.
        QVERIFY(!scene.findVisible(QStringLiteral("playlist-library-import")));
        scene.setMusicDownloadSearchEnabled(true);
        QTRY_VERIFY(scene.findVisible(QStringLiteral("playlist-library-import")));
        click(scene, scene.findVisible(QStringLiteral("playlist-library-import")));
        QTRY_COMPARE_WITH_TIMEOUT(scene.router().location(), QStringLiteral("/plugins/playlists/import"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("playlist-import-page")), 30000);
        QVERIFY(scene.router().pop());
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("playlist-card-road/trip")), 30000);
        QObject *tracksPage = scene.findVisible(QStringLiteral("tracks-page"));
        QVERIFY(tracksPage);
        QMetaObject::invokeMethod(QQmlProperty::read(tracksPage, "controller").value<QObject *>(), "setViewStyle",
                                  Q_ARG(QString, QStringLiteral("grid")));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("playlist-tile-road/trip")), 30000);
        checkAlbumPlaceholder(scene, QStringLiteral("playlist-tile-art-road/trip"), firstAlbum);
        click(scene, scene.findVisible(QStringLiteral("playlist-tile-road/trip")));
        QTRY_COMPARE_WITH_TIMEOUT(scene.router().current().path, QStringLiteral("/collections/road%2Ftrip"), 30000);

        scene.router().go(QStringLiteral("/collections/nothing"));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("playlist-detail-missing")), 30000);
    }
};

MORAVINE_TEST_MAIN(FoldersPageTest)
#include "tst_folders_page.moc"
