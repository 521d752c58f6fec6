// The outputs the server drives for the program: their settings, the
// server's sound output (client, status holder, coordinator and actions) and
// the AirPlay coordinator, against the fake server's proxies.

#include "l10n/app_localizations.h"
#include "core/network/http_client.h"
#include "core/network/http_client_provider.h"
#include "core/providers/provider_container.h"
#include "core/storage/preference_store.h"
#include "core/storage/preference_store_provider.h"
#include "features/player/application/remote_output_mirror.h"
#include "features/casting/application/airplay_coordinator.h"
#include "features/casting/application/cast_controller.h"
#include "features/casting/application/local_output_coordinator.h"
#include "features/casting/application/output_settings.h"
#include "features/casting/application/remote_output_tracks.h"
#include "features/player/application/remote_outputs.h"
#include "support/await_task.h"
#include "support/fake_cast_routes.h"
#include "support/fake_remote_output_routes.h"
#include "support/raw_http_responder.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

using namespace moravine;
using moravine::test::FakeAirPlayProxy;
using moravine::test::FakeLocalOutput;
using moravine::test::FakeMoravineServer;
using moravine::test::RawHttpResponder;

namespace {

// Builds a track with artist, album and a duration of 200 seconds. Tests that need those fields
// absent construct a bare Track instead.
Track track(const QString &id, const QString &title) {
    Track t(id, title);
    t.artist = QStringLiteral("Artist");
    t.album = QStringLiteral("Album");
    t.durationSeconds = 200;
    return t;
}

// Stands in for the hook that runs when a cast starts. The shared pointer is taken by value, so
// the coroutine keeps the counter alive itself.
QCoro::Task<void> countCall(std::shared_ptr<int> calls) {
    ++*calls;
    co_return;
}

// Appends through a plain pointer, so the list must outlive the call. The entry is taken by value,
// because a reference to a temporary could dangle inside a coroutine.
QCoro::Task<void> noted(QStringList *list, QString entry) {
    list->append(entry);
    co_return;
}

}  // namespace

// Each test has its own preference file, fake server and provider container. Tests read notifiers,
// coordinators and actions from the container, call them, and then compare what the server
// recorded and what the store holds. restart() swaps the container while file and server stay,
// which separates what is stored from what is only held in memory.
class RemoteOutputsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    // Kept beside the container so that tests can read and change stored keys directly, without
    // going through a notifier.
    std::shared_ptr<PreferenceStore> _prefs;
    std::unique_ptr<FakeMoravineServer> _server;
    std::unique_ptr<FakeLocalOutput> _local;
    std::unique_ptr<FakeAirPlayProxy> _airPlay;
    std::unique_ptr<ProviderScope> _scope;
    // Counts the calls of onCastStarted. The cast controller's hook shares this counter, so it
    // shows which pushes ran the hook and which left it alone.
    std::shared_ptr<int> _hookCalls;
    // The controller asks for this through a callback, so a test can change it after the
    // controller exists. Without a value a cast is refused.
    std::optional<QString> _mediaToken;
    QUdpSocket _silentSsdp;

    ProviderContainer &container() { return _scope->container(); }

    // A fresh process over the same preference file.
    void restart() {
        // The old container goes first, so that its notifiers do not live on beside the new ones
        // over the same file.
        _scope.reset();
        _prefs = std::make_shared<PreferenceStore>(_dir->filePath(QStringLiteral("preferences.json")));
        _scope = std::make_unique<ProviderScope>();
        container().overrideWithValue(preferenceStoreProvider, _prefs);
        HttpClientOptions options;
        options.baseUrl = _server->baseUrl().toString();
        container().overrideWithValue(httpClientProvider, std::make_shared<HttpClient>(options));
        // The override is a factory that runs when the controller is first read. Tests that never
        // touch casting therefore build none, which is why cleanup() asks whether it exists.
        container().overrideProvider(castControllerProvider, [this](ProviderRef &) {
            CastControllerDependencies deps;
            HttpClientOptions http;
            http.baseUrl = _server->baseUrl().toString();
            // Searches go to a loopback port where nobody answers.
            DlnaClientOptions dlna;
            dlna.discovery.group = QHostAddress(QHostAddress::LocalHost);
            dlna.discovery.port = _silentSsdp.localPort();
            dlna.discovery.bindAddress = QHostAddress(QHostAddress::LocalHost);
            dlna.discovery.sendPause = std::chrono::milliseconds(20);
            dlna.discovery.listenTime = std::chrono::milliseconds(100);
            deps.dlna = std::make_shared<DlnaClient>(dlna);
            deps.airPlay = std::make_shared<AirPlayClient>(std::make_shared<HttpClient>(http));
            // Captures a copy of the shared pointer made when the controller is built. A counter
            // replaced afterwards would no longer be the one being counted, so init() makes it
            // before any test code runs.
            deps.onCastStarted = [calls = _hookCalls]() { return countCall(calls); };
            deps.serverBaseUrl = [base = _server->baseUrl().toString()]() { return std::optional<QString>(base); };
            // Captures this and reads the member at each call, unlike the server address above,
            // which is copied once.
            deps.mediaToken = [this]() { return _mediaToken; };
            return CastController::create(std::move(deps));
        });
    }

    // Returns the settings only once their stored values have arrived, so a test never works on
    // the defaults of a notifier that is still loading. It ends the run with qFatal on a timeout,
    // because the QVERIFY macros return without a value and cannot be used in a function that
    // returns one.
    std::shared_ptr<AirPlayConfigNotifier> airPlaySettings() {
        auto settings = container().read(airPlayConfigProvider);
        if (!QTest::qWaitFor([&] { return settings->isLoaded(); })) qFatal("settings never loaded");
        return settings;
    }
    // Works like airPlaySettings(). Some tests call it and drop the result, just to be sure that
    // loading is over before they go on.
    std::shared_ptr<LocalOutputConfigNotifier> localSettings() {
        auto settings = container().read(localOutputConfigProvider);
        if (!QTest::qWaitFor([&] { return settings->isLoaded(); })) qFatal("settings never loaded");
        return settings;
    }
    QList<QJsonObject> bodiesTo(const QString &path) const {
        QList<QJsonObject> out;
        for (const auto &request : _server->requestsTo(path)) out << request.jsonObject();
        return out;
    }

private slots:
    void initTestCase() {
        // The messages are checked in the Chinese catalogue.
        AppLocalizations::setActiveLocaleName(QStringLiteral("zh"));
        // Stays bound for all tests, so the port chosen here remains silent and each controller
        // built by restart() can use it.
        QVERIFY(_silentSsdp.bind(QHostAddress(QHostAddress::LocalHost), 0));
    }

    void init() {
        _dir = std::make_unique<QTemporaryDir>();
        _server = std::make_unique<FakeMoravineServer>();
        QVERIFY(_server->listen());
        _local = std::make_unique<FakeLocalOutput>(*_server);
        _airPlay = std::make_unique<FakeAirPlayProxy>(*_server);
        // A new counter for each test, made before restart(), so that the controller's hook can
        // never share the one of an earlier test.
        _hookCalls = std::make_shared<int>(0);
        _mediaToken = QStringLiteral("media-1");
        restart();
    }

    void cleanup() {
        // The controller is disposed of while its container and the server still exist. Asking
        // exists() first avoids building one only for this.
        if (container().exists(castControllerProvider)) container().read(castControllerProvider)->dispose();
        // The container goes first because its clients talk to the server; then the fakes go
        // before the server they were built on, and the directory last because the store's file
        // lies in it.
        _scope.reset();
        _airPlay.reset();
        _local.reset();
        _server.reset();
        _prefs.reset();
        _dir.reset();
    }

    // ---- settings ----------------------------------------------------------------------------

    void aFreshInstallationHasBothOutputsOnWithoutAutoPush() {
        const auto airPlay = airPlaySettings();
        // The loaded state of an empty store must equal a default-constructed record, so both
        // sources of defaults have to agree.
        QCOMPARE(airPlay->state(), AirPlayConfig{});
        QVERIFY(airPlay->state().enabled && !airPlay->state().autoPushEnabled && !airPlay->state().selectedDeviceId);
        const auto local = localSettings();
        QVERIFY(local->state().enabled && !local->state().autoPushEnabled);
    }

    void storedSettingsArriveAsAChangeAfterTheStart() {
        // Written to the store directly and followed by a restart, so the values can reach the new
        // notifiers only by being loaded.
        _prefs->set(QStringLiteral("local_output_auto_push_enabled"), true);
        _prefs->set(QStringLiteral("airplay_selected_device_id"), QStringLiteral("kitchen"));
        restart();
        const auto local = container().read(localOutputConfigProvider);
        const auto airPlay = container().read(airPlayConfigProvider);
        // The defaults first, so that a listener from the start sees the stored values arrive.
        QVERIFY(!local->state().autoPushEnabled);
        // Attached before the event loop runs again, so the spy cannot miss the load. Exactly one
        // change is expected, not one for each stored key.
        QSignalSpy localChanges(local.get(), &LocalOutputConfigNotifier::stateChanged);
        QTRY_COMPARE(localChanges.count(), 1);
        // Only auto-push was stored; the enabled flag still has its default of true, and together
        // they make the output active.
        QVERIFY(local->state().isActive());
        QTRY_COMPARE(airPlay->state().selectedDeviceId, std::optional<QString>(QStringLiteral("kitchen")));
    }

    void anUnchangedAutoPushWritesAndTellsNothing() {
        const auto airPlay = airPlaySettings();
        // This first call is a real change and writes the key; the spy is attached after it and
        // sees only what follows.
        airPlay->setAutoPushEnabled(true);
        QSignalSpy changes(airPlay.get(), &AirPlayConfigNotifier::stateChanged);
        // Removed without the notifier's knowledge. If the second call wrote anything, the key
        // would be back and the last check would fail.
        _prefs->remove(QStringLiteral("airplay_auto_push_enabled"));
        airPlay->setAutoPushEnabled(true);
        QCOMPARE(changes.count(), 0);
        QVERIFY(!_prefs->contains(QStringLiteral("airplay_auto_push_enabled")));
    }

    void theChosenReceiverIsKeptAndOnlyAGivenNameReplacesItsName() {
        const auto airPlay = airPlaySettings();
        airPlay->setSelectedDevice(QStringLiteral("kitchen"), QStringLiteral("Kitchen"));
        // A missing name means "leave the name alone", not "clear it". The store then holds the id
        // "hall" beside the name "Kitchen".
        airPlay->setSelectedDevice(QStringLiteral("hall"), std::nullopt);
        QCOMPARE(*_prefs->getString(QStringLiteral("airplay_selected_device_id")), QStringLiteral("hall"));
        QCOMPARE(*_prefs->getString(QStringLiteral("airplay_selected_device_name")), QStringLiteral("Kitchen"));
        // A record without a receiver removes both keys.
        QVERIFY(airPlay->saveConfig(AirPlayConfig{}));
        QVERIFY(!_prefs->contains(QStringLiteral("airplay_selected_device_id")));
        QVERIFY(!_prefs->contains(QStringLiteral("airplay_selected_device_name")));
        // Loading again from the file shows that the removal was stored, not just made in memory.
        restart();
        QVERIFY(!airPlaySettings()->state().selectedDeviceId);
    }

    // ---- the server's sound output: client and status ----------------------------------------

    void localOutputStatusReading_data() {
        // The rows fix how a status is read. The volume comes from playback, else from the mixer,
        // else it is 60. The output is online if service_online says so, or if success is reported
        // without an error.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("online");
        QTest::addColumn<int>("volume");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("playing");
        QTest::newRow("only service_online") << QByteArray(R"({"service_online":true})") << true << 60 << "" << "" << false;
        // An error outweighs success: the output counts as offline, and the error text is kept.
        QTest::newRow("success with an error")
            << QByteArray(R"({"success":true,"error":"no card"})") << false << 60 << "" << "no card" << false;
        QTest::newRow("success without an error") << QByteArray(R"({"success":true})") << true << 60 << "" << "" << false;
        // The fraction is cut off, not rounded: 35.9 becomes 35. The mixer's 80 is ignored because
        // playback has a volume of its own.
        QTest::newRow("playback volume cut") << QByteArray(R"({"service_online":true,"playback":{"state":"playing","volume":35.9},"mixer":{"volume":80}})")
                                             << true << 35 << "" << "" << true;
        // A paused playback without a volume leaves the mixer's 80 to be used, and paused does not
        // count as playing.
        QTest::newRow("mixer volume without a playback one")
            << QByteArray(R"({"service_online":true,"playback":{"state":"paused"},"mixer":{"volume":80,"muted":true}})")
            << true << 80 << "" << "" << false;
        // The card's name is read only from an object; plain text in its place is dropped without
        // making the status unreadable.
        QTest::newRow("card as text is no card")
            << QByteArray(R"({"service_online":true,"sound_card":"hw:0"})") << true << 60 << "" << "" << false;
        QTest::newRow("card in an object")
            << QByteArray(R"({"service_online":true,"sound_card":{"card":"USB DAC"}})") << true << 60 << "USB DAC" << ""
            << false;
        // Playback given as text is ignored altogether: its "playing" does not count, and the
        // volume comes from the mixer.
        QTest::newRow("playback not an object")
            << QByteArray(R"({"service_online":true,"playback":"playing","mixer":{"volume":20}})") << true << 20 << ""
            << "" << false;
    }
    void localOutputStatusReading() {
        QFETCH(QByteArray, body);
        QFETCH(bool, online);
        QFETCH(int, volume);
        QFETCH(QString, card);
        QFETCH(QString, error);
        QFETCH(bool, playing);
        // Replaces the fake's whole status, so fields that a row leaves out really are absent from
        // the answer.
        _local->state().status = QJsonDocument::fromJson(body).object();
        const LocalOutputStatus status = test::awaitTask(container().read(localOutputClientProvider)->getStatus());
        QCOMPARE(status.online, online);
        QCOMPARE(status.volume, volume);
        // The table writes an absent card or error as an empty string, so these two checks do not
        // tell absent from empty.
        QCOMPARE(status.card.value_or(QString()), card);
        QCOMPARE(status.error.value_or(QString()), error);
        QCOMPARE(status.isPlaying(), playing);
    }

    void aStatusThatCannotBeReadIsOffline() {
        // An array is valid JSON but not a status object. It reads as offline without an error
        // text, unlike the failures below, which carry one.
        _local->state().status = QJsonArray{1, 2};
        LocalOutputStatus status = test::awaitTask(container().read(localOutputClientProvider)->getStatus());
        QVERIFY(!status.online);
        QVERIFY(!status.error);
        _local->state().failures.insert(QStringLiteral("/api/v1/local-output/status"),
                                        test::HttpResponse::error(503, QStringLiteral("sidecar down")));
        status = test::awaitTask(container().read(localOutputClientProvider)->getStatus());
        QVERIFY(!status.online);
        // A failed request gives a status with the default volume of 60 instead of throwing, so
        // callers still have a usable value.
        QCOMPARE(status.volume, 60);
        QVERIFY(status.error.has_value());
        // An answer that is no JSON at all is told as a reply that cannot be
        // read, whatever type it claims.
        const QString unreadable = AppLocalizations::of().text(QStringLiteral("failure.unreadable"));
        // The same cut-off JSON is sent under both types, and both must end in the same message:
        // the claimed type does not decide how the answer is treated.
        for (const QByteArray &type : {QByteArray("application/json"), QByteArray("text/plain")}) {
            _local->state().failures.insert(QStringLiteral("/api/v1/local-output/status"),
                                            test::HttpResponse::bytes("{\"service_online\": tru", type));
            status = test::awaitTask(container().read(localOutputClientProvider)->getStatus());
            QVERIFY(!status.online);
            QCOMPARE(status.error.value_or(QString()), unreadable);
        }
    }

    // A file on this computer is never sent to an output: the player's
    // auto-push skips it, a push by hand is refused before anything is sent.
    void tracksOnThisComputerAreNeverPushed() {
        const Track privateFile(QStringLiteral("local:/home/alice/Private Diary.wav"), QStringLiteral("Diary"));
        QStringList pushed;
        RemoteOutputHooks hooks;
        // All three outputs claim to be active, so only the track itself can be the reason that
        // nothing is pushed.
        hooks.isXiaoAiAutoPushActive = [] { return true; };
        hooks.isLocalOutputAutoPushActive = [] { return true; };
        hooks.isAirPlayAutoPushActive = [] { return true; };
        // Makes one hook per output. The hook keeps the output's name and a reference to the list,
        // so record("local") called with track t1 adds "local:t1".
        const auto record = [&pushed](const char *output) {
            return [&pushed, output](Track t) { return noted(&pushed, QString::fromLatin1(output) + QLatin1Char(':') + t.id); };
        };
        hooks.autoPushXiaoAiTrack = record("xiaoai");
        hooks.autoPushLocalOutputTrack = record("local");
        hooks.autoPushAirPlayTrack = record("airplay");
        const RemoteOutputMirror mirror(hooks);
        mirror.trackStarted(privateFile);
        // An audiobook id is skipped by the automatic push just as a local file is.
        mirror.trackStarted(Track(QStringLiteral("audiobook:b1:2"), QStringLiteral("Chapter")));
        // The direct push to the speaker has to skip the file too, not only the path through
        // trackStarted().
        mirror.pushToXiaoAi(privateFile);
        // Gives a push that was wrongly started time to show up before the list is checked for
        // being empty.
        QTest::qWait(50);
        QVERIFY2(pushed.isEmpty(), qPrintable(pushed.join(", ")));
        // The counterpart to the checks above: the same hooks do fire for a server track, so the
        // empty list was not due to dead hooks. The order of the three outputs is checked as well.
        mirror.trackStarted(track("t1", "Server"));
        QTRY_COMPARE(pushed, (QStringList{"xiaoai:t1", "local:t1", "airplay:t1"}));

        const auto client = container().read(localOutputClientProvider);
        // The client is the last step before the network and refuses the file itself, so a caller
        // that goes around the mirror cannot send it either.
        QVERIFY_THROWS_EXCEPTION(RemoteOutputError, test::awaitTask(client->playTrack(privateFile, 50)));
        QVERIFY(bodiesTo(QStringLiteral("/api/v1/local-output/play")).isEmpty());
    }

    void requestBodies() {
        const auto client = container().read(localOutputClientProvider);
        // A bare track has no artist, album or duration. The comparison below is with the whole
        // object, so absent fields must be left out, not sent as null or empty.
        test::awaitTask(client->playTrack(Track(QStringLiteral("t1"), QStringLiteral("Bare")), 42));
        test::awaitTask(client->seek(83.25));
        test::awaitTask(client->control(QStringLiteral("next")));
        test::awaitTask(client->setVolume(17));
        QCOMPARE(bodiesTo(QStringLiteral("/api/v1/local-output/play")).first(),
                 (QJsonObject{{"track_id", "t1"}, {"title", "Bare"}, {"volume", 42}}));
        // Both commands go to the same path, so the index gives the order of sending: the seek
        // first, then "next", which carries no position.
        const QList<QJsonObject> controls = bodiesTo(QStringLiteral("/api/v1/local-output/control"));
        QCOMPARE(controls.at(0), (QJsonObject{{"action", "seek"}, {"position", 83.25}}));
        QCOMPARE(controls.at(1), (QJsonObject{{"action", "next"}}));
        QCOMPARE(bodiesTo(QStringLiteral("/api/v1/local-output/volume")).first(), (QJsonObject{{"volume", 17}}));
        // The test tone is asked for with no body at all.
        test::awaitTask(client->testPlay());
        const QList<test::RecordedRequest> tests = _server->requestsTo(QStringLiteral("/api/v1/local-output/test-play"));
        QCOMPARE(tests.size(), 1);
        QVERIFY(tests.first().body.isEmpty());
        QVERIFY(!tests.first().hasHeader("Content-Type"));
        // A refused command reaches the caller.
        _local->state().failures.insert(QStringLiteral("/api/v1/local-output/play"),
                                        test::HttpResponse::error(500, QStringLiteral("busy")));
        // The client passes the server's refusal on as an exception. Keeping failures away from
        // the player is the coordinator's part.
        QVERIFY_THROWS_EXCEPTION(HttpFailure, test::awaitTask(client->playTrack(track("t2", "x"), 1)));
    }

    void aVolumeChangeUpdatesTheHeldStatusWithoutReadingIt() {
        const auto status = container().read(localOutputStatusProvider);
        // Reading the provider starts the first load. Waiting for its end keeps that request out
        // of the count taken below.
        QTRY_VERIFY(status->value().has_value() && !status->isLoading());
        QCOMPARE(status->value()->volume, 35);
        // Compared again after the change: an equal count shows that 22 was put into the held
        // status and not fetched from the server.
        const qsizetype reads = _server->requestsTo(QStringLiteral("/api/v1/local-output/status")).size();
        test::awaitTask(status->setVolume(22));
        QCOMPARE(status->value()->volume, 22);
        // Compares the full list, so a second volume request would fail the test too.
        QCOMPARE(bodiesTo(QStringLiteral("/api/v1/local-output/volume")), (QList<QJsonObject>{{{"volume", 22}}}));
        QCOMPARE(_server->requestsTo(QStringLiteral("/api/v1/local-output/status")).size(), reads);
        // A refused change keeps the status as it was.
        _local->state().failures.insert(QStringLiteral("/api/v1/local-output/volume"),
                                        test::HttpResponse::error(500, QStringLiteral("busy")));
        QVERIFY_THROWS_EXCEPTION(HttpFailure, test::awaitTask(status->setVolume(90)));
        // The value is still 22 and not 90, so the held status changes only after the server has
        // accepted the command.
        QCOMPARE(status->value()->volume, 22);
    }

    // ---- the server's sound output: coordinator and actions ----------------------------------

    void autoPushPlaysAtTheLastSeenVolume() {
        localSettings()->setAutoPushEnabled(true);
        const auto coordinator = container().read(localOutputPlaybackCoordinatorProvider);
        // No status read yet: 60.
        const auto status = container().read(localOutputStatusProvider);
        test::awaitTask(coordinator->pushTrack(track("t1", "One")));
        QCOMPARE(bodiesTo(QStringLiteral("/api/v1/local-output/play")).last().value("volume").toInt(), 60);
        // Lets the first read finish. It brings the fake's volume of 35, which the next automatic
        // push then uses instead of 60.
        QTRY_VERIFY(status->value() && !status->isLoading());
        QCOMPARE(status->value()->volume, 35);
        test::awaitTask(coordinator->pushTrack(track("t2", "Two")));
        QCOMPARE(bodiesTo(QStringLiteral("/api/v1/local-output/play")).last().value("volume").toInt(), 35);
        // The page's own push is always at 60.
        test::awaitTask(container().read(localOutputActionsProvider)->pushTrack(track("t3", "Three")));
        QCOMPARE(bodiesTo(QStringLiteral("/api/v1/local-output/play")).last().value("volume").toInt(), 60);
    }

    void theCoordinatorActsOnlyWhileActiveUnlessForced() {
        const auto coordinator = container().read(localOutputPlaybackCoordinatorProvider);
        // Makes sure that the settings are loaded with auto-push off, so the silence below comes
        // from the inactive output and not from settings still on their way.
        localSettings();
        test::awaitTask(coordinator->pushTrack(track("t1", "One")));
        test::awaitTask(coordinator->seek(12.5));
        test::awaitTask(coordinator->control(QStringLiteral("pause")));
        // The three calls above also have to return normally: an inactive output is not an error
        // for the coordinator.
        QVERIFY(_server->requestsTo(QStringLiteral("/api/v1/local-output/play")).isEmpty());
        QVERIFY(_server->requestsTo(QStringLiteral("/api/v1/local-output/control")).isEmpty());
        // A forced stop reaches the output although auto-push is off.
        test::awaitTask(coordinator->control(QStringLiteral("stop"), true));
        // The single entry also confirms that the unforced pause before it was never sent.
        QCOMPARE(bodiesTo(QStringLiteral("/api/v1/local-output/control")), (QList<QJsonObject>{{{"action", "stop"}}}));
        // A failure stays in the log.
        localSettings()->setAutoPushEnabled(true);
        _local->state().failures.insert(QStringLiteral("/api/v1/local-output/control"),
                                        test::HttpResponse::error(500, QStringLiteral("busy")));
        // The server answers this seek with status 500, yet awaiting it must not throw, because
        // the player's own seek must not fail over an output. The request is still recorded, which
        // shows that it was really sent.
        test::awaitTask(coordinator->seek(83.25));
        QCOMPARE(bodiesTo(QStringLiteral("/api/v1/local-output/control")).last(),
                 (QJsonObject{{"action", "seek"}, {"position", 83.25}}));
    }

    void withNothingToPlayThePushSaysSo() {
        try {
            // Nothing has been played in this container, so the queue is empty. The user asked for
            // this push by hand, so it reports the failure instead of keeping it quiet.
            test::awaitTask(container().read(localOutputActionsProvider)->pushCurrentPlayerQueue());
            QFAIL("pushed an empty queue");
        } catch (const RemoteOutputError &e) {
            // toString() puts "Exception: " before the message, which here says that the current
            // play queue is empty.
            QCOMPARE(e.toString(), QStringLiteral("Exception: 当前播放队列为空"));
        }
    }

    void aChapterBecomesATrack_data() {
        QTest::addColumn<qint64>("startMs");
        QTest::addColumn<qint64>("endMs");
        QTest::addColumn<qint64>("trackMs");
        QTest::addColumn<int>("seconds");
        // From 0 to 90500 ms is 90.5 seconds, which is cut to 90.
        QTest::newRow("end after start") << qint64(0) << qint64(90500) << qint64(3600000) << 90;
        // An end of 0 means that no end is known. The chapter then runs to the end of the track:
        // 3600000 - 600000 = 3000000 ms, or 3000 seconds.
        QTest::newRow("no end: the rest of the track") << qint64(600000) << qint64(0) << qint64(3600000) << 3000;
        // The rest would be 500000 - 600000, which is negative, so the whole track's 500 seconds
        // are used instead.
        QTest::newRow("start past the track") << qint64(600000) << qint64(0) << qint64(500000) << 500;
    }
    void aChapterBecomesATrack() {
        QFETCH(qint64, startMs);
        QFETCH(qint64, endMs);
        QFETCH(qint64, trackMs);
        QFETCH(int, seconds);
        AudiobookDetail detail;
        detail.book.title = QStringLiteral("Book");
        AudiobookChapter chapter;
        chapter.trackId = QStringLiteral("tr-9");
        chapter.title = QStringLiteral("One");
        chapter.startMs = startMs;
        chapter.endMs = endMs;
        chapter.durationMs = trackMs;
        detail.chapters = {chapter};
        const Track t = audiobookChapterTrack(detail, 0);
        // The fallback of -1 matches no row, so a missing duration fails the check.
        QCOMPARE(t.durationSeconds.value_or(-1), seconds);
        // The test gives the book only a title; the artist is then the catalogue's word for an
        // audiobook, and the album is the book's title.
        QCOMPARE(t.artist.value_or(QString()), QStringLiteral("有声书"));
        QCOMPARE(t.album.value_or(QString()), QStringLiteral("Book"));
        // The track carries the plain id of the chapter's server track, not one starting with
        // "audiobook:", which the automatic push would skip.
        QCOMPARE(t.id, QStringLiteral("tr-9"));
    }

    // ---- AirPlay -----------------------------------------------------------------------------

    void autoPushWithoutAReceiverFailsQuietly() {
        // With auto-push on, the missing receiver is the only thing left that can stop the push.
        airPlaySettings()->setAutoPushEnabled(true);
        test::awaitTask(container().read(airPlayPlaybackCoordinatorProvider)->pushTrack(track("t1", "One")));
        QVERIFY(_server->requestsTo(QStringLiteral("/api/v1/airplay/play")).isEmpty());
        try {
            // The same push by hand throws, because here somebody is waiting for the result; the
            // coordinator above returned quietly.
            test::awaitTask(container().read(airPlayActionsProvider)->pushTrack(track("t1", "One")));
            QFAIL("pushed without a receiver");
        } catch (const RemoteOutputError &e) {
            // The message asks the user to scan for a speaker or to choose one first.
            QCOMPARE(e.toString(), QStringLiteral("Exception: 未找到可用的 AirPlay 音箱，请先扫描或选择音箱"));
        }
    }

    void anAutoPushedTrackLeavesTheMusicPlayerPlaying() {
        _airPlay->addReceiver(QStringLiteral("kitchen"), QStringLiteral("Kitchen"));
        _airPlay->addReceiver(QStringLiteral("hall"), QStringLiteral("Hall"));
        const auto cast = container().read(castControllerProvider);
        // Fills the controller's list of receivers, which the push needs to find its target.
        test::awaitTask(cast->discover());
        const auto settings = airPlaySettings();
        // A chosen receiver no longer listed: the first listed one plays.
        settings->setSelectedDevice(QStringLiteral("gone"), QStringLiteral("Gone"));
        settings->setAutoPushEnabled(true);
        test::awaitTask(container().read(airPlayPlaybackCoordinatorProvider)->pushTrack(track("t1", "One")));
        // "gone" is not among the listed receivers, so the push falls back to "kitchen", the one
        // added first.
        QCOMPARE(bodiesTo(QStringLiteral("/api/v1/airplay/play")).last().value("device_id").toString(),
                 QStringLiteral("kitchen"));
        QCOMPARE(bodiesTo(QStringLiteral("/api/v1/airplay/play")).last().value("volume").toInt(), 60);
        // The hook must not run for an automatic push: the music player is what the output follows
        // and has to keep playing.
        QCOMPARE(*_hookCalls, 0);
        // The fallback serves this push only and does not overwrite the stored choice, so the
        // chosen receiver is used again once it is listed.
        QCOMPARE(*settings->state().selectedDeviceId, QStringLiteral("gone"));
        // The chosen one when it is listed; a push by hand pauses the player.
        settings->setSelectedDevice(QStringLiteral("hall"), QStringLiteral("Hall"));
        // Auto-push is switched off to show that a push by hand does not depend on it.
        settings->setAutoPushEnabled(false);
        test::awaitTask(container().read(airPlayActionsProvider)->pushTrack(track("t2", "Two")));
        QCOMPARE(bodiesTo(QStringLiteral("/api/v1/airplay/play")).last().value("device_id").toString(),
                 QStringLiteral("hall"));
        // The count is for both pushes together, so only the one made by hand has run the hook.
        QCOMPARE(*_hookCalls, 1);
    }

    void aSeekWhileAirPlayIsInactiveSendsNothing() {
        _airPlay->addReceiver(QStringLiteral("kitchen"), QStringLiteral("Kitchen"));
        const auto cast = container().read(castControllerProvider);
        test::awaitTask(cast->discover());
        // Makes the receiver the active target although auto-push is off. The seek below then has
        // somewhere to go and is held back by the setting alone.
        test::awaitTask(container().read(airPlayActionsProvider)->pushTrack(track("t1", "One")));
        const auto coordinator = container().read(airPlayPlaybackCoordinatorProvider);
        airPlaySettings();
        test::awaitTask(coordinator->seek(5000));
        QVERIFY(_server->requestsTo(QStringLiteral("/api/v1/airplay/control")).isEmpty());
        airPlaySettings()->setAutoPushEnabled(true);
        test::awaitTask(coordinator->seek(5000));
        // The position is passed on in milliseconds as given, unlike the local output's, which is
        // in seconds.
        QCOMPARE(bodiesTo(QStringLiteral("/api/v1/airplay/control")).last().value("position_ms").toInt(), 5000);
        // Off again: the forced stop ends the receiver's playback.
        airPlaySettings()->setAutoPushEnabled(false);
        // Without the force flag the coordinator would drop this stop, since auto-push is already
        // off by now.
        test::awaitTask(coordinator->control(QStringLiteral("stop"), true));
        QCOMPARE(bodiesTo(QStringLiteral("/api/v1/airplay/control")).last().value("action").toString(),
                 QStringLiteral("stop"));
    }

    // The forced stop of switching AirPlay auto-push off goes to whatever
    // target the cast controller has active, a DLNA renderer included.
    void switchingAirPlayOffStopsADlnaCastToo() {
        // A renderer that records every SOAP call.
        RawHttpResponder renderer;
        // Answering every call with status 500 is enough here: the test looks only at which calls
        // arrived, not at whether they worked.
        renderer.setHandler([](const test::RawHttpRequest &) { return RawHttpResponder::answer(500); });
        QVERIFY(renderer.listen());
        DlnaDevice device;
        device.udn = QStringLiteral("uuid:tv");
        device.friendlyName = QStringLiteral("TV");
        device.avTransportControlUrl = renderer.baseUrl() + QStringLiteral("/ctl");
        device.host = QStringLiteral("127.0.0.1");
        const auto cast = container().read(castControllerProvider);
        // Without a media token the cast is refused, but the renderer stays the active target.
        _mediaToken.reset();
        // The refusal comes as an exception, but the device has been made the active target before
        // it, and the test relies on that.
        QVERIFY_THROWS_EXCEPTION(CastRefused,
                                 test::awaitTask(cast->castTrack(track("t1", "One"), CastDevice::fromDlna(device))));
        QVERIFY(cast->state().activeDevice);
        // Marks where the stop's own calls begin, so that nothing sent earlier can satisfy the
        // check.
        const qsizetype before = renderer.requests.size();
        test::awaitTask(container().read(airPlayPlaybackCoordinatorProvider)->control(QStringLiteral("stop"), true));
        QByteArrayList actions;
        for (qsizetype i = before; i < renderer.requests.size(); ++i) {
            // The header holds a quoted service type and action joined by '#'. Without the quotes,
            // the part after '#' is the action, so a value ending in "#Stop" gives "Stop". Without
            // a '#', indexOf() returns -1 and the whole value is kept.
            QByteArray action = renderer.requests.at(i).header("SOAPACTION");
            action.replace('"', "");
            actions << action.mid(action.indexOf('#') + 1);
        }
        // Looks for Stop among the calls and does not demand that it is the only one; on failure
        // the message lists the actions that did arrive.
        QVERIFY2(actions.contains("Stop"), actions.join(", ").constData());
    }
};

MORAVINE_TEST_MAIN(RemoteOutputsTest)

#include "tst_remote_outputs.moc"
