// The XiaoAi settings and state holders in a signed-in installation (the
// fake server with its XiaoAi proxy): stored values, the chosen speaker per
// user, the token in the secure store (the test session's keyring), a
// reload after a sign-in that keeps auto-push steady, the default speaker,
// the volume and the status poll that runs only while it is held.

#include "core/providers/provider_container.h"
#include "l10n/app_localizations.h"
#include "core/storage/keychain_secure_store.h"
#include "core/storage/preference_store.h"
#include "core/storage/preference_store_provider.h"
#include "core/storage/secure_store_provider.h"
#include "features/auth/application/auth_controller.h"
#include "features/player/application/remote_outputs.h"
#include "features/casting/application/xiaoai_coordinator.h"
#include "features/casting/application/xiaoai_state.h"
#include "features/player/application/player_controller.h"
#include "support/await_task.h"
#include "support/scripted_audio_backend.h"
#include "support/fake_remote_output_routes.h"
#include "support/sign_in_world.h"
#include "support/test_env.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QScopeGuard>
#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

using namespace moravine;
using moravine::test::FakeXiaoAiBridge;
using moravine::test::HttpResponse;
using moravine::test::SignInWorld;

// Each case reads its objects from the container of a sign-in world built for it alone, and checks
// two sides: the state a notifier shows, and the requests the fake server recorded under the
// bridge's paths. Nothing but the active locale carries over from one case to the next.
class XiaoAiStateTest : public QObject {
    Q_OBJECT

    std::unique_ptr<SignInWorld> _world;
    // Built on the server reached through _world, so it must be destroyed first. Being declared
    // after _world, it also goes first when the members are destroyed.
    std::unique_ptr<FakeXiaoAiBridge> _bridge;

    // A reference into the current world: it is not valid after cleanup().
    ProviderContainer &container() { return _world->container(); }
    // Reads the provider on each call and waits up to ten seconds for the stored values. A helper
    // that returns a value cannot use QVERIFY, so a load that never ends stops the whole run with
    // qFatal. Preferences and overrides that the first load has to see must be set before the
    // first call.
    std::shared_ptr<XiaoAiConfigNotifier> settings() {
        auto notifier = container().read(xiaoAiConfigProvider);
        if (!QTest::qWaitFor([&] { return notifier->isLoaded(); }, 10000)) qFatal("settings never loaded");
        return notifier;
    }
    // The account must exist before the sign-in. Its id is the name with "u-" in front, so a
    // stored key that ends in the plain name was built from the name and not from the id.
    void signIn(const QString &name) {
        _world->accounts->addUser({QStringLiteral("u-") + name, name, QStringLiteral("secret")});
        _world->signIn(name, QStringLiteral("secret"));
    }
    // The extra fields are copied first, so the id and name given as arguments win over the same
    // keys in extra.
    QJsonObject device(const QString &id, const QString &name, const QJsonObject &extra = {}) {
        QJsonObject d = extra;
        d.insert(QStringLiteral("device_id"), id);
        d.insert(QStringLiteral("name"), name);
        return d;
    }

private slots:
    // The bridge's messages are checked in the Chinese catalogue.
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("zh")); }
    // Runs before every case and every data row. The order matters: the world must listen before
    // its address can be configured, and the bridge needs the world's server.
    void init() {
        _world = std::make_unique<SignInWorld>();
        QVERIFY(_world->listening());
        _world->configure(_world->serverUrl());
        _bridge = std::make_unique<FakeXiaoAiBridge>(*_world->server, FakeXiaoAiBridge::Mode::proxy);
        // The server's configuration is in place before anything asks for it.
        test::awaitTask(_world->auth()->loadedState());
    }
    // The reverse of init(): the bridge refers to the world's server and must not outlive it.
    void cleanup() {
        _bridge.reset();
        _world.reset();
    }

    void withNothingStoredTheBridgeIsReachedThroughTheServer() {
        const XiaoAiConfig c = settings()->state();
        QCOMPARE(c.baseUrl, QString());
        QCOMPARE(c.token, QString());
        QVERIFY(c.enabled && c.useServerProxy && !c.autoPushEnabled && !c.selectedDeviceId);
    }

    void directModeWithoutAnAddressTakesTheServersHost() {
        // Written before the first settings() call, so that the first load already finds direct
        // mode.
        _world->prefs->set(QStringLiteral("xiaoai_bridge_use_server_proxy"), false);
        const QUrl server(_world->serverUrl());
        // Only the host is taken from the server's address. Its own port is dropped and 8090 put
        // in its place.
        QCOMPARE(settings()->state().baseUrl, QStringLiteral("http://%1:8090").arg(server.host()));
    }

    void theChosenSpeakerIsEachUsersOwn() {
        signIn(QStringLiteral("ann/x"));
        test::awaitTask(settings()->setSelectedDevice(QStringLiteral("spk-a"), QStringLiteral("Ann's")));
        // The name cannot add a level to the key.
        QCOMPARE(*_world->prefs->getString(QStringLiteral("xiaoai_selected_device_ann%2Fx")), QStringLiteral("spk-a"));
        QCOMPARE(*_world->prefs->getString(QStringLiteral("xiaoai_selected_device_name_ann%2Fx")), QStringLiteral("Ann's"));
        // The key without a user's name must stay unwritten, as a value there would belong to no
        // single user.
        QVERIFY(!_world->prefs->contains(QStringLiteral("xiaoai_bridge_selected_device_id")));
        // Set as the first user, so that the second user's settings can show that this value is
        // not kept per user.
        test::awaitTask(settings()->setAutoPushEnabled(true));

        test::awaitTask(_world->auth()->logout());
        signIn(QStringLiteral("bob"));
        // Waits, because the notifier may still count as loaded from before while the values for
        // the new user are being read.
        QTRY_VERIFY(!settings()->state().selectedDeviceId);
        // What is shared stays shared.
        QVERIFY(settings()->state().autoPushEnabled);
    }

    void aSignInKeepsAutoPushSteadyWhileTheSettingsAreReadAgain() {
        _world->prefs->set(QStringLiteral("xiaoai_bridge_auto_push_enabled"), true);
        const auto output = container().read(xiaoAiOutputProvider);
        QList<bool> seen;
        // Records the value at every signal. A short drop to false would be missed by a check of
        // the final state alone.
        connect(output.get(), &RemoteOutput::configChanged, this, [&] { seen << output->config().isActive(); });
        settings();
        // Exactly one entry: the first load announces the active state once, with no false before
        // it.
        QTRY_COMPARE(seen, QList<bool>{true});
        // The count before the sign-in. The last check compares with it to show that the reload
        // sent the speaker no control command.
        const qsizetype stops = _world->server->requestsTo(_bridge->path(QStringLiteral("control"))).size();
        signIn(QStringLiteral("carol"));
        test::awaitTask(_world->auth()->loadedState());
        // That something does not happen cannot be waited for, so late signals get a short time to
        // arrive before the list is checked.
        QTest::qWait(50);
        for (bool active : std::as_const(seen)) QVERIFY2(active, "auto-push went off during the reload");
        QVERIFY(output->config().isActive());
        QCOMPARE(_world->server->requestsTo(_bridge->path(QStringLiteral("control"))).size(), stops);
    }

    void theTokenLivesInTheKeyring() {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        // The bus interface is asked only once the connection is known to be up.
        if (!bus.isConnected() || !bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")))
            QSKIP("No Secret Service on the session bus; run the tests through scripts/test");
        // The process id keeps the entries of runs at the same time apart.
        const QString service = QStringLiteral("MoravineTest-xiaoai-%1").arg(QCoreApplication::applicationPid());
        // Has to come before the first settings() call of this case, so that the notifier is built
        // with the keyring store.
        container().overrideWithValue<SecureStore>(secureStoreProvider, std::make_shared<KeychainSecureStore>(service));
        XiaoAiConfig c = settings()->state();
        // The spaces are there to be trimmed: the keyring and the request header are both expected
        // to hold the token without them.
        c.token = QStringLiteral(" bridge-secret-77 ");
        test::awaitTask(settings()->saveConfig(c));
        // Pending writes must reach the file first, or the search below could pass on old content.
        _world->prefs->flush();
        QFile file(_world->prefs->filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("bridge-secret-77"));
        // Read through a second store object with the same service name, so the value does not
        // come from the one that saved it.
        QCOMPARE(test::awaitTask(KeychainSecureStore(service).read(QStringLiteral("xiaoai_bridge_token"))),
                 std::optional<QString>(QStringLiteral("bridge-secret-77")));

        // It goes to the bridge in its header.
        test::awaitTask(container().read(xiaoAiActionsProvider)->control(XiaoAiControlAction::play));
        QCOMPARE(_world->server->requestsTo(_bridge->path(QStringLiteral("control"))).last().header("x-bridge-token"),
                 QByteArray("bridge-secret-77"));
        // A fresh set of settings (the next start) reads it back from the keyring.
        auto next = XiaoAiConfigNotifier::create({_world->prefs, std::make_shared<KeychainSecureStore>(service), {}, {}, {}});
        next->reload();
        QTRY_VERIFY(next->isLoaded());
        QCOMPARE(next->state().token, QStringLiteral("bridge-secret-77"));
        // Saving an empty token removes the entry: the read gives no value, not an empty string.
        // It also clears this run's entry from the keyring.
        c.token.clear();
        test::awaitTask(settings()->saveConfig(c));
        QCOMPARE(test::awaitTask(KeychainSecureStore(service).read(QStringLiteral("xiaoai_bridge_token"))), std::nullopt);
    }

    // An empty "stored" means that the user has chosen no speaker before the list arrives. In the
    // first two rows the expected speaker stands second, so taking the first of the list would
    // fail them.
    void theDefaultSpeaker_data() {
        QTest::addColumn<QJsonArray>("devices");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("name");
        QTest::newRow("the user's, after a playing one")
            << QJsonArray{device("p", "Playing", {{"is_playing", true}}), device("u", "Mine", {{"is_user_device", true}})}
            << "" << "u" << "Mine";
        QTest::newRow("a playing one before the bridge's choice")
            << QJsonArray{device("s", "Selected", {{"is_selected", true}}), device("p", "Playing", {{"is_playing", true}})}
            << "" << "p" << "Playing";
        QTest::newRow("the first without marks") << QJsonArray{device("a", "A"), device("b", "B")} << "" << "a" << "A";
        QTest::newRow("a chosen one no longer listed") << QJsonArray{device("a", "A")} << "gone" << "a" << "A";
        QTest::newRow("a chosen one under a new name") << QJsonArray{device("x", "Renamed")} << "x" << "x" << "Renamed";
    }
    void theDefaultSpeaker() {
        QFETCH(QJsonArray, devices);
        QFETCH(QString, stored);
        QFETCH(QString, chosen);
        QFETCH(QString, name);
        signIn(QStringLiteral("dave"));
        // "Old" is the name of no listed device, so the expected name can only come from the
        // refreshed list.
        if (!stored.isEmpty()) test::awaitTask(settings()->setSelectedDevice(stored, QStringLiteral("Old")));
        _bridge->state().devices = QJsonObject{{"devices", devices}};
        const auto list = container().read(xiaoAiDevicesProvider);
        test::awaitTask(list->refresh());
        // Waits on the name and not on the id: in the row with the renamed speaker the id is right
        // from the start, and only the name shows that the list was applied.
        QTRY_COMPARE(settings()->state().selectedDeviceName.value_or(QString()), name);
        QCOMPARE(settings()->state().selectedDeviceId.value_or(QString()), chosen);
        QCOMPARE(list->state().value.size(), devices.size());
    }

    void theVolumeShowsAtOnceAndComesBackAfterARefusal() {
        const auto volume = container().read(xiaoAiVolumeProvider);
        settings();
        QTRY_COMPARE(volume->state(), std::optional<int>(40));
        // 120 is above the range and is cut to 100, both in the state shown and in the request
        // sent.
        test::awaitTask(volume->setVolume(120));
        QCOMPARE(volume->state(), std::optional<int>(100));
        QCOMPARE(_world->server->requestsTo(_bridge->path(QStringLiteral("control"))).last().jsonObject().value("volume").toInt(),
                 100);
        // Only the control path fails here. The volume path still answers, so the real value can
        // be read again.
        _bridge->state().failures.insert(_bridge->path(QStringLiteral("control")),
                                         HttpResponse::json(QJsonObject{{"error", "offline"}}, 503));
        QVERIFY_THROWS_EXCEPTION(XiaoAiBridgeException, test::awaitTask(volume->setVolume(10)));
        // 40 and not the 100 accepted before: after a refusal the value comes from asking the
        // bridge, whose fake still reports 40, and not from the last value shown.
        QCOMPARE(volume->state(), std::optional<int>(40));
        // When the bridge cannot tell its volume either, the tried value
        // does not stay as if it had been taken.
        _bridge->state().failures.insert(_bridge->path(QStringLiteral("volume")),
                                         HttpResponse::json(QJsonObject{{"error", "offline"}}, 503));
        QVERIFY_THROWS_EXCEPTION(XiaoAiBridgeException, test::awaitTask(volume->setVolume(70)));
        // With both paths failing, neither 70 nor the earlier 40 remains; the volume is unknown.
        QCOMPARE(volume->state(), std::optional<int>());
    }

    // Every save reads the status and the speakers again, also a save that
    // changes nothing.
    void aSaveReadsStatusAndSpeakersAgain() {
        // Both are read before the settings load, and kept for the whole case, so that their first
        // requests can be told from those the save causes.
        const auto status = container().read(xiaoAiStatusProvider);
        const auto speakers = container().read(xiaoAiDevicesProvider);
        const auto notifier = settings();
        const QString statusPath = _bridge->path(QStringLiteral("status"));
        const QString devicesPath = _bridge->path(QStringLiteral("devices"));
        QTRY_VERIFY(_world->server->requestCount(statusPath) >= 1 && _world->server->requestCount(devicesPath) >= 1);
        // Lets the requests of the first load run out, so that they are not counted as the work of
        // the save.
        QTest::qWait(100);
        const int statusReads = _world->server->requestCount(statusPath);
        const int deviceReads = _world->server->requestCount(devicesPath);
        test::awaitTask(notifier->saveConfig(notifier->state()));
        QTRY_VERIFY(_world->server->requestCount(statusPath) > statusReads);
        QTRY_VERIFY(_world->server->requestCount(devicesPath) > deviceReads);
        QVERIFY(status && speakers);
    }

    void theStatusIsPolledOnlyWhileHeld() {
        const auto status = container().read(xiaoAiStatusProvider);
        settings();
        QVERIFY(!status->isPolling());
        {
            // The returned handle is what holds the polling. Giving it up is the only step between
            // the two checks.
            auto polling = container().listen<XiaoAiStatusPolling>(xiaoAiStatusPollingProvider,
                                                                  [](const std::shared_ptr<XiaoAiStatusPolling> &) {}, true);
            QVERIFY(status->isPolling());
            polling.reset();
        }
        // The stop may come a turn of the event loop after the release, so it is waited for.
        QTRY_VERIFY(!status->isPolling());
    }

    // The queue's name is data the bridge keeps: the same in either language.
    void thePlayersQueueGoesToTheSpeakerFromItsCurrentTrack_data() {
        QTest::addColumn<QString>("locale");
        QTest::newRow("zh") << QStringLiteral("zh");
        QTest::newRow("en") << QStringLiteral("en");
    }
    void thePlayersQueueGoesToTheSpeakerFromItsCurrentTrack() {
        QFETCH(QString, locale);
        AppLocalizations::setActiveLocaleName(locale);
        // A failed QCOMPARE returns from the function at once. The guard still puts the Chinese
        // catalogue back, which initTestCase() sets only once and the next case's message needs.
        const auto restore = qScopeGuard([] { AppLocalizations::setActiveLocaleName(QStringLiteral("zh")); });
        PlayerControllerDependencies deps;
        const QString base = _world->serverUrl();
        deps.readServerBaseUrl = [base]() { return base; };
        auto player = std::make_shared<PlayerController>(std::make_shared<test::ScriptedAudioBackend>(), std::move(deps));
        // The override comes before the actions are read, so the push takes its queue from this
        // player.
        container().overrideWithValue(playerControllerProvider, player);
        const QList<Track> queue{Track(QStringLiteral("a"), QStringLiteral("A")), Track(QStringLiteral("b"), QStringLiteral("B")),
                                 Track(QStringLiteral("c"), QStringLiteral("C"))};
        // Starts at the second of three tracks, so the start index of 1 sent below differs from
        // the default of 0.
        test::awaitTask(player->playNow(queue.at(1), queue));
        QCOMPARE(player->state().currentIndex, 1);
        settings();
        const XiaoAiPushResult sent =
            test::awaitTask(container().read(xiaoAiActionsProvider)->pushCurrentPlayerQueue(QStringLiteral("spk-9")));
        QCOMPARE(int(sent.kind), int(XiaoAiPushResult::Kind::queue));
        QCOMPARE(sent.count, 3);
        const QJsonObject body = _world->server->requestsTo(_bridge->path(QStringLiteral("queue"))).last().jsonObject();
        QCOMPARE(body.value("device_id").toString(), QStringLiteral("spk-9"));
        QCOMPARE(body.value("start_index").toInt(), 1);
        QCOMPARE(body.value("queue_name").toString(), QStringLiteral("本地播放队列"));
        QCOMPARE(body.value("tracks").toArray().size(), 3);
        // The tracks go out as entries of their own under "tracks", and not as a list of ids.
        QVERIFY(!body.contains("track_ids"));
        player->dispose();
    }

    // Nothing has been played in this fresh world, so the player's queue is empty. The refusal has
    // to come before anything is sent, which the last check confirms from the server's record.
    void anEmptyPlayerQueueIsRefusedWithoutARequest() {
        settings();
        try {
            test::awaitTask(container().read(xiaoAiActionsProvider)->pushCurrentPlayerQueue());
            QFAIL("pushed an empty queue");
        } catch (const XiaoAiBridgeException &e) {
            QCOMPARE(e.message(), QStringLiteral("播放器队列为空"));
        }
        QVERIFY(_world->server->requestsTo(_bridge->path(QStringLiteral("queue"))).isEmpty());
    }
};

MORAVINE_TEST_MAIN(XiaoAiStateTest)

#include "tst_xiaoai_state.moc"
