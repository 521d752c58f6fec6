// The media controls end to end: the real player (libmpv, ao=null) on the
// fake server, the system media providers, and the MPRIS player on the
// private session bus that the test script starts, driven the way desktop
// shells and playerctl drive it (method calls, property reads and writes,
// PropertiesChanged and Seeked).

#include "core/media/media_engine.h"
#include "core/network/http_client.h"
#include "core/providers/provider_container.h"
#include "core/storage/memory_secure_store.h"
#include "core/storage/preference_store_provider.h"
#include "core/storage/secure_store_provider.h"
#include "features/audiobooks/application/audiobook_mode.h"
#include "features/audiobooks/application/audiobook_player_controller.h"
#include "features/lyrics/data/lyrics_api.h"
#include "features/player/application/player_controller.h"
#include "features/player/data/mpv_audio_player_backend.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "features/system_media/application/system_media_controller.h"
#include "features/system_media/data/mpris_platform_binding.h"
#include "features/system_media/presentation/system_media_host.h"
#include "library/data/tracks_api.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_audiobook_routes.h"
#include "support/fake_lyric_routes.h"
#include "support/fake_moravine_server.h"
#include "support/fake_stream_routes.h"
#include "support/scripted_audio_backend.h"
#include "support/scripted_audiobook_player.h"
#include "support/sign_in_world.h"
#include "support/test_env.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace moravine;
using namespace moravine::test;
using namespace std::chrono_literals;

namespace {

// MPRIS fixes the object path and the interface names. Players differ only in their service name,
// which init() makes up for each case.
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");

// The audiobook player as the media controls drive it.
class RecordingAudiobookPlayer : public AudiobookPlayerController {
public:
    // One text per call in the order made, with arguments in milliseconds, such as
    // "seekBy:-30000", so a whole exchange can be compared as a list.
    QStringList calls;
    AudiobookPlaybackState shown;
    const AudiobookPlaybackState &state() const override { return shown; }
    // The state is replaced before the signal goes out, so a listener that reads state() from its
    // slot gets the new one. The commands below don't touch the state; a case that wants a
    // reaction calls this itself.
    void show(const AudiobookPlaybackState &state) {
        shown = state;
        Q_EMIT stateChanged();
    }
    QCoro::Task<void> play() override { return note(QStringLiteral("play")); }
    QCoro::Task<void> pause() override { return note(QStringLiteral("pause")); }
    QCoro::Task<void> next() override { return note(QStringLiteral("next")); }
    QCoro::Task<void> previous() override { return note(QStringLiteral("previous")); }
    QCoro::Task<void> seek(std::chrono::milliseconds p) override { return note(QStringLiteral("seek:%1").arg(p.count())); }
    QCoro::Task<void> seekBy(std::chrono::milliseconds d) override {
        return note(QStringLiteral("seekBy:%1").arg(d.count()));
    }

private:
    // A QCoro::Task starts running at the call, so the text is in the list before the caller
    // awaits anything. The parameter is taken by value to live in the coroutine's frame.
    QCoro::Task<void> note(QString call) {
        calls << call;
        co_return;
    }
};

// Collects the Player interface's PropertiesChanged and Seeked signals.
class BusWatcher : public QObject {
    Q_OBJECT
public:
    QList<QVariantMap> changes;
    QList<qlonglong> seeks;

public slots:
    // One PropertiesChanged signal serves every interface on the object path, so changes of the
    // others are dropped here. The parameter types must match the SLOT() text used to connect, as
    // that is resolved at run time.
    void propertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &) {
        if (interface == kPlayer) changes << changed;
    }
    // The position is a 64-bit count of microseconds, as MPRIS defines it, while the player's own
    // state uses milliseconds.
    void seeked(qlonglong position) { seeks << position; }
};

// The window's host item, completed as the window's QML completes it.
class CompletedHost : public SystemMediaHost {
public:
    // QML makes these two calls around setting an item's properties. An item created from C++ gets
    // neither unless it is done by hand.
    CompletedHost() {
        classBegin();
        componentComplete();
    }
};

}  // namespace

class MprisMediaControlsTest : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    // The scope owns the container in which init() replaces the providers. It is dropped first in
    // cleanup(), before the player and the server that those providers use.
    std::unique_ptr<ProviderScope> _scope;
    std::unique_ptr<FakeMoravineServer> _server;
    std::shared_ptr<DemoLibrary> _library;
    std::shared_ptr<FakeLyricsBackend> _lyrics;
    std::shared_ptr<HttpClient> _client;
    std::shared_ptr<PlayerController> _player;
    QString _service;
    int _raised = 0;
    // Counts up over the whole run, so a case never asks for the service name of the one before
    // it, even if the bus still holds that.
    static inline int _serial = 0;

    QDBusConnection bus() const { return QDBusConnection::sessionBus(); }

    // Reads through the standard Properties interface, as desktop shells do. The reply is a
    // variant within a variant and is unwrapped here. A failed call gives an invalid QVariant, so
    // status() becomes an empty text, which matches none of the expected states.
    QVariant property(const QString &interface, const QString &name) {
        QDBusInterface properties(_service, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), bus());
        QDBusReply<QDBusVariant> reply = properties.call(QStringLiteral("Get"), interface, name);
        if (!reply.isValid()) return {};
        return reply.value().variant();
    }

    QVariantMap metadata() {
        const QVariant value = property(kPlayer, QStringLiteral("Metadata"));
        // The map arrives still marshalled, as a QDBusArgument inside the variant, and needs
        // qdbus_cast to become a QVariantMap.
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    }

    QString status() { return property(kPlayer, QStringLiteral("PlaybackStatus")).toString(); }

    bool setProperty(const QString &name, const QVariant &value) {
        QDBusInterface properties(_service, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), bus());
        // Set takes its value as a D-Bus variant, so it is wrapped in QDBusVariant; passed
        // plainly, the call would have another signature.
        const QDBusMessage reply =
            properties.call(QStringLiteral("Set"), kPlayer, name, QVariant::fromValue(QDBusVariant(value)));
        // True means that the bus call was answered without an error. The player may change later,
        // which is why callers go on to wait for its state.
        return reply.type() == QDBusMessage::ReplyMessage;
    }

    QDBusMessage callPlayer(const QString &method, const QVariantList &args = {}) {
        QDBusInterface player(_service, kPath, kPlayer, bus());
        // Blocks until the reply or an error is there. A reply doesn't mean that the engine has
        // carried out the command, so most callers poll afterwards.
        return player.callWithArgumentList(QDBus::Block, method, args);
    }

    // Runs playerctl against this test's player while the event loop turns
    // (the player answers from this process); its trimmed output.
    QString playerctl(const QStringList &args) {
        QProcess process;
        // Error output joins the returned text, so a failed comparison shows what playerctl
        // complained about.
        process.setProcessChannelMode(QProcess::MergedChannels);
        QEventLoop loop;
        // Three things end the loop: the process finishing, an error such as a missing program, or
        // 20 seconds passing.
        connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        // playerctl wants the name without the common prefix:
        // "org.mpris.MediaPlayer2.moravine.test42_3" becomes "moravine.test42_3". Naming it keeps
        // other players on the bus out of the result.
        const QString player = _service.mid(QStringLiteral("org.mpris.MediaPlayer2.").size());
        process.start(QStringLiteral("playerctl"), QStringList{QStringLiteral("--player=") + player} + args);
        // A failed start may be reported before the loop runs. That quit would be lost and exec()
        // would sit out the full 20 seconds, so the loop is entered only if there is a process to
        // wait for.
        if (process.state() != QProcess::NotRunning) loop.exec();
        if (process.state() != QProcess::NotRunning) {
            // The process is killed and then waited for, so that the QProcess isn't destroyed with
            // its program still running.
            process.kill();
            process.waitForFinished();
            return QStringLiteral("<timed out>");
        }
        return QString::fromUtf8(process.readAll()).trimmed();
    }

    void startControls(ProviderContainer &container) {
        bindControls(container);
        // Reading the provider is what brings the controller up. The cases with a CompletedHost
        // call bindControls() alone and leave this step to the host.
        container.read(systemMediaControllerProvider);
    }

    void bindControls(ProviderContainer &container) {
        MprisOptions options;
        options.serviceName = _service;
        // The file is never created: the cases compare its URL and don't open it.
        const QString art = _dir.filePath(QStringLiteral("cover.jpg"));
        // The captured path lives in the lambda object and not in the coroutine's frame. That is
        // sound here because the body has no suspension point and finishes within the call.
        options.resolveArtwork = [art](QString url, QString mediaId) -> QCoro::Task<std::optional<QUrl>> {
            // The server's URL carries the token; the bus only sees a local file.
            if (!url.contains(QStringLiteral("/api/v1/tracks/") + mediaId + QStringLiteral("/artwork")))
                co_return std::nullopt;
            // The second track deliberately gets the server's URL back, so a case can check that
            // such an answer stays off the bus.
            if (mediaId == DemoLibrary::trackId(1)) co_return QUrl(url);
            co_return QUrl::fromLocalFile(art);
        };
        options.raise = [this]() { ++_raised; };
        bindMprisSystemMediaPlatform(container, options);
    }

private slots:
    void initTestCase() {
        MediaEngine::ensureInitialized();
        // Without a session bus nothing here can work. A failure in initTestCase() keeps Qt Test
        // from running the cases at all.
        QVERIFY(bus().isConnected());
    }

    void init() {
        // The third case of process 42 gets the suffix "test42_3". The process id separates runs
        // that share a bus, the serial number separates the cases.
        _service = QStringLiteral("org.mpris.MediaPlayer2.moravine.test%1_%2")
                       .arg(QCoreApplication::applicationPid())
                       .arg(++_serial);
        _raised = 0;
        _scope = std::make_unique<ProviderScope>();
        auto &container = _scope->container();
        // The directory belongs to the test object, so the cases share one preference file: what
        // one writes there, the next can read. The secure store below is new for each case.
        container.overrideWithValue(preferenceStoreProvider, std::make_shared<PreferenceStore>(
                                                                 _dir.filePath(QStringLiteral("preferences.json"))));
        container.overrideWithValue<SecureStore>(secureStoreProvider, std::make_shared<MemorySecureStore>());
        // These settings are fixed here instead of being read from the preferences. The mode
        // starts as music, and the audiobook cases replace that override in their own bodies.
        container.overrideWithValue(notificationLyricsAboveTitleProvider, std::make_shared<bool>(false));
        container.overrideWithValue(concurrentPlaybackEnabledProvider, std::make_shared<bool>(false));
        container.overrideWithValue(effectivePlayerModeProvider, std::make_shared<PlayerMode>(PlayerMode::music));

        _server = std::make_unique<FakeMoravineServer>();
        QVERIFY(_server->listen());
        _library = registerDemoLibraryRoutes(*_server, 10);
        _lyrics = registerLyricRoutes(*_server, 10);
        // The second line starts at nine minutes, far beyond the positions these cases seek to (7
        // s at most), so the first stays current throughout. Its three spaces are there to be
        // collapsed.
        _lyrics->contents.insert(DemoLibrary::trackId(0), QStringLiteral("[00:00.00]Opening   line\n[09:00.00]Much later"));
        // Whatever its id, a track streams the same generated tone, so the cases tell tracks apart
        // by metadata and queue index.
        _server->route("*", QStringLiteral("/api/v1/tracks/:id/stream"), [](const RecordedRequest &) {
            return HttpResponse::ranged(generateToneWav(20000), "audio/wav");
        });
        HttpClientOptions options;
        options.baseUrl = _server->baseUrl().toString();
        _client = std::make_shared<HttpClient>(options);
        // A local copy, so that the provider's lambda shares ownership of the client instead of
        // reaching for the member through this.
        auto client = _client;
        container.overrideProvider(lyricsApiProvider, [client](ProviderRef &) -> std::shared_ptr<LyricsApi> {
            return std::make_shared<LyricsNotFoundFallbackApi>(client);
        });

        PlayerControllerDependencies d;
        const QString base = _server->baseUrl().toString();
        d.readServerBaseUrl = [base]() { return base; };
        auto api = std::make_shared<TracksApi>(_client);
        d.loadTracksByIds = [api](QStringList wanted) { return api->fetchAllTracksByIds(wanted); };
        // With ao=null, mpv decodes and advances its position but needs no sound device.
        _player = std::make_shared<PlayerController>(
            std::make_shared<MpvAudioPlayerBackend>(MpvAudioPlayerBackend::Options{{{"ao", "null"}}}), std::move(d));
        auto player = _player;
        container.overrideProvider(playerControllerProvider, [player](ProviderRef &ref) {
            // Ties the provider to the player's signal, so what depends on the provider learns of
            // state changes although the object handed out stays the same.
            ref.bindChanges(player.get(), &PlayerController::stateChanged);
            return player;
        });
    }

    void cleanup() {
        // The order matters. The scope goes first, since its providers hold the player and the
        // client; then the player is disposed of while the server can still answer; the server
        // goes last. Where a case has already dropped the scope, the reset does nothing.
        _scope.reset();
        if (_player) _player->dispose();
        _player.reset();
        _client.reset();
        _server.reset();
    }

    void nowPlayingAndTransportOverTheBus() {
        startControls(_scope->container());
        // Asks the bus daemon itself, so the name is known to be visible to other programs.
        QVERIFY(bus().interface()->isServiceRegistered(_service));
        QCOMPARE(property(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Identity")).toString(),
                 QStringLiteral("Moravine"));
        QCOMPARE(status(), QStringLiteral("Stopped"));

        // Connected before the queue is set; the change to Playing would otherwise be announced
        // with nobody listening.
        BusWatcher watcher;
        QVERIFY(bus().connect(_service, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                              QStringLiteral("PropertiesChanged"), &watcher,
                              SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
        QVERIFY(bus().connect(_service, kPath, kPlayer, QStringLiteral("Seeked"), &watcher, SLOT(seeked(qlonglong))));

        QStringList ids;
        for (int i = 0; i < 3; ++i) ids << DemoLibrary::trackId(i);
        // Sequential order makes Next predictable: index 0 leads to index 1.
        _player->setPlaybackMode(PlaybackMode::sequential);
        awaitTask(_player->setQueueTrackIds(ids, ids.first()));
        // The bus follows the player with a delay, so from here on the checks poll with the event
        // loop turning instead of comparing once.
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Playing"), 20000);
        const QJsonObject first = _library->track(0);
        QVariantMap meta = metadata();
        QCOMPARE(meta.value(QStringLiteral("xesam:title")).toString(), first.value(QStringLiteral("title")).toString());
        // MPRIS defines the artist as a list of texts, even for a single name.
        QCOMPARE(meta.value(QStringLiteral("xesam:artist")).toStringList(),
                 QStringList{first.value(QStringLiteral("artist")).toString()});
        QCOMPARE(meta.value(QStringLiteral("xesam:album")).toString(), first.value(QStringLiteral("album")).toString());
        // MPRIS identifies a track by an object path. The one read here is handed back to
        // SetPosition further down.
        const auto trackPath = meta.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>();
        QCOMPARE(trackPath, MprisSystemMediaPlatform::trackPathFor(ids.first()));
        // The length, the artwork and the lyric line needn't be there as soon as the title is, so
        // each is waited for.
        QTRY_VERIFY_WITH_TIMEOUT(metadata().value(QStringLiteral("mpris:length")).toLongLong() > 0, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(metadata().value(QStringLiteral("mpris:artUrl")).toString(),
                                  QUrl::fromLocalFile(_dir.filePath(QStringLiteral("cover.jpg"))).toString(), 20000);
        // The current lyric line, whitespace collapsed.
        QTRY_COMPARE_WITH_TIMEOUT(metadata().value(QStringLiteral("xesam:asText")).toString(),
                                  QStringLiteral("Opening line"), 20000);
        QVERIFY(property(kPlayer, QStringLiteral("CanGoNext")).toBool());
        QTRY_VERIFY_WITH_TIMEOUT(property(kPlayer, QStringLiteral("Position")).toLongLong() > 0, 20000);
        // The status may arrive in any of several signals, mixed with other properties, so the
        // whole collection is searched.
        QTRY_VERIFY_WITH_TIMEOUT(
            std::any_of(watcher.changes.cbegin(), watcher.changes.cend(),
                        [](const QVariantMap &c) { return c.value(QStringLiteral("PlaybackStatus")) == QStringLiteral("Playing"); }),
            20000);

        // Pausing first keeps the position still, so the seeks below can be checked against narrow
        // ranges.
        callPlayer(QStringLiteral("PlayPause"));
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().status, PlaybackStatus::paused, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Paused"), 20000);

        // A seek to an absolute position in the current track, announced.
        callPlayer(QStringLiteral("SetPosition"), {QVariant::fromValue(trackPath), qlonglong(6'000'000)});
        // The bus counts in microseconds and the player in milliseconds: 6'000'000 there is 6000
        // here, with 5900 to 6500 accepted.
        QTRY_VERIFY_WITH_TIMEOUT(_player->state().position >= 5900ms && _player->state().position <= 6500ms, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!watcher.seeks.isEmpty(), 20000);
        // The announced position is in microseconds as well, so the tolerance is 0.6 s.
        QVERIFY(std::abs(watcher.seeks.last() - 6'000'000) < 600'000);
        // Beyond the end: clamped to the track. For another track: ignored.
        callPlayer(QStringLiteral("SetPosition"),
                   {QVariant::fromValue(MprisSystemMediaPlatform::trackPathFor(ids.at(2))), qlonglong(1'000'000)});
        // The relative seek counts from the position the bus reports: wait
        // until that is the new one (under load the player's own state can
        // be ahead of what it has handed to the bus). Under load the player
        // also lands up to a few packets short of a target, so the result is
        // checked against where it counted from.
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(property(kPlayer, QStringLiteral("Position")).toLongLong() - 6'000'000) < 600'000,
                                 20000);
        // Converted to milliseconds for comparison with the player's state. Had the SetPosition
        // for the other track been obeyed, the position would be near 1 s and the wait above would
        // have failed.
        const qint64 before = property(kPlayer, QStringLiteral("Position")).toLongLong() / 1000;
        callPlayer(QStringLiteral("Seek"), {qlonglong(-2'000'000)});
        // With a start of 6000 ms the target is 4000 ms, and 3650 to 4350 ms are accepted.
        const auto landed = [&] { return std::abs(_player->state().position.count() - (before - 2000)) <= 350; };
        (void)QTest::qWaitFor(landed, 20000);
        // The condition is evaluated again here, not taken from the wait, so that a failure
        // reports both positions.
        QVERIFY2(landed(), qPrintable(QStringLiteral("position %1 ms after a -2 s seek from %2 ms")
                                          .arg(_player->state().position.count())
                                          .arg(before)));

        callPlayer(QStringLiteral("Next"));
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().currentIndex, 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(metadata().value(QStringLiteral("xesam:title")).toString(),
                                  _library->track(1).value(QStringLiteral("title")).toString(), 20000);
        // The resolver answered a server URL for this track: never shown.
        QTest::qWait(300);
        // The key has to be missing altogether. The pause before this gives the asynchronous
        // resolver time to answer, as the check could otherwise pass just by being early.
        QVERIFY(!metadata().contains(QStringLiteral("mpris:artUrl")));

        callPlayer(QStringLiteral("Play"));
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Playing"), 20000);

        // Loop and shuffle map to the player's modes.
        QVERIFY(setProperty(QStringLiteral("LoopStatus"), QStringLiteral("Track")));
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().playbackMode, PlaybackMode::repeatOne, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(property(kPlayer, QStringLiteral("LoopStatus")).toString(), QStringLiteral("Track"), 20000);
        // Loop and shuffle share one playback mode: switching shuffle on takes the player out of
        // repeatOne, and the LoopStatus None below takes it out of shuffle into sequential.
        QVERIFY(setProperty(QStringLiteral("Shuffle"), true));
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().playbackMode, PlaybackMode::shuffle, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(property(kPlayer, QStringLiteral("Shuffle")).toBool(), 20000);
        QVERIFY(setProperty(QStringLiteral("LoopStatus"), QStringLiteral("None")));
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().playbackMode, PlaybackMode::sequential, 20000);

        // The cycle button: repeatOne goes to shuffle.
        _player->setPlaybackMode(PlaybackMode::repeatOne);
        auto controller = _scope->container().read(systemMediaControllerProvider);
        controller->handleAction(SystemMediaAction::cycleMode);
        // handleAction() doesn't wait for its effect. Draining the controller does, so a plain
        // comparison is enough afterwards.
        awaitTask(controller->drain());
        QCOMPARE(_player->state().playbackMode, PlaybackMode::shuffle);

        QDBusInterface root(_service, kPath, QStringLiteral("org.mpris.MediaPlayer2"), bus());
        // The call returns after the reply, so the counter can be compared at once.
        root.call(QStringLiteral("Raise"));
        QCOMPARE(_raised, 1);
        // No URIs are opened from the bus.
        QCOMPARE(callPlayer(QStringLiteral("OpenUri"), {QStringLiteral("file:///etc/passwd")}).type(),
                 QDBusMessage::ErrorMessage);

        // The queue cleared: the presentation goes.
        awaitTask(_player->clearQueue());
        // Once the bus reports Stopped, the old title must be gone too; a shell would otherwise go
        // on showing a track that is no longer queued.
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Stopped"), 20000);
        QVERIFY(!metadata().contains(QStringLiteral("xesam:title")));

        // The name goes with the platform.
        _scope.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!bus().interface()->isServiceRegistered(_service), 20000);
    }

    void playerctlSeesAndDrivesThePlayer() {
        startControls(_scope->container());
        QStringList ids;
        for (int i = 0; i < 3; ++i) ids << DemoLibrary::trackId(i);
        _player->setPlaybackMode(PlaybackMode::sequential);
        awaitTask(_player->setQueueTrackIds(ids, ids.first()));
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().status, PlaybackStatus::playing, 20000);
        // Each attempt starts a new playerctl process, which asks the bus afresh.
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"), 20000);
        const QJsonObject first = _library->track(0);
        // playerctl fills the template itself, so three fields are checked with one run.
        QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("--format"),
                            QStringLiteral("{{title}}|{{artist}}|{{album}}")}),
                 QStringList({first.value(QStringLiteral("title")).toString(),
                              first.value(QStringLiteral("artist")).toString(),
                              first.value(QStringLiteral("album")).toString()})
                     .join(QLatin1Char('|')));

        playerctl({QStringLiteral("play-pause")});
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().status, PlaybackStatus::paused, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({QStringLiteral("status")}), QStringLiteral("Paused"), 20000);

        // playerctl takes seconds: 7 here is 7000 ms in the player's state.
        playerctl({QStringLiteral("position"), QStringLiteral("7")});
        // Within the tolerance of the relative seek below: under load the
        // engine can land up to about 150 ms short.
        QTRY_VERIFY_WITH_TIMEOUT(_player->state().position >= 6650ms && _player->state().position <= 7500ms, 20000);
        // The output is a decimal number of seconds. Text that isn't a number converts to 0, which
        // is 7 away from the target, so a failed attempt is simply repeated.
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(playerctl({QStringLiteral("position")}).toDouble() - 7.0) < 0.6, 20000);

        playerctl({QStringLiteral("next")});
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().currentIndex, 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({QStringLiteral("metadata"), QStringLiteral("title")}),
                                  _library->track(1).value(QStringLiteral("title")).toString(), 20000);

        playerctl({QStringLiteral("loop"), QStringLiteral("Track")});
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().playbackMode, PlaybackMode::repeatOne, 20000);
        playerctl({QStringLiteral("shuffle"), QStringLiteral("On")});
        // playerctl's shuffle replaces the repeatOne set just before, as the player holds a single
        // mode.
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().playbackMode, PlaybackMode::shuffle, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({QStringLiteral("shuffle")}), QStringLiteral("On"), 20000);
    }

    // The window's controls follow the mode in force: the book that plays
    // in audiobook mode is what the bus shows and drives, the music again
    // after switching back.
    void theBusFollowsTheEffectiveMode() {
        auto &container = _scope->container();
        // The provider hands out a copy of this value each time it is built. Changing *mode
        // therefore has no effect until the provider is invalidated.
        auto mode = std::make_shared<PlayerMode>(PlayerMode::music);
        container.overrideProvider(effectivePlayerModeProvider,
                                   [mode](ProviderRef &) { return std::make_shared<PlayerMode>(*mode); });
        auto book = std::make_shared<RecordingAudiobookPlayer>();
        container.overrideProvider(audiobookPlayerProvider, [book](ProviderRef &ref) -> std::shared_ptr<AudiobookPlayerController> {
            ref.bindChanges(book.get(), &AudiobookPlayerController::stateChanged);
            return book;
        });
        AudiobookPlaybackState playing;
        playing.bookId = QStringLiteral("ab-night");
        playing.bookTitle = QStringLiteral("Long Night");
        playing.author = QStringLiteral("A. Writer");
        playing.chapterCount = 3;
        // The index counts from zero, so 1 is the second of three chapters.
        playing.chapterIndex = 1;
        playing.chapterTitle = QStringLiteral("Chapter Two");
        playing.isPlaying = true;
        playing.position = 5000ms;
        playing.duration = 60000ms;
        // Shown before the controls are bound, so the book is already playing while the mode is
        // still music. The first Stopped below thus proves that the mode decides, not whatever is
        // playing.
        book->show(playing);

        bindControls(container);
        CompletedHost host;
        QVERIFY(bus().interface()->isServiceRegistered(_service));
        QCOMPARE(status(), QStringLiteral("Stopped"));  // music mode, nothing queued

        *mode = PlayerMode::audiobook;
        container.invalidate(effectivePlayerModeProvider);
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Playing"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(metadata().value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Chapter Two"),
                                  20000);
        // For a book the chapter takes the place of the title and the book's name that of the
        // album.
        QCOMPARE(metadata().value(QStringLiteral("xesam:album")).toString(), QStringLiteral("Long Night"));
        QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"));
        callPlayer(QStringLiteral("Pause"));
        // The recording player notes the call but changes nothing itself. The paused state is
        // therefore supplied by hand below, and the bus has to follow that.
        QTRY_VERIFY_WITH_TIMEOUT(book->calls.contains(QStringLiteral("pause")), 20000);
        playing.isPlaying = false;
        book->show(playing);
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Paused"), 20000);

        *mode = PlayerMode::music;
        container.invalidate(effectivePlayerModeProvider);
        // The book is still loaded, but music mode looks at the empty queue, so status and title
        // go.
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Stopped"), 20000);
        QVERIFY(!metadata().contains(QStringLiteral("xesam:title")));
    }

    // The real audiobook player in a signed-in installation: the book it
    // restores and plays is what the bus reports, and a pause from the bus
    // pauses it.
    void thePlayingBookIsWhatTheBusReports() {
        SignInWorld world;  // its scope nests in this case's own
        QVERIFY(world.listening());
        world.accounts->addUser({"u1", "alice", "secret"});
        registerAudiobookRoutes(*world.server);
        world.configure(world.serverUrl());
        auto engine = std::make_shared<ScriptedAudioBackend>();
        // Installed before the player's provider is read below, so the real controller is built on
        // the scripted engine and this case needs no mpv playback.
        useScriptedAudiobookPlayer(world, engine);
        auto &container = world.container();
        container.overrideWithValue(effectivePlayerModeProvider, std::make_shared<PlayerMode>(PlayerMode::audiobook));
        world.signIn("alice", "secret");
        bindControls(container);
        CompletedHost host;
        QVERIFY(bus().interface()->isServiceRegistered(_service));

        const auto book = container.read(audiobookPlayerProvider);
        awaitTask(book->restoreLastProgress());
        // Guards the next comparison: with no book restored, two empty titles could compare as
        // equal.
        QVERIFY(!book->state().bookId.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(metadata().value(QStringLiteral("xesam:title")).toString(), book->state().chapterTitle,
                                  20000);
        // Restoring loads the book at its saved place without starting it, so the bus shows it as
        // paused.
        QCOMPARE(status(), QStringLiteral("Paused"));

        callPlayer(QStringLiteral("PlayPause"));
        QTRY_VERIFY_WITH_TIMEOUT(book->state().isPlaying, 20000);
        // First the player's own state is waited for, then the bus, so a failure tells whether the
        // command or the report went missing.
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Playing"), 20000);
        QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"));
        callPlayer(QStringLiteral("Pause"));
        QTRY_VERIFY_WITH_TIMEOUT(!book->state().isPlaying, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Paused"), 20000);
    }

    void audiobookModeDrivesTheAudiobookPlayer() {
        auto &container = _scope->container();
        container.overrideWithValue(effectivePlayerModeProvider, std::make_shared<PlayerMode>(PlayerMode::audiobook));
        auto book = std::make_shared<RecordingAudiobookPlayer>();
        container.overrideProvider(audiobookPlayerProvider, [book](ProviderRef &ref) -> std::shared_ptr<AudiobookPlayerController> {
            ref.bindChanges(book.get(), &AudiobookPlayerController::stateChanged);
            return book;
        });
        startControls(container);
        auto controller = container.read(systemMediaControllerProvider);
        // No book loaded: nothing is shown.
        QVERIFY(!controller->publishedState());
        // In audiobook mode the three actions specific to music give two calls, 30 seconds back
        // and 30 seconds forward, while next and play pass through unchanged.
        for (auto action : {SystemMediaAction::cycleMode, SystemMediaAction::toggleFavorite,
                            SystemMediaAction::toggleDesktopLyrics, SystemMediaAction::next, SystemMediaAction::play})
            controller->handleAction(action);
        controller->handleSeek(12000ms);
        // Waits for the queued actions and the seek to finish; without it the list could be
        // compared while still incomplete.
        awaitTask(controller->drain());
        // The list is compared as a whole, so it checks the order and the absence of further calls
        // as well.
        QCOMPARE(book->calls, QStringList({"seekBy:-30000", "seekBy:30000", "next", "play", "seek:12000"}));
        // The music player must be left alone: none of these commands may reach it in audiobook
        // mode.
        QCOMPARE(_player->state().status, PlaybackStatus::idle);
    }
};

// As BusWatcher and the test class both use Q_OBJECT in this .cpp, the moc file is included after
// them.
MORAVINE_TEST_MAIN(MprisMediaControlsTest)
#include "tst_mpris_media_controls.moc"
