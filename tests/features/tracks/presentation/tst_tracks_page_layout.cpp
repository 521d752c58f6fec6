// The tracks page in the signed-in shell against the fake server, rendered
// offscreen (see support/tracks_page_test.h): the rail in short landscape windows,
// the search field where it filters, the section chips in narrow windows
// and the sideways swipe over the list.

#include "support/tracks_page_test.h"

using namespace moravine;
using namespace moravine::test;

class TracksPageLayoutTest : public TracksPageTest {
    Q_OBJECT

private slots:
    void shortLandscapeWindowsUseTheRail_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("rail");
        QTest::newRow("900 x 500") << 900 << 500 << true;
        QTest::newRow("500 x 500") << 500 << 500 << false;
        QTest::newRow("1000 x 520") << 1000 << 520 << false;
    }
    void shortLandscapeWindowsUseTheRail() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, rail);
        RouterScene scene;
        QVERIFY(prepare(scene));
        QVERIFY(scene.show(width, height));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("tracks-page")), 20000);
        scene.settle();
        QCOMPARE(shown(scene, QStringLiteral("library-section-rail")) != nullptr, rail);
        QCOMPARE(shown(scene, QStringLiteral("library-search-field")) != nullptr, !rail);
        QCOMPARE(shown(scene, QStringLiteral("library-section-chip-all")) != nullptr, !rail);
        if (!rail) return;
        // The rail is 108 wide, a 1-pixel divider follows it and the
        // section's content starts right after; a click on an entry
        // chooses its section.
        const auto sceneRect = [&](const QString &name) {
            QQuickItem *item = shown(scene, name);
            return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
        };
        const QRectF railArea = sceneRect(QStringLiteral("library-section-rail"));
        const QRectF divider = sceneRect(QStringLiteral("library-section-rail-divider"));
        QCOMPARE(railArea.width(), 108.0);
        QCOMPARE(divider.width(), 1.0);
        QCOMPARE(divider.left(), railArea.right());
        QCOMPARE(divider.height(), railArea.height());
        QCOMPARE(sceneRect(QStringLiteral("library-section-content")).left(), divider.right());
        clickWhenStill(scene, shown(scene, QStringLiteral("library-section-rail-albums")));
        TracksPageController *controller = controllerOf(shown(scene, QStringLiteral("tracks-page")));
        QTRY_COMPARE(controller->selectedSection(), QStringLiteral("albums"));
        QVERIFY(shown(scene, QStringLiteral("library-section-rail")));
    }

    // The search field shows only in the sections that filter by it; the
    // others keep the page's text (the music videos search with it) and the
    // library views offer their style menu instead.
    void searchFieldOnlyWhereItFilters_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<bool>("field");
        QTest::addColumn<bool>("styleMenu");
        QTest::newRow("all") << QStringLiteral("all") << true << false;
        QTest::newRow("favorites") << QStringLiteral("favorites") << true << false;
        QTest::newRow("downloaded") << QStringLiteral("downloaded") << true << false;
        QTest::newRow("albums") << QStringLiteral("albums") << false << true;
        QTest::newRow("playlists") << QStringLiteral("playlists") << false << true;
        QTest::newRow("musicVideos") << QStringLiteral("musicVideos") << false << false;
    }
    void searchFieldOnlyWhereItFilters() {
        QFETCH(QString, section);
        QFETCH(bool, field);
        QFETCH(bool, styleMenu);
        RouterScene scene;
        QVERIFY(prepare(scene));
        QVERIFY(scene.show(1100, 760));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("all-tracks-list")), 20000);
        QQuickItem *search = shown(scene, QStringLiteral("library-search-field"));
        QVERIFY(search);
        // The keyboard's action key searches; pressing it sends nothing more.
        QCOMPARE(search->inputMethodQuery(Qt::ImEnterKeyType).toInt(), int(Qt::EnterKeySearch));
        click(scene, search);
        typeInOneBurst(scene, QStringLiteral("golden"));
        QTRY_COMPARE_WITH_TIMEOUT(requestsWithQuery(scene, QStringLiteral("golden")), 1, 20000);
        QTest::keyClick(&scene.window(), Qt::Key_Return);
        scene.settle(500);
        QCOMPARE(requestsWithQuery(scene, QStringLiteral("golden")), 1);

        if (section != QLatin1String("all")) click(scene, shown(scene, QStringLiteral("library-section-chip-") + section));
        TracksPageController *controller = controllerOf(shown(scene, QStringLiteral("tracks-page")));
        QTRY_COMPARE(controller->selectedSection(), section);
        scene.settle();
        QCOMPARE(shown(scene, QStringLiteral("library-search-field")) != nullptr, field);
        QCOMPARE(shown(scene, QStringLiteral("library-view-style")) != nullptr, styleMenu);
        QCOMPARE(controller->searchText(), QStringLiteral("golden"));
    }

    // In a narrow window the section chips stay in one row inside the
    // window's width; the row scrolls sideways (by a drag, which the page
    // swipe leaves alone, or by the wheel) until the last chip, "Music
    // Videos", lies whole in view, and a click on it chooses it.
    void sectionChipsStayInsideNarrowWindows_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("byWheel");
        QTest::newRow("500 x 800, drag") << 500 << 800 << false;
        QTest::newRow("500 x 800, wheel") << 500 << 800 << true;
        QTest::newRow("420 x 700, drag") << 420 << 700 << false;
    }
    void sectionChipsStayInsideNarrowWindows() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, byWheel);
        RouterScene scene;
        QVERIFY(prepare(scene));
        QVERIFY(scene.show(width, height));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("library-section-chip-musicVideos")), 20000);
        scene.settle(300);
        QQuickItem *row = shown(scene, QStringLiteral("library-section-tabs"));
        QVERIFY(row);
        const QRectF view = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
        QVERIFY(view.left() >= 0 && view.right() <= width);
        const auto areaOf = [&](const QString &section) {
            QQuickItem *chip = shown(scene, QStringLiteral("library-section-chip-") + section);
            return chip ? chip->mapRectToScene(QRectF(0, 0, chip->width(), chip->height())) : QRectF();
        };
        const QString first = QStringLiteral("all");
        const QString last = QStringLiteral("musicVideos");
        for (const QString &section : {first, QStringLiteral("albums"), QStringLiteral("playlists"), last})
            QCOMPARE(areaOf(section).top(), areaOf(first).top());
        QCOMPARE(areaOf(first).left(), view.left() + 16);
        QVERIFY2(areaOf(last).right() > view.right(), "the row is expected to be wider than the window here");
        TracksPageController *controller = controllerOf(shown(scene, QStringLiteral("tracks-page")));
        QCOMPARE(controller->selectedSection(), first);
        const QString before = scene.router().location();

        for (int i = 0; i < 12 && areaOf(last).right() > view.right() - 16; ++i) {
            const qreal wasAt = areaOf(last).left();
            const QPoint from = view.center().toPoint() + QPoint(int(view.width() / 4), 0);
            if (byWheel) {
                QWheelEvent wheel(from, scene.window().mapToGlobal(from), QPoint(), QPoint(0, -120), Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(&scene.window(), &wheel);
            } else {
                QTest::mousePress(&scene.window(), Qt::LeftButton, {}, from);
                for (int step = 1; step <= 10; ++step)
                    QTest::mouseMove(&scene.window(), from - QPoint(int(view.width() / 2) * step / 10, 0), 16);
                QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, from - QPoint(int(view.width() / 2), 0), 16);
            }
            scene.settle(100);
            QVERIFY2(areaOf(last).left() < wasAt, "the row did not move");
            // A drag on the row neither chooses a chip nor swipes the page.
            QCOMPARE(controller->selectedSection(), first);
            QCOMPARE(scene.router().location(), before);
        }
        // At the end the last chip stands 16 from the edge.
        QCOMPARE(areaOf(last).right(), view.right() - 16);
        clickWhenStill(scene, shown(scene, QStringLiteral("library-section-chip-") + last));
        QTRY_COMPARE(controller->selectedSection(), last);
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/tracks_page_chips_%1.png").arg(width)));
    }

    // The chip row keeps only its own drags: the same sideways drag on the
    // track list below still swipes to the next page.
    void sidewaysDragOnTheListStillSwipesThePage() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        QVERIFY(scene.show(500, 800));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("all-tracks-list")), 20000);
        scene.settle(300);
        QQuickItem *list = shown(scene, QStringLiteral("all-tracks-list"));
        const QPoint from = centerOf(list) + QPoint(120, 0);
        QTest::mousePress(&scene.window(), Qt::LeftButton, {}, from);
        for (int step = 1; step <= 10; ++step) QTest::mouseMove(&scene.window(), from - QPoint(24 * step, 0), 16);
        QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, from - QPoint(240, 0), 16);
        QTRY_VERIFY_WITH_TIMEOUT(scene.router().location() != QStringLiteral("/tracks"), 5000);
    }
};

MORAVINE_TEST_MAIN(TracksPageLayoutTest)
#include "tst_tracks_page_layout.moc"
