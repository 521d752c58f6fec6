// The driving layout's lyrics in the signed-in shell with real playback
// (libmpv, ao=null): without a time row the lyric area takes the height
// between the title and the buttons, in the wide and the narrow
// arrangement.

#include "core/media/media_engine.h"
#include "features/player/application/player_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "l10n/app_localizations.h"
#include "support/await_task.h"
#include "support/fake_lyric_routes.h"
#include "support/player_scene_test.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QFont>
#include <QQmlProperty>
#include <QtTest>

using namespace moravine;
using namespace moravine::test;

class PlayerDrivingLyricsTest : public PlayerSceneTest {
    Q_OBJECT

    static QRectF sceneBox(QQuickItem *item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

private slots:
    void initTestCase() {
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
        MediaEngine::ensureInitialized();
    }

    void init() {
        prepareScene(5);
        QVERIFY(_scene->signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
    }

    void cleanup() { _scene.reset(); }

    // Wide: the lyric area runs from 16 below the title to the bottom of
    // the content; narrow: from 12 below the title to 8 above the
    // transport row. No time row anywhere.
    void lyricsTakeTheHeight_data() {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::newRow("wide 1400x900") << 1400 << 900;
        QTest::newRow("narrow 420x860") << 420 << 860;
    }
    void lyricsTakeTheHeight() {
        QFETCH(int, w);
        QFETCH(int, h);
        auto prefs = _scene->container().read(playerPreferencesProvider);
        awaitTask(prefs->setLayoutStyle(PlayerLayoutStyle::borderless));
        awaitTask(prefs->setDrivingModeEnabled(true));
        openPlayer(w, h);
        QQuickItem *lyrics = nullptr;
        QTRY_VERIFY((lyrics = visible(QStringLiteral("driving-lyrics"))));
        _scene->settle(300);
        for (const char *name : {"driving-progress", "driving-seek-slider", "driving-position", "driving-duration"})
            QVERIFY2(!visible(QString::fromLatin1(name)), name);
        QQuickItem *title = visible(QStringLiteral("driving-track-title"));
        QQuickItem *transport = visible(QStringLiteral("driving-transport-actions"));
        QQuickItem *content = visible(QStringLiteral("driving-content"));
        QVERIFY(title && transport && content);
        const QRectF area = sceneBox(lyrics);
        // The title block is the title, 4 units and the artist line.
        QQuickItem *block = title->parentItem();
        const QRectF titleBlock = sceneBox(block);
        if (w >= 560) {
            QCOMPARE(area.top(), titleBlock.bottom() + 16);
            QCOMPARE(area.bottom(), sceneBox(content).bottom());
        } else {
            QCOMPARE(area.top(), titleBlock.bottom() + 12);
            QCOMPARE(area.bottom() + 8, sceneBox(transport).top());
        }
        save(QStringLiteral("player_driving_lyrics_%1x%2.png").arg(w).arg(h));
    }
};

MORAVINE_TEST_MAIN(PlayerDrivingLyricsTest)
#include "tst_player_driving_lyrics.moc"
