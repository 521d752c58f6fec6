// The library page's chrome over the sections that hand their content to
// their own views, in the signed-in shell against the fake server, rendered
// offscreen: dragging the view hides and shows the section chips, and the
// wheel back to the top shows them again.

#include "features/player/application/player_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "features/tracks/presentation/tracks_page_controller.h"
#include "l10n/app_localizations.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_collection_routes.h"
#include "support/fake_video_routes.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"
#include "support/tracks_page_test.h"

#include <QQmlProperty>
#include <QWheelEvent>

using namespace moravine;
using namespace moravine::test;

class LibrarySectionChromeTest : public TracksPageTest {
    Q_OBJECT

private slots:
    // With auto-hide on, dragging the albums, artists, playlists or music videos
    // towards their end hides the chips (and the view-style button),
    // dragging back shows them, and scrolling back to the top with the
    // wheel shows them again.
    void sectionViewsHideTheChromeWhileDragged_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("viewName");
        QTest::newRow("albums") << "albums" << "track-groups-list";
        QTest::newRow("artists") << "artists" << "track-groups-list";
        QTest::newRow("playlists") << "playlists" << "collections-list";
        QTest::newRow("musicVideos") << "musicVideos" << "mv-library-grid";
    }
    void sectionViewsHideTheChromeWhileDragged() {
        QFETCH(QString, section);
        QFETCH(QString, viewName);
        RouterScene scene;
        auto collections = registerCollectionRoutes(scene.server());
        auto videos = FakeVideoBackend::catalogue();
        for (int i = 0; i < 40; ++i) {
            FakeVideo copy = videos->videos.at(i % videos->videos.size());
            copy.video.insert(QStringLiteral("id"), QStringLiteral("mv-more-%1").arg(i));
            copy.video.insert(QStringLiteral("title"), QStringLiteral("Clip %1").arg(i));
            videos->videos.append(copy);
        }
        registerVideoRoutes(scene.server(), videos);
        QVERIFY(prepare(scene));
        for (int i = 0; i < 30; ++i)
            collections->of().playlists.append(FakePlaylist{QStringLiteral("list-%1").arg(i),
                                                            QStringLiteral("Mix %1").arg(i),
                                                            {DemoLibrary::trackId(i)}});
        collections->of().revision = 1;
        awaitTask(scene.container().read(playerPreferencesProvider)->setAutoHideLibraryChrome(true));
        QVERIFY(scene.show(900, 640));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("all-tracks-list")), 20000);
        scene.settle(300);
        clickWhenStill(scene, shown(scene, QStringLiteral("library-section-chip-") + section));
        TracksPageController *controller = controllerOf(shown(scene, QStringLiteral("tracks-page")));
        QTRY_COMPARE(controller->selectedSection(), section);
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, viewName), 20000);
        scene.settle(500);
        QQuickItem *view = shown(scene, viewName);
        QVERIFY(QQmlProperty::read(view, "contentHeight").toReal() > view->height() + 300);
        const auto drag = [&](int dy) {
            // On the rows, clear of the navigation capsule over the foot.
            const QPoint from = centerOf(view) + QPoint(0, dy < 0 ? 60 : -60);
            QTest::mousePress(&scene.window(), Qt::LeftButton, {}, from);
            for (int step = 1; step <= 12; ++step) QTest::mouseMove(&scene.window(), from + QPoint(0, dy * step / 12), 16);
            QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, from + QPoint(0, dy), 16);
            scene.settle(400);
        };
        const auto chromeShown = [&]() { return shown(scene, QStringLiteral("library-section-chip-all")) != nullptr; };
        QVERIFY(chromeShown());

        drag(-240);
        QTRY_VERIFY(!chromeShown());
        if (section != QLatin1String("musicVideos")) QVERIFY(!shown(scene, QStringLiteral("library-view-style")));
        drag(120);
        QTRY_VERIFY(chromeShown());
        drag(-240);
        QTRY_VERIFY(!chromeShown());
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/tracks_page_%1_chrome_hidden.png").arg(section)));
        for (int i = 0; i < 40 && !chromeShown(); ++i) {
            const QPointF at = view->mapToScene(QPointF(view->width() / 2, view->height() / 2));
            QWheelEvent wheel(at, scene.window().mapToGlobal(at.toPoint()), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(&scene.window(), &wheel);
            scene.settle(50);
        }
        QTRY_VERIFY(chromeShown());
    }
};

MORAVINE_TEST_MAIN(LibrarySectionChromeTest)
#include "tst_library_section_chrome.moc"
