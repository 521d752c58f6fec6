// The video surface on an OpenGL scene graph: an X display (Xvfb, which the
// test script provides) where Qt Quick draws with OpenGL and the engine
// renders through libmpv's OpenGL render API into the item. The video
// reaches isReady, the window shows the picture the right way up, draws no
// frame while the video is paused, and the engine ends once the player is
// released. Skipped without a display.

#include "mv_test_scene.h"

#include "core/network/media_access_token.h"
#include "features/music_videos/data/mpv_video_player.h"
#include "support/fake_moravine_server.h"
#include "support/test_env.h"

#include <QtTest>

using namespace moravine;
using namespace moravine::test;

namespace {

// Mean brightness of an area.
double meanLightness(const QImage &image, const QRect &area) {
    double sum = 0;
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2)
        for (int x = area.left(); x <= area.right(); x += 2) {
            sum += qGray(image.pixel(x, y));
            ++count;
        }
    return count ? sum / count : 0;
}

}  // namespace

// Counts the times a window is exposed (shown again after being covered).
class ExposeCounter : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Expose) ++count;
        return false;
    }
};

class MvVideoSurfaceXcbTest : public QObject {
    Q_OBJECT

    QTemporaryDir _files;
    QString _videoPath;
    std::unique_ptr<FakeMoravineServer> _server;
    std::shared_ptr<FakeVideoBackend> _backend;

private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("no X display (DISPLAY is not set): the OpenGL path cannot be drawn here");
        QString error;
        _videoPath = makeTestVideo(_files.path(), 6, &error);
        if (_videoPath.isEmpty()) QSKIP(qPrintable(QStringLiteral("no test video: ") + error));
        _server = std::make_unique<FakeMoravineServer>();
        QVERIFY(_server->listen());
        _backend = registerVideoRoutes(*_server);
        _backend->videoFilePath = _videoPath;
    }

    void drawsFramesThroughOpenGl() {
        MediaAccessToken::clear();
        const int before = MpvVideoCore::liveCount();
        MoravineVideoPlayerController::Dependencies dependencies;
        const QString base = _server->baseUrl().toString();
        dependencies.baseUrl = [base] { return std::optional<QString>(base); };
        dependencies.engineOptions = {{"ao", "null"}};
        auto controller = std::make_unique<MoravineVideoPlayerController>(videoNamed(QStringLiteral("mv-1")), dependencies);
        VideoScene scene(controller.get());
        QVERIFY(QTest::qWaitForWindowExposed(scene.window.get()));
        QCOMPARE(scene.window->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);

        controller->open(videoNamed(QStringLiteral("mv-1")), std::chrono::milliseconds(0));
        QTRY_VERIFY_WITH_TIMEOUT(controller->state().isReady, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(controller->state().position.count() > 500, 20000);
        controller->pause();
        QTRY_VERIFY_WITH_TIMEOUT(!controller->state().isPlaying, 20000);
        // Paused, the engine has no new picture: the window draws no frame.
        // (A picture decoded before the pause may still arrive on a loaded
        // machine: a window drawing on and on never has a quiet second.)
        // The tests share one X display without a window manager: another
        // test's window opening or closing over this one exposes it, and an
        // exposed window is drawn again. Only frames beyond those count.
        int frames = 0;
        ExposeCounter exposes;
        scene.window->installEventFilter(&exposes);
        const QMetaObject::Connection counting =
            connect(scene.window.get(), &QQuickWindow::frameSwapped, this, [&frames] { ++frames; });
        bool quiet = false;
        for (int attempt = 0; attempt < 5 && !quiet; ++attempt) {
            frames = 0;
            exposes.count = 0;
            QTest::qWait(1200);
            quiet = frames <= exposes.count;
        }
        disconnect(counting);
        scene.window->removeEventFilter(&exposes);
        QVERIFY2(quiet, qPrintable(QStringLiteral("still %1 frames a second while paused (%2 exposures)")
                                       .arg(frames)
                                       .arg(exposes.count)));

        const QImage picture = scene.grab();
        QVERIFY(picture.save(artifactsDir() + "/mv_player_opengl.png"));
        QVERIFY2(colourCount(picture) > 50, "the video surface drew a blank picture");
        // The test picture has its dark clock box in the top left corner and
        // a red bar below it: the picture is not upside down.
        const QRect clock(4, 4, 80, 26);
        const QRect belowIt(4, picture.height() - 30, 40, 26);
        QVERIFY2(meanLightness(picture, clock) + 20 < meanLightness(picture, belowIt), "the picture is drawn upside down");
        // It fills the item, which fills the window: none of the window's
        // own colour shows in any corner.
        for (const QPoint corner : {QPoint(6, 6), QPoint(picture.width() - 6, 6), QPoint(6, picture.height() - 6),
                                    QPoint(picture.width() - 6, picture.height() - 6)})
            QVERIFY2(picture.pixelColor(corner) != QColor(Qt::darkBlue), "the picture does not fill the window");

        controller->release();
        QTRY_COMPARE_WITH_TIMEOUT(MpvVideoCore::liveCount(), before, 20000);
        QVERIFY(scene.grab().width() > 0);
    }
};

MORAVINE_TEST_MAIN_XCB(MvVideoSurfaceXcbTest)
#include "tst_mv_video_surface_xcb.moc"
