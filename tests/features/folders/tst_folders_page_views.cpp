// The folder page's views and a playlist's page in the signed-in shell
// against the fake server, rendered offscreen: the bars through a fling,
// grid tiles in selection mode, the first track's place under the folders,
// the detailed rows, the demo's counts, and screenshots of a folder level
// and a playlist kept as test artifacts.

#include "folders_page_test.h"

using namespace moravine;
using namespace moravine::test;

class FoldersPageViewsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }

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
        openJazz(scene, 3);
        if (QTest::currentTestFailed()) return;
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
        openJazz(scene, 1);
        if (QTest::currentTestFailed()) return;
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
        openJazz(scene, 2);
        if (QTest::currentTestFailed()) return;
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

MORAVINE_TEST_MAIN(FoldersPageViewsTest)
#include "tst_folders_page_views.moc"
