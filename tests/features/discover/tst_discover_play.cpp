// Playing from the discovery page in the signed-in shell with the real
// engine: the round play button of the daily card starts the daily queue at
// the first click after a fresh sign-in, also while the player still waits
// for the earlier account's last resume point to reach the server.

#include "core/media/media_engine.h"
#include "features/auth/application/auth_runtime_detach.h"
#include "features/player/application/player_controller.h"
#include "features/player/data/mpv_audio_player_backend.h"
#include "l10n/app_localizations.h"
#include "main/app_bindings.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_discovery_routes.h"
#include "support/playing_scene.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QQmlProperty>
#include <QtTest>

using namespace moravine;
using namespace moravine::test;

namespace {

constexpr int kWait = 30000;
constexpr int kDailyCount = 5;

QStringList dailyIds() {
    QStringList ids;
    for (int i = 0; i < kDailyCount; ++i) ids << DemoLibrary::trackId(i);
    return ids;
}

// The daily list of the discovery answer: the first demo tracks.
void serveDaily(RouterScene &scene) {
    const DemoLibrary library(8);
    QJsonArray daily;
    for (int i = 0; i < kDailyCount; ++i) daily.append(library.track(i));
    registerDiscoveryRoutes(scene.server())->discoveryBody = QJsonObject{{"daily_recommendations", daily}};
}

QQuickItem *dailyPlayButton(RouterScene &scene) {
    QQuickItem *button = shown(scene, QStringLiteral("discover-daily-play"));
    return button && button->isEnabled() ? button : nullptr;
}

// The resume uploads: answered at once, or held open while `held` is on.
struct HeldProgressSaves {
    bool held = false;
    QList<HttpResponder> open;
    void release() {
        held = false;
        for (HttpResponder &responder : open) responder.reply(HttpResponse::json(QJsonObject{{"ok", true}}));
        open.clear();
    }
};

std::shared_ptr<HeldProgressSaves> holdProgressSaves(RouterScene &scene) {
    auto saves = std::make_shared<HeldProgressSaves>();
    scene.server().routeDeferred("PUT", QStringLiteral("/api/v1/me/playback-progress"),
                                 [saves](const RecordedRequest &, HttpResponder responder) {
                                     if (saves->held)
                                         saves->open << responder;
                                     else
                                         responder.reply(HttpResponse::json(QJsonObject{{"ok", true}}));
                                 });
    return saves;
}

// Whether `item` lies inside the portrait transport dock.
bool inPortraitDock(QQuickItem *item) {
    for (QQuickItem *at = item; at; at = at->parentItem())
        if (at->objectName().startsWith(QLatin1String("portrait-dock-"))) return true;
    return false;
}

}  // namespace

class DiscoverPlayTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
        MediaEngine::ensureInitialized();
    }

    // `earlier` listened first (none at the app's first start) and signed
    // out while the server held that account's last resume point; `user`
    // signs in and presses play while the player still waits for it.
    void dailyPlayWorksAtTheFirstClick_data() {
        QTest::addColumn<QString>("earlier");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("first start") << QString() << QStringLiteral("demo") << QStringLiteral("moravine-demo");
        QTest::newRow("another account") << QStringLiteral("demo") << QStringLiteral("listener")
                                         << QStringLiteral("listen-pw");
        QTest::newRow("same account again") << QStringLiteral("demo") << QStringLiteral("demo")
                                            << QStringLiteral("moravine-demo");
    }
    void dailyPlayWorksAtTheFirstClick() {
        QFETCH(QString, earlier);
        QFETCH(QString, user);
        QFETCH(QString, password);
        RouterScene scene;
        preparePlayingScene(scene);
        serveDaily(scene);
        auto saves = holdProgressSaves(scene);
        // The application's own hook: an account change lets the player go first.
        const QPointer<ProviderContainer> container = &scene.container();
        scene.container().overrideWithValue(authRuntimeDetachProvider,
                                            std::make_shared<AuthRuntimeDetachHook>([container]() {
                                                return detachPlayerSessionRuntime(container, kRuntimeDetachLimit);
                                            }));
        QVERIFY(scene.show(1100, 900));
        auto player = scene.container().read(playerControllerProvider);
        if (!earlier.isEmpty()) {
            QVERIFY(scene.signIn(earlier, QStringLiteral("moravine-demo")));
            // The earlier listening: other tracks than the daily ones.
            const QStringList before{DemoLibrary::trackId(5), DemoLibrary::trackId(6), DemoLibrary::trackId(7)};
            awaitTask(player->setQueueTrackIds(before, before.first()));
            QTRY_VERIFY_WITH_TIMEOUT(player->state().position > std::chrono::milliseconds(500), kWait);
            saves->held = true;
            QVERIFY(scene.signOut());
            QTRY_VERIFY_WITH_TIMEOUT(!saves->open.isEmpty(), kWait);
        }
        QVERIFY(scene.signIn(user, password));
        scene.router().go(QStringLiteral("/discover"));
        QTRY_VERIFY_WITH_TIMEOUT(dailyPlayButton(scene), kWait);
        // The player has not taken the new account yet: it still waits.
        if (!earlier.isEmpty()) QVERIFY(!player->persistenceScopeKey());
        clickWhenStill(scene, dailyPlayButton(scene));
        saves->release();

        QTRY_VERIFY_WITH_TIMEOUT(player->persistenceScopeKey(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(player->state().queueTrackIds, dailyIds(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(player->state().status, PlaybackStatus::playing, kWait);
        QCOMPARE(player->state().currentTrack->id, dailyIds().first());
        QTRY_COMPARE_WITH_TIMEOUT(scene.router().location(), QStringLiteral("/player"), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(player->state().position > std::chrono::milliseconds(0), kWait);
        // Playing, it stays with the chosen queue.
        QTest::qWait(1500);
        QCOMPARE(player->state().queueTrackIds, dailyIds());
        QCOMPARE(player->state().status, PlaybackStatus::playing);
    }

    // With no sound output the player says so where the listener looks,
    // instead of standing at 0:00 with a play button: above the times of the
    // wide control block and of the portrait dock alike.
    void noSoundOutputIsSaid_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dock");
        QTest::newRow("wide") << QSize(1400, 800) << false;
        QTest::newRow("portrait") << QSize(390, 844) << true;
        QTest::newRow("800 x 600") << QSize(800, 600) << false;
    }
    void noSoundOutputIsSaid() {
        QFETCH(QSize, size);
        QFETCH(bool, dock);
        // An ALSA set-up without a single device: the engine's output cannot open.
        QTemporaryDir dir;
        const QString emptyConfig = dir.filePath(QStringLiteral("asound.conf"));
        {
            QFile config(emptyConfig);
            QVERIFY(config.open(QIODevice::WriteOnly));
        }
        qputenv("ALSA_CONFIG_PATH", QFile::encodeName(emptyConfig));
        auto restore = qScopeGuard([] { qunsetenv("ALSA_CONFIG_PATH"); });

        RouterScene scene;
        preparePlayingScene(scene);
        scene.container().overrideWithValue(
            playerEngineOptionsProvider,
            std::make_shared<MpvAudioPlayerBackend::Options>(MpvAudioPlayerBackend::Options{{{"ao", "alsa"}}}));
        serveDaily(scene);
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(size.width(), size.height()));
        scene.router().go(QStringLiteral("/discover"));
        QTRY_VERIFY_WITH_TIMEOUT(dailyPlayButton(scene), kWait);
        clickWhenStill(scene, dailyPlayButton(scene));

        const QString expected = AppLocalizations::of().text(QStringLiteral("playerBar.noAudioOutput"));
        auto player = scene.container().read(playerControllerProvider);
        QTRY_COMPARE_WITH_TIMEOUT(player->state().status, PlaybackStatus::error, kWait);
        QCOMPARE(player->state().errorMessage.value_or(QString()), expected);
        QTRY_COMPARE_WITH_TIMEOUT(scene.router().location(), QStringLiteral("/player"), kWait);
        QTest::qWait(1500);
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/discover_play_no_output_%1.png").arg(QLatin1String(QTest::currentDataTag()))));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(scene, QStringLiteral("player-error-message")), expected, kWait);
        QQuickItem *line = findShown(shown(scene, QStringLiteral("player-page")), QStringLiteral("player-error-message"));
        QVERIFY(line);
        QCOMPARE(textOf(line), expected);
        QCOMPARE(inPortraitDock(line), dock);
        // Whole, cause and remedy: not cut off with an ellipsis.
        QVERIFY2(!line->property("truncated").toBool(), qPrintable(QStringLiteral("cut at %1 px wide").arg(line->width())));
        // The same again from the play button: said again, not left at 0:00.
        click(scene, shown(scene, QStringLiteral("player-play-pause")));
        QTest::qWait(500);
        QTRY_COMPARE_WITH_TIMEOUT(player->state().status, PlaybackStatus::error, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(textOf(scene, QStringLiteral("player-error-message")), expected, kWait);
    }
};

MORAVINE_TEST_MAIN(DiscoverPlayTest)
#include "tst_discover_play.moc"
