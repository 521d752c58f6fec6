// The library page's edges, in the signed-in shell against the fake server,
// rendered offscreen at the sizes users have (1400 × 900, 800 × 600): the
// section chips all show whole, the letter rail lies on the highest
// surface-container colour and clear of the rows, and "Add to queue" and
// "Add to playlist" are drawn with different icons in a row's menu and in
// the batch bar.

#include "core/theme/theme.h"
#include "features/player/application/player_controller.h"
#include "features/preferences/application/player_preferences_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "features/tracks/presentation/tracks_page_controller.h"
#include "l10n/app_localizations.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QQmlContext>
#include <QQmlExpression>
#include <QQmlProperty>

using namespace moravine;
using namespace moravine::test;

namespace {

// Drives the library page through a real window: open() signs in to the fake server, shows the
// page and returns its controller, and the tests then look items up by object name with shown()
// and compare their boxes in scene coordinates, their QML properties or the grabbed pixels. Each
// test makes its own RouterScene, while the demo library and the player are members that open()
// fills and cleanup() releases. Style and selection are read or set on the controller, clicks and
// key presses go to the window, and waits come before the measurements because the page changes
// asynchronously. This constant is the limit, in milliseconds, for the slow waits.
constexpr int kTimeout = 30000;

// Maps the item's own rectangle to scene coordinates, so that items with different parents, such
// as a row and the rail, can be compared. The item must not be null.
QRectF sceneBox(QQuickItem *item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

// The path of the glyph drawn inside `item`.
QString glyphPathIn(QQuickItem *item) {
    // findChildren searches all levels below the item and the first visible glyph wins. The type
    // is matched by its class name, so the test needs no header for it.
    for (QQuickItem *child : item->findChildren<QQuickItem *>())
        if (child->inherits("moravine::PathGlyph") && RouterScene::effectivelyVisible(child))
            return QQmlProperty::read(child, "path").toString();
    return {};
}

// The window's pixels under the glyph drawn inside `item`.
QImage glyphPixels(RouterScene &scene, QQuickItem *item) {
    // Grabs the whole window and cuts out the glyph's box. toAlignedRect rounds outwards, so
    // pixels that the glyph covers only in part are kept.
    for (QQuickItem *child : item->findChildren<QQuickItem *>())
        if (child->inherits("moravine::PathGlyph") && RouterScene::effectivelyVisible(child))
            return scene.grab().copy(sceneBox(child).toAlignedRect());
    return {};
}

}  // namespace

class LibraryPageEdgesTest : public QObject {
    Q_OBJECT

    std::shared_ptr<DemoLibrary> _library;
    std::shared_ptr<PlayerController> _player;

    // Null means that sign-in, the window or the track view failed, so callers verify the result
    // before they use it. The routes are registered before the sign-in, because everything after
    // it talks to the fake server.
    TracksPageController *open(RouterScene &scene, int width, int height) {
        _library = registerDemoLibraryRoutes(scene.server(), 600);
        _player = bindScriptedPlayer(scene);
        if (!scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo"))) return nullptr;
        if (!scene.show(width, height)) return nullptr;
        scene.router().go(QStringLiteral("/tracks"));
        // qWaitFor is used because the QTRY macros return without a value on failure, which a
        // function returning a pointer cannot do.
        if (!QTest::qWaitFor([&] { return shown(scene, QStringLiteral("all-tracks-view")) != nullptr; }, kTimeout))
            return nullptr;
        // The page hands out its controller as a QML property. The cast gives null when the
        // property holds another type.
        auto *controller = qobject_cast<TracksPageController *>(
            QQmlProperty::read(shown(scene, QStringLiteral("tracks-page")), "controller").value<QObject *>());
        // A timeout here is not reported: the controller is returned even when the list has not
        // reached 100 tracks.
        if (controller) (void)QTest::qWaitFor([&] { return controller->allTracks()->count() == 100; }, kTimeout);
        scene.settle(500);
        return controller;
    }

private slots:
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }
    // Runs after every data row, also after a failed one, so the player may still be null if
    // open() was not reached. The scene is a local of the test and is already gone by now.
    void cleanup() {
        if (_player) _player->dispose();
        _player.reset();
        _library.reset();
    }

    // Every section chip lies whole inside the window (on two rows when one
    // does not hold them), and a click on the last one, "Music Videos",
    // opens it.
    void everySectionChipShowsWhole_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("800 x 600") << 800 << 600;
        QTest::newRow("1400 x 900") << 1400 << 900;
    }
    void everySectionChipShowsWhole() {
        QFETCH(int, width);
        QFETCH(int, height);
        RouterScene scene;
        TracksPageController *controller = open(scene, width, height);
        QVERIFY(controller);
        QQuickItem *row = shown(scene, QStringLiteral("library-section-tabs"));
        QVERIFY(row);
        const QRectF view = sceneBox(row);
        for (const QVariant &section : controller->sections()) {
            const QString name = section.toMap().value(QStringLiteral("name")).toString();
            QQuickItem *chip = shown(scene, QStringLiteral("library-section-chip-") + name);
            QVERIFY2(chip, qPrintable(name));
            const QRectF box = sceneBox(chip);
            // Chips keep 16 px from both sides of the tab row, with half a pixel allowed for
            // fractional layout. With a row from 0 to 800, a chip may span 15.5 to 784.5. The
            // bottom check makes the row grow with a second line of chips.
            QVERIFY2(box.left() >= view.left() + 16 - 0.5 && box.right() <= view.right() - 16 + 0.5 &&
                         box.bottom() <= view.bottom() + 0.5,
                     qPrintable(QStringLiteral("%1 at %2..%3 in %4..%5").arg(name).arg(box.left()).arg(box.right())
                                    .arg(view.left()).arg(view.right())));
        }
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/library_chips_%1.png").arg(width)));
        clickWhenStill(scene, shown(scene, QStringLiteral("library-section-chip-musicVideos")));
        QTRY_COMPARE(controller->selectedSection(), QStringLiteral("musicVideos"));
    }

    // The rail lies on the theme's highest surface-container colour (its
    // opacity the preference's), a colour of its own in both themes, and
    // the rows end before it.
    void theRailLiesOnTheHighestContainerClearOfTheRows_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("style");
        QTest::newRow("light, detailed") << false << "detailed";
        QTest::newRow("dark, list") << true << "list";
        QTest::newRow("dark, grid") << true << "grid";
    }
    void theRailLiesOnTheHighestContainerClearOfTheRows() {
        QFETCH(bool, dark);
        QFETCH(QString, style);
        RouterScene scene;
        TracksPageController *controller = open(scene, 1400, 900);
        QVERIFY(controller);
        // The theme is changed after the page is open and the task is awaited, so that the
        // settling below covers both the new colours and the new style.
        awaitTask(scene.container().read(playerPreferencesProvider)->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light));
        controller->setViewStyle(style);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("track-initial-rail")), kTimeout);
        scene.settle(700);
        QQuickItem *rail = shown(scene, QStringLiteral("track-initial-rail"));
        // Evaluates the role in the rail's own QML context, so the expected colour comes from the
        // same theme the rail is drawn with. A role that does not exist gives an invalid colour.
        const auto themed = [rail](const char *role) {
            QQmlExpression expression(qmlContext(rail), rail, QStringLiteral("Theme.") + QLatin1String(role));
            return expression.evaluate().value<QColor>();
        };
        const QColor highest = themed("surfaceContainerHighest");
        QVERIFY(highest.isValid());
        // If the neighbouring roles had the same colour, the comparison below could not tell which
        // of them the rail uses.
        QVERIFY(highest != themed("surface") && highest != themed("surfaceContainerHigh"));
        const QColor color = QQmlProperty::read(rail, "color").value<QColor>();
        // The mask drops the alpha byte, so the colour is compared alone; the opacity is checked
        // next, 235 of 255 or about 92 %.
        QCOMPARE(color.rgb() & 0xFFFFFF, highest.rgb() & 0xFFFFFF);
        QCOMPARE(color.alpha(), 235);

        const QString prefix = style == QLatin1String("grid") ? QStringLiteral("track-tile-")
                               : style == QLatin1String("list") ? QStringLiteral("track-row-")
                                                                : QStringLiteral("track-card-");
        // Counts the rows that were measured, since tracks that are not shown are skipped and a
        // loop that found none would otherwise pass.
        int rows = 0;
        for (const Track &track : controller->allTracks()->tracks().mid(0, 20))
            if (QQuickItem *item = shown(scene, prefix + track.id)) {
                ++rows;
                // At least 6 px stay free before the rail, less half a pixel of tolerance: with
                // the rail at 1360, a row may end at 1354.5 at most.
                QVERIFY2(sceneBox(item).right() <= sceneBox(rail).left() - 6 + 0.5,
                         qPrintable(QStringLiteral("%1 ends at %2, the rail starts at %3")
                                        .arg(track.id).arg(sceneBox(item).right()).arg(sceneBox(rail).left())));
            }
        QVERIFY(rows >= 4);
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/library_rail_%1_%2.png").arg(dark ? "dark" : "light", style)));
    }

    // "Add to queue" and "Add to playlist" draw different icons: in a row's
    // menu, opened with a click, and in the batch bar of selection mode.
    void queueAndPlaylistActionsLookDifferent() {
        RouterScene scene;
        TracksPageController *controller = open(scene, 1400, 900);
        QVERIFY(controller);
        const QString id = controller->allTracks()->tracks().at(1).id;
        clickWhenStill(scene, shown(scene, QStringLiteral("track-menu-button-") + id));
        QQuickItem *queue = nullptr, *playlist = nullptr;
        // The assignment sits inside the macro so that each retry looks the item up again and
        // leaves the pointer set once it is found.
        QTRY_VERIFY((queue = shown(scene, QStringLiteral("track-menu-item-addToQueue"))));
        QTRY_VERIFY((playlist = shown(scene, QStringLiteral("track-menu-item-addToPlaylist"))));
        scene.settle(300);
        // Both paths must exist, because a missing glyph beside a drawn one would also count as
        // different.
        QVERIFY(!glyphPathIn(queue).isEmpty() && !glyphPathIn(playlist).isEmpty());
        QVERIFY(glyphPathIn(queue) != glyphPathIn(playlist));
        QVERIFY(glyphPixels(scene, queue) != glyphPixels(scene, playlist));
        // The menu has to be gone before the long press, so that the press reaches the card.
        QTest::keyClick(&scene.window(), Qt::Key_Escape);
        QTRY_VERIFY(!shown(scene, QStringLiteral("track-action-menu")));

        // Selection mode by a long press on a row.
        QQuickItem *card = shown(scene, QStringLiteral("track-card-") + id);
        QVERIFY(card);
        QTest::mousePress(&scene.window(), Qt::LeftButton, {}, centerOf(card));
        // qWait keeps the event loop running while the button is held still, so the long press can
        // be recognised before the release.
        QTest::qWait(1200);
        QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, centerOf(card));
        QTRY_VERIFY(controller->selectionMode());
        QTRY_VERIFY((queue = shown(scene, QStringLiteral("all_tracks_add_to_queue"))));
        QTRY_VERIFY((playlist = shown(scene, QStringLiteral("all_tracks_add_to_playlist"))));
        scene.settle(300);
        QVERIFY(glyphPathIn(queue) != glyphPathIn(playlist));
        QVERIFY(glyphPixels(scene, queue) != glyphPixels(scene, playlist));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/library_batch_bar_icons.png")));
    }
};

MORAVINE_TEST_MAIN(LibraryPageEdgesTest)
#include "tst_library_page_edges.moc"
