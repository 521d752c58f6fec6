// The music player (real libmpv, audio to null) following the remote
// outputs of a signed-in installation: a started track is pushed to the
// active output, pause and seek are forwarded in the output's units, one
// output follows at a time, and an output switched off gets a forced stop.

#include "core/providers/provider_container.h"
#include "features/auth/application/auth_controller.h"
#include "features/casting/application/cast_controller.h"
#include "features/casting/application/output_settings.h"
#include "features/casting/application/xiaoai_state.h"
#include "features/player/application/player_controller.h"
#include "features/player/data/mpv_audio_player_backend.h"
#include "support/await_task.h"
#include "support/fake_cast_routes.h"
#include "support/fake_remote_output_routes.h"
#include "support/fake_stream_routes.h"
#include "support/sign_in_world.h"
#include "support/test_env.h"

#include <QUdpSocket>
#include <QtTest>

using namespace moravine;
using moravine::test::FakeAirPlayProxy;
using moravine::test::FakeLocalOutput;
using moravine::test::FakeXiaoAiBridge;
using moravine::test::SignInWorld;

// Every test gets a fresh signed-in world from init(), with the three fake outputs built on that
// world's server. The player and the output settings are the real ones from the world's container,
// so the test acts only on them and judges by the requests the server recorded.
class RemoteOutputPlayersTest : public QObject {
    Q_OBJECT

    std::unique_ptr<SignInWorld> _world;
    std::unique_ptr<FakeLocalOutput> _local;
    std::unique_ptr<FakeAirPlayProxy> _airPlay;
    std::unique_ptr<FakeXiaoAiBridge> _xiaoAi;
    std::shared_ptr<test::FakeStreamBackend> _streams;
    QUdpSocket _silentSsdp;

    ProviderContainer &container() { return _world->container(); }
    // Returns the JSON bodies of the requests recorded for one path. Callers take last() as the
    // newest one, which needs a non-empty list, so they first wait until a request has arrived.
    QList<QJsonObject> bodiesTo(const QString &path) const {
        QList<QJsonObject> out;
        for (const auto &request : _world->server->requestsTo(path)) out << request.jsonObject();
        return out;
    }
    // Keeps one entry per request: a body without an action gives an empty string, so the last
    // entry belongs to the last request.
    QStringList actionsTo(const QString &path) const {
        QStringList out;
        for (const QJsonObject &body : bodiesTo(path)) out << body.value(QStringLiteral("action")).toString();
        return out;
    }

private slots:
    // Port 0 lets the system pick a free port. The socket stays bound for the whole run, so no
    // other program can take the port and answer the searches.
    void initTestCase() { QVERIFY(_silentSsdp.bind(QHostAddress(QHostAddress::LocalHost), 0)); }

    void init() {
        _world = std::make_unique<SignInWorld>();
        QVERIFY(_world->listening());
        _streams = test::registerStreamRoutes(*_world->server);
        // A minute of tone keeps the track playing through all the steps below; a short one could
        // end midway and break the check that the player plays on.
        _streams->toneDurationMs = 60000;
        _local = std::make_unique<FakeLocalOutput>(*_world->server);
        _airPlay = std::make_unique<FakeAirPlayProxy>(*_world->server);
        _airPlay->addReceiver(QStringLiteral("kitchen"), QStringLiteral("Kitchen"));
        _xiaoAi = std::make_unique<FakeXiaoAiBridge>(*_world->server, FakeXiaoAiBridge::Mode::proxy);
        // Set before the first read of the player controller, so the player is built with mpv's
        // null output and needs no sound device.
        container().overrideWithValue(
            playerEngineOptionsProvider,
            std::make_shared<MpvAudioPlayerBackend::Options>(MpvAudioPlayerBackend::Options{{{"ao", "null"}}}));
        // Searches go to a loopback port where nobody answers.
        DlnaClientOptions dlna;
        dlna.discovery.group = QHostAddress(QHostAddress::LocalHost);
        dlna.discovery.port = _silentSsdp.localPort();
        dlna.discovery.bindAddress = QHostAddress(QHostAddress::LocalHost);
        // Nobody will answer, so a short listening time only keeps discover() quick.
        dlna.discovery.listenTime = std::chrono::milliseconds(100);
        container().overrideWithValue(dlnaClientProvider, std::make_shared<DlnaClient>(dlna));
        // The account has to exist before the sign-in below, and the program has to know the
        // server's address before it can sign in there.
        _world->accounts->addUser({QStringLiteral("u1"), QStringLiteral("alice"), QStringLiteral("secret")});
        _world->configure(_world->serverUrl());
        _world->signIn(QStringLiteral("alice"), QStringLiteral("secret"));
    }

    void cleanup() {
        // Asking exists() first avoids building a player only to tear it down when a test failed
        // before reading one.
        if (container().exists(playerControllerProvider)) {
            const auto player = container().read(playerControllerProvider);
            test::awaitTask(player->stop());
            // Let the player's last saves and reads finish before the world goes.
            QTest::qWait(300);
            player->dispose();
        }
        // The fakes were built on the world's server, so they go before the world that owns it.
        _xiaoAi.reset();
        _airPlay.reset();
        _local.reset();
        _world.reset();
    }

    void oneOutputFollowsThePlayerAtATime() {
        const auto player = container().read(playerControllerProvider);
        const auto local = container().read(localOutputConfigProvider);
        const auto airPlay = container().read(airPlayConfigProvider);
        const auto xiaoAi = container().read(xiaoAiConfigProvider);
        // The settings begin with defaults and take their stored values later. Waiting for all
        // three keeps a late load from getting mixed up with the switching below.
        QTRY_VERIFY(local->isLoaded() && airPlay->isLoaded() && xiaoAi->isLoaded());
        // Fills the list of receivers. Without a listed receiver the AirPlay push further down
        // would have no target and would send nothing.
        test::awaitTask(container().read(castControllerProvider)->discover());

        // The server's sound output follows: the started track, then pause and seek.
        local->setAutoPushEnabled(true);
        Track track(QStringLiteral("trk-1"), QStringLiteral("First"));
        track.durationSeconds = 60;
        test::awaitTask(player->playNow(track));
        QTRY_COMPARE_WITH_TIMEOUT(player->state().status, PlaybackStatus::playing, 20000);
        // The push follows the player's state on its own and is not part of the awaited playNow(),
        // so its request may arrive a little later.
        QTRY_VERIFY(!bodiesTo(QStringLiteral("/api/v1/local-output/play")).isEmpty());
        QCOMPARE(bodiesTo(QStringLiteral("/api/v1/local-output/play")).last().value("track_id").toString(),
                 QStringLiteral("trk-1"));
        test::awaitTask(player->seek(std::chrono::milliseconds(2500)));
        QTRY_VERIFY(actionsTo(QStringLiteral("/api/v1/local-output/control")).contains(QStringLiteral("seek")));
        // This output takes seconds: the player's 2500 ms must arrive as 2.5. Bodies with other
        // actions are passed over, since they need not carry a position.
        for (const QJsonObject &body : bodiesTo(QStringLiteral("/api/v1/local-output/control")))
            if (body.value("action") == QStringLiteral("seek")) QCOMPARE(body.value("position").toDouble(), 2.5);
        QVERIFY(_world->server->requestsTo(QStringLiteral("/api/v1/airplay/play")).isEmpty());

        // AirPlay takes over while the player plays: the local output is
        // switched off and stopped, the receiver gets the track, the music
        // player plays on.
        airPlay->setAutoPushEnabled(true);
        QTRY_VERIFY(!local->state().autoPushEnabled);
        // The seek above is already in the list, so last() is valid from the first try; the check
        // repeats until the stop comes after it.
        QTRY_COMPARE(actionsTo(QStringLiteral("/api/v1/local-output/control")).last(), QStringLiteral("stop"));
        QTRY_VERIFY(!bodiesTo(QStringLiteral("/api/v1/airplay/play")).isEmpty());
        QCOMPARE(bodiesTo(QStringLiteral("/api/v1/airplay/play")).last().value("track_id").toString(),
                 QStringLiteral("trk-1"));
        // The cast controller must hold the receiver as its active target before the next seek can
        // be forwarded to it.
        QTRY_VERIFY(container().read(castControllerProvider)->state().activeAirPlayDevice.has_value());
        QCOMPARE(player->state().status, PlaybackStatus::playing);
        test::awaitTask(player->seek(std::chrono::milliseconds(4000)));
        QTRY_VERIFY(!bodiesTo(QStringLiteral("/api/v1/airplay/control")).isEmpty());
        // AirPlay takes milliseconds, so 4000 arrives unchanged, where the local output would have
        // been sent 4.0.
        QCOMPARE(bodiesTo(QStringLiteral("/api/v1/airplay/control")).last().value("position_ms").toInt(), 4000);
        // Counted after the takeover and compared again near the end, to show that the
        // switched-off output got no further track.
        const qsizetype localPlays = bodiesTo(QStringLiteral("/api/v1/local-output/play")).size();

        // Then the XiaoAi speaker: AirPlay is switched off and its receiver stopped.
        test::awaitTask(xiaoAi->setAutoPushEnabled(true));
        QTRY_VERIFY(!airPlay->state().autoPushEnabled);
        QTRY_COMPARE(actionsTo(QStringLiteral("/api/v1/airplay/control")).last(), QStringLiteral("stop"));
        QTRY_VERIFY(!bodiesTo(_xiaoAi->path(QStringLiteral("play"))).isEmpty());
        QCOMPARE(bodiesTo(_xiaoAi->path(QStringLiteral("play"))).last().value("track").toObject().value("id").toString(),
                 QStringLiteral("trk-1"));
        // The speaker takes play and pause, never a seek.
        test::awaitTask(player->pause());
        QTRY_VERIFY(actionsTo(_xiaoAi->path(QStringLiteral("control"))).contains(QStringLiteral("pause")));
        test::awaitTask(player->seek(std::chrono::milliseconds(1000)));
        QVERIFY(!actionsTo(_xiaoAi->path(QStringLiteral("control"))).contains(QStringLiteral("seek")));
        QCOMPARE(bodiesTo(QStringLiteral("/api/v1/local-output/play")).size(), localPlays);

        // Switched off: a forced stop, though auto-push is already off.
        test::awaitTask(xiaoAi->setAutoPushEnabled(false));
        // The last action so far was the pause, so this waits until the stop has followed it.
        QTRY_COMPARE(actionsTo(_xiaoAi->path(QStringLiteral("control"))).last(), QStringLiteral("stop"));
        // Switching the speaker off does not hand playback back to an output that was active
        // before.
        QVERIFY(!local->state().autoPushEnabled && !airPlay->state().autoPushEnabled);
    }
};

MORAVINE_TEST_MAIN(RemoteOutputPlayersTest)

#include "tst_remote_output_players.moc"
