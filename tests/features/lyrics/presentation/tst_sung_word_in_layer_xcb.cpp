// The sung word on an OpenGL scene graph (an X display, which the test
// script provides, with Mesa's software OpenGL): drawn through a layer, as
// the player page is while it is dragged away, the word's effect moves on as
// the song plays instead of standing where it was when the layer was last
// drawn. Real playback (libmpv, ao=null) against the fake server. Skipped
// without a display.

#include "core/media/media_engine.h"
#include "features/player/application/player_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "l10n/app_localizations.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/playing_scene.h"
#include "support/router_scene.h"
#include "support/test_env.h"

#include <QGuiApplication>
#include <QQmlProperty>
#include <QQuickItem>
#include <QtTest>

using namespace moravine;
using namespace moravine::test;

class SungWordInLayerXcbTest : public QObject {
    Q_OBJECT

    std::unique_ptr<RouterScene> _scene;

private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("no X display (DISPLAY is not set): the OpenGL path cannot be drawn here");
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
        MediaEngine::ensureInitialized();
    }

    void init() {
        _scene = std::make_unique<RouterScene>();
        preparePlayingScene(*_scene);
        QVERIFY(_scene->signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(_scene->show(700, 400));
    }

    void cleanup() { _scene.reset(); }

    void wordMovesOnInsideALayer() {
        if (_scene->window().rendererInterface()->graphicsApi() != QSGRendererInterface::OpenGL)
            QSKIP("the window does not draw with OpenGL here");
        awaitTask(_scene->container().read(playerPreferencesProvider)->setInAppLyricsLineCount(1));
        QQuickItem *frame = _scene->place("Rectangle { objectName: 'frame'; x: 20; y: 20; width: 640; height: 140; color: 'black'\n"
                                 "  layer.enabled: true\n"
                                 "  CompactLyrics { objectName: 'lines'; anchors.fill: parent; activeColor: 'white' } }");
        QVERIFY(frame);
        QQuickItem *lines = frame->findChild<QQuickItem *>(QStringLiteral("lines"));
        QVERIFY(lines);
        // One line sung over twelve seconds, a word every three.
        QQmlProperty::write(lines, "content",
                            QStringLiteral("[00:00.00]<00:00.00>Alpha <00:03.00>Bravo <00:06.00>Charlie "
                                           "<00:09.00>Delta <00:12.00>\n[00:40.00]later\n"));
        const QString id = DemoLibrary::trackId(1);
        auto player = _scene->container().read(playerControllerProvider);
        awaitTask(player->setQueueTrackIds({id}, id));
        QTRY_COMPARE_WITH_TIMEOUT(player->state().status, PlaybackStatus::playing, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(player->state().position > std::chrono::milliseconds(400), 20000);

        const QRect area = frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height())).toRect();
        const QImage first = _scene->grab().copy(area);
        QTest::qWait(900);
        QVERIFY(player->state().position < std::chrono::milliseconds(11000));
        const QImage later = _scene->grab().copy(area);
        QVERIFY2(first != later, "the sung word stood still inside the layer");
    }
};

MORAVINE_TEST_MAIN_XCB(SungWordInLayerXcbTest)
#include "tst_sung_word_in_layer_xcb.moc"
