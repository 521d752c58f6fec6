// The folder page in the signed-in shell against the fake server, rendered
// offscreen: walking a library down to a folder level by mouse and by
// keyboard, Escape (the desktop's back request) stepping up one level at a
// time through the root navigation until the library list, an empty level,
// a failed level that always has Retry and a way out (its Back button, the
// folder tab, Escape, Alt+Left, the mouse's back button), and the library
// lines' counts.

#include "folders_page_test.h"

using namespace moravine;
using namespace moravine::test;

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
};

MORAVINE_TEST_MAIN(FoldersPageTest)
#include "tst_folders_page.moc"
