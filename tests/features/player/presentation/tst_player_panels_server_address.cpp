// The player's spectrum and information panels, shown in the signed-in app
// with real playback (libmpv, ao=null), when the server's address changes
// under them: the server has a LAN address (the scene's fake server) and a
// public one (a second fake server on another loopback address); after a
// failover to the public address the panels ask the new host, and the old
// host's failure text goes.

#include "core/config/server_config_controller.h"
#include "core/media/media_engine.h"
#include "features/player/application/player_controller.h"
#include "l10n/app_localizations.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_discovery_routes.h"
#include "support/fake_spectrogram_routes.h"
#include "support/fake_stream_routes.h"
#include "support/router_scene.h"
#include "support/test_env.h"

#include <QQmlProperty>
#include <QRandomGenerator>
#include <QtTest>

#include <memory>

using namespace moravine;
using namespace moravine::test;

class PlayerPanelsServerAddressTest : public QObject {
    Q_OBJECT

    std::unique_ptr<RouterScene> _scene;
    std::unique_ptr<FakeMoravineServer> _public;
    std::shared_ptr<FakeSpectrogramBackend> _lanPictures;
    std::shared_ptr<FakeSpectrogramBackend> _publicPictures;

    std::shared_ptr<PlayerController> player() { return _scene->container().read(playerControllerProvider); }
    std::shared_ptr<ServerConfigController> config() { return _scene->container().read(serverConfigControllerProvider); }

    static QQuickItem *findIn(QQuickItem *item, const QString &name) {
        if (!item) return nullptr;
        if (item->objectName() == name && RouterScene::effectivelyVisible(item)) return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = findIn(child, name)) return found;
        return nullptr;
    }

    // The cover address a row of the information panel shows.
    static QString rowArtwork(QQuickItem *row) {
        if (!row) return {};
        for (QQuickItem *child : row->childItems())
            if (child->metaObject()->indexOfProperty("sourceKey") >= 0) return QQmlProperty::read(child, "url").toString();
        return {};
    }

    // Switches the server to its public address the way a failed LAN
    // address does.
    void failOverToThePublicAddress() {
        const QString lan = _scene->server().baseUrl().toString();
        const QString pub = _public->baseUrl().toString();
        awaitTask(config()->setServerAddresses(lan, pub, std::nullopt));
        QCOMPARE(config()->current()->baseUrl, lan);
        QVERIFY(awaitTask(config()->failoverActiveEndpoint(lan)));
        QCOMPARE(config()->current()->baseUrl, pub);
    }

private slots:
    void initTestCase() {
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
        MediaEngine::ensureInitialized();
    }

    void init() {
        _scene = std::make_unique<RouterScene>();
        _scene->container().overrideWithValue(
            playerEngineOptionsProvider, std::make_shared<MpvAudioPlayerBackend::Options>(
                                             MpvAudioPlayerBackend::Options{{{"ao", "null"}}}));
        auto library = registerDemoLibraryRoutes(_scene->server(), 12);
        registerStreamRoutes(_scene->server(), library)->toneDurationMs = 60000;
        registerDiscoveryDemoRoutes(_scene->server(), library);
        _lanPictures = registerSpectrogramRoutes(_scene->server());
        _public = std::make_unique<FakeMoravineServer>();
        // A port below 32768: higher loopback ports count as tunnels.
        bool listening = false;
        for (int attempt = 0; attempt < 100 && !listening; ++attempt)
            listening = _public->listen(QHostAddress(QStringLiteral("127.0.0.2")),
                                        quint16(20000 + QRandomGenerator::global()->bounded(12000)));
        QVERIFY(listening);
        // The public address reaches the same server: the same library.
        auto mirrored = registerDemoLibraryRoutes(*_public, 12);
        registerStreamRoutes(*_public, mirrored)->toneDurationMs = 60000;
        registerDiscoveryDemoRoutes(*_public, mirrored);
        _publicPictures = registerSpectrogramRoutes(*_public);
        QVERIFY(_scene->signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(_scene->show(900, 760));
    }

    void cleanup() {
        _scene.reset();
        _public.reset();
    }

    // The LAN host cannot draw the picture and says why; after the failover
    // the panel asks the public host, shows its picture and no longer the
    // LAN host's reason.
    void spectrumFollowsTheNewAddress() {
        const QString id = DemoLibrary::trackId(3);
        _lanPictures->errors.insert(id, {422, QStringLiteral(R"({"error": "the LAN host is busy"})")});
        QQuickItem *panel = _scene->place("PlayerSpectrumPanel { width: 640; height: 380; trackId: \"" + id.toUtf8() + "\" }");
        QVERIFY(panel);
        QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(findIn(panel, QStringLiteral("spectrum-placeholder")), "text").toString(),
                                  QStringLiteral("Spectrum unavailable: the LAN host is busy"), 20000);
        QVERIFY(_publicPictures->widths.isEmpty());

        failOverToThePublicAddress();
        QTRY_VERIFY_WITH_TIMEOUT(_publicPictures->trackIds.contains(id), 20000);
        QObject *model = QQmlProperty::read(panel, "model").value<QObject *>();
        QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(model, "imageStatus").toString(), QStringLiteral("file"), 20000);
        QVERIFY(QQmlProperty::read(model, "spectrogramUrl").toString().startsWith(_public->baseUrl().toString()));
        QTRY_VERIFY(findIn(panel, QStringLiteral("spectrogram-image")));
        QQuickItem *placeholder = findIn(panel, QStringLiteral("spectrum-placeholder"));
        QVERIFY(!placeholder || !QQmlProperty::read(placeholder, "text").toString().contains(QLatin1String("LAN host")));
    }

    // The information panel's rows show covers from the new host.
    void infoRowsFollowTheNewAddress() {
        const QString id = DemoLibrary::trackId(0);
        awaitTask(player()->setQueueTrackIds({id}, id));
        QTRY_COMPARE_WITH_TIMEOUT(player()->state().status, PlaybackStatus::playing, 30000);
        QQuickItem *panel = _scene->place("PlayerInfoPanel { width: 420; height: 700; trackId: Player.trackId }");
        QVERIFY(panel);
        QQuickItem *row = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((row = findIn(panel, QStringLiteral("player-info-same-group-0"))), 20000);
        QVERIFY2(rowArtwork(row).startsWith(_scene->server().baseUrl().toString()), qPrintable(rowArtwork(row)));

        failOverToThePublicAddress();
        QTRY_VERIFY_WITH_TIMEOUT((row = findIn(panel, QStringLiteral("player-info-same-group-0"))) &&
                                     rowArtwork(row).startsWith(_public->baseUrl().toString()),
                                 5000);
    }
};

MORAVINE_TEST_MAIN(PlayerPanelsServerAddressTest)
#include "tst_player_panels_server_address.moc"
