// The root view's background tasks against the real sign-in controller and
// the fake server: session-start tasks once per sign-in (not on an account
// switch), the session-scoped providers, the audiobook progress event, the
// foreground tasks, the 6-hour rule of the automatic update check, the
// dialog it opens only for a newer version the user did not skip, and the
// wait for a stable route.

#include "core/diagnostics/diag_log.h"
#include "core/network/media_access_token.h"
#include "core/providers/provider_container.h"
#include "core/storage/memory_secure_store.h"
#include "core/storage/preference_store_provider.h"
#include "core/storage/secure_store_provider.h"
#include "features/audiobooks/application/audiobook_mode.h"
#include "features/audiobooks/application/audiobook_player_controller.h"
#include "features/audiobooks/application/audiobook_services.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/application/auth_runtime_detach.h"
#include "features/auth/data/auth_session_store.h"
#include "features/auth/data/stored_auth_session_store.h"
#include "features/discover/application/discovery_providers.h"
#include "features/lyrics/application/lyrics_services.h"
#include "features/management/application/library_event_services.h"
#include "features/player/application/player_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "features/updates/application/update_service_config.h"
#include "main/player_app_state.h"
#include "support/await_task.h"
#include "support/fake_auth_routes.h"
#include "support/fake_preference_routes.h"
#include "support/fake_moravine_server.h"
#include "support/fake_update_service.h"
#include "support/sign_in_world.h"
#include "support/test_env.h"
#include "support/scripted_audio_backend.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace moravine;
using namespace moravine::test;
using namespace std::chrono_literals;

namespace {

// Stands in for the music player: state() returns whatever a test puts into current, and a restore
// is counted instead of carried out. QCoro tasks start running when called and these never
// suspend, so the counter has already changed when the call returns.
class RecordingPlayer : public PlayerController {
public:
    RecordingPlayer() : PlayerController(std::make_shared<moravine::test::ScriptedAudioBackend>()) {}
    PlaybackState current;
    int restores = 0;
    int plays = 0;
    const PlaybackState &state() const override { return current; }
    QCoro::Task<void> restorePlaybackProgress() override {
        ++restores;
        co_return;
    }
    QCoro::Task<void> play() override {
        ++plays;
        co_return;
    }
};

// The same idea for audiobooks: a refresh is counted at the moment it is requested, and the base
// class's own refresh does not run.
class RecordingAudiobookPlayer : public AudiobookPlayerController {
public:
    int remoteRefreshes = 0;
    QCoro::Task<void> refreshRemoteProgress() override {
        ++remoteRefreshes;
        co_return;
    }
};

}  // namespace

// Each test, and each data row, gets a new sign-in world with its own server, stores and accounts.
// The tests create a PlayerAppState on the stack, drive it through the real controllers, and judge
// it by its counters, the container's record of builds and disposals, and the requests the server
// received. The state is destroyed before cleanup() takes the world down.
class PlayerAppStateTest : public QObject {
    Q_OBJECT

    std::unique_ptr<SignInWorld> _world;
    // Shared with the world, as is the secure store, so that a test can leave data in them as an
    // earlier run of the app would have done.
    std::shared_ptr<PreferenceStore> _prefs;
    std::shared_ptr<MemorySecureStore> _secure;
    // Not owned: it points into the world and is valid only between init() and cleanup().
    FakeMoravineServer *_server = nullptr;
    std::shared_ptr<FakeAuthBackend> _auth;
    // The same object the container hands out, so a test sets its state and reads its counters
    // directly.
    std::shared_ptr<RecordingPlayer> _player;

    ProviderContainer &container() { return _world->container(); }
    std::shared_ptr<AuthController> auth() { return container().read(authControllerProvider); }

    void configure() {
        _world->configure(_world->serverUrl());
    }

    // Counts how often a provider's value is disposed from now on.
    int disposals(QSignalSpy &spy, const QString &name) {
        // Counts the recorded signals whose first argument is the provider's name. The spy's
        // creation sets the starting point, and the total keeps growing, so callers compare with
        // the running total and not with the latest step.
        int n = 0;
        for (const auto &args : spy)
            if (args.value(0).toString() == name) ++n;
        return n;
    }

private slots:
    void init() {
        MediaAccessToken::clear();
        _world = std::make_unique<SignInWorld>();
        // A failure in init() makes Qt Test skip the test function, so no test runs against a
        // server that is not listening.
        QVERIFY(_world->listening());
        _prefs = _world->prefs;
        _secure = _world->secure;
        _server = _world->server.get();
        _player = std::make_shared<RecordingPlayer>();
        // Has to be set before a test creates its PlayerAppState, so that the state finds the
        // recording player and no real one is built.
        container().overrideWithValue<PlayerController>(playerControllerProvider, _player);
        _auth = _world->accounts;
        registerPreferenceRoutes(*_server, _auth);
        _auth->addUser({QStringLiteral("u1"), QStringLiteral("Alice"), QStringLiteral("secret")});
        // A second account is needed for the switch between accounts; the other tests get by with
        // the first.
        _auth->addUser({QStringLiteral("u2"), QStringLiteral("Bob"), QStringLiteral("hunter2")});
        configure();
    }

    void cleanup() {
        // Cleared before the world that owns the server goes, so the pointer does not dangle
        // between tests.
        _server = nullptr;
        _world.reset();
        MediaAccessToken::clear();
    }

    void sessionStartRunsOncePerSignInNotOnAccountSwitch() {
        PlayerAppState state;
        // Created before the first sign-in, so the totals below cover the whole test: 1 after the
        // first session start, still 1 after the switch, 2 after the second start.
        QSignalSpy disposed(&container(), &ProviderContainer::disposed);
        awaitTask(auth()->loadedState());
        QVERIFY(!state.hasSession());
        QCOMPARE(state.sessionStartCount(), 0);

        // Builds a value first, because only an existing one can be disposed. Without this read
        // the count below would stay at zero.
        container().read(discoveryProvider);
        awaitTask(auth()->login(QStringLiteral("bob"), QStringLiteral("hunter2")));
        QTRY_VERIFY(state.hasSession());
        QCOMPARE(state.sessionStartCount(), 1);
        QCOMPARE(disposals(disposed, QStringLiteral("discoveryProvider")), 1);
        // Preference synchronisation reads the server's copy.
        const QString prefsPath = QStringLiteral("/api/v1/me/preferences");
        // Polled because the request goes out over the network after the flag has already changed.
        QTRY_COMPARE(_server->requestsTo("GET", prefsPath).size(), 1);

        // Another account signing in over the session, and switching back to
        // the saved one, keep the session flag up: nothing starts.
        QSignalSpy flag(&state, &PlayerAppState::hasSessionChanged);
        // Builds the value again, so that a session start wrongly run by the account switch would
        // show up as a second disposal.
        container().read(discoveryProvider);
        awaitTask(auth()->login(QStringLiteral("alice"), QStringLiteral("secret")));
        auto store = container().read(authSessionStoreProvider);
        // Bob's session was saved when he signed in. It is found by the name "Bob" that the
        // account carries, not by the "bob" typed at the login.
        const QList<AuthSession> saved = awaitTask(store->listAll());
        std::optional<AuthSession> bob;
        for (const AuthSession &s : saved)
            if (s.username == u"Bob") bob = s;
        // The optional is dereferenced on the next line, so a missing saved session has to stop
        // the test here.
        QVERIFY(bob);
        awaitTask(auth()->switchToSavedAccount(*bob));
        QTRY_COMPARE(auth()->state()->session->username, QStringLiteral("Bob"));
        // Gives anything the switch may have queued a chance to run. Checks that nothing happened
        // would otherwise pass too early.
        QCoreApplication::processEvents();
        QCOMPARE(state.sessionStartCount(), 1);
        QCOMPARE(flag.count(), 0);
        QCOMPARE(disposals(disposed, QStringLiteral("discoveryProvider")), 1);
        QCOMPARE(_server->requestsTo("GET", prefsPath).size(), 1);

        // Signing in after a sign-out is a new session.
        awaitTask(auth()->logout());
        QTRY_VERIFY(!state.hasSession());
        // Signing out lowers the flag but is not counted; only the next sign-in takes the count to
        // 2.
        QCOMPARE(state.sessionStartCount(), 1);
        awaitTask(auth()->login(QStringLiteral("alice"), QStringLiteral("secret")));
        QTRY_VERIFY(state.hasSession());
        QCOMPARE(state.sessionStartCount(), 2);
        // The value built before the account switch lived through it and is disposed only now,
        // which takes the total from 1 to 2.
        QCOMPARE(disposals(disposed, QStringLiteral("discoveryProvider")), 2);
        QTRY_COMPARE(_server->requestsTo("GET", prefsPath).size(), 2);
    }

    void storedSessionAtStartIsASessionStart() {
        // The server has to know the token, otherwise it could not confirm the stored session
        // later in the test.
        _auth->addSession(QStringLiteral("stored-token"), QStringLiteral("alice"));
        AuthSession stored;
        stored.token = QStringLiteral("stored-token");
        stored.username = QStringLiteral("alice");
        stored.serverBaseUrl = _server->baseUrl().toString();
        stored.serverScopeId = QStringLiteral("srv");
        stored.offlineCredential = stored.token;
        {
            // Writes through a separate store object over the same preference and secure stores,
            // as an earlier run would leave them. The object is gone and the token cleared before
            // the state is created, so the session has to come from storage.
            StoredAuthSessionStore earlier(_prefs, _secure);
            awaitTask(earlier.write(stored));
            MediaAccessToken::clear();
        }
        PlayerAppState state;
        // Attached before the event loop turns again, so that the reload request, which waits for
        // the server's answer, cannot be missed.
        QSignalSpy lyricsReloads(&state, &PlayerAppState::lyricsReloadRequested);
        QTRY_VERIFY(state.hasSession());
        QCOMPARE(state.sessionStartCount(), 1);
        // Published offline first; once the server confirms it, lyrics loaded
        // while offline load again.
        QTRY_COMPARE(lyricsReloads.count(), 1);
        QVERIFY(!state.offlineSession());
        QVERIFY(auth()->hasSession());
        // The server's confirmation changes the session from offline to online without being
        // counted as a second start.
        QCOMPARE(state.sessionStartCount(), 1);
    }

    void sessionScopedProvidersFollowTheSession() {
        PlayerAppState state;
        awaitTask(auth()->loadedState());
        // The menu-bar lyric's controller comes up at the window's first
        // frame, or without a window a moment after the app's state.
        QTRY_VERIFY(container().exists(taskbarLyricsControllerProvider));
        // These two must not exist while signed out; the controller waited for above does not
        // depend on a session.
        QVERIFY(!container().exists(libraryEventsProvider));
        QVERIFY(!container().exists(onlineLyricsControllerProvider));

        awaitTask(auth()->login(QStringLiteral("alice"), QStringLiteral("secret")));
        // Only the event stream is waited for. The other three are checked straight after it, so
        // they have to come up in the same step.
        QTRY_VERIFY(container().exists(libraryEventsProvider));
        QVERIFY(container().exists(initialLibraryScanRefreshProvider));
        QVERIFY(container().exists(libraryEventRefreshProvider));
        QVERIFY(container().exists(onlineLyricsControllerProvider));
        // Remembered instead of assumed to be 1, so that the last check counts only what the
        // second sign-in adds.
        const int streamsOpened = container().buildCount(libraryEventsProvider);

        // Signing out closes the stream; the lyric search stays.
        awaitTask(auth()->logout());
        QTRY_VERIFY(!container().exists(libraryEventsProvider));
        QTRY_VERIFY(!container().exists(libraryEventRefreshProvider));
        QVERIFY(!container().exists(initialLibraryScanRefreshProvider));
        QVERIFY(container().exists(onlineLyricsControllerProvider));

        // Signing in again opens a new stream.
        awaitTask(auth()->login(QStringLiteral("alice"), QStringLiteral("secret")));
        QTRY_VERIFY(container().exists(libraryEventsProvider));
        QCOMPARE(container().buildCount(libraryEventsProvider), streamsOpened + 1);
    }

    void bookProgressEventRefreshesTheAudiobookPlayer() {
        // The test keeps a reference to the stream, so it can send events itself, even after the
        // sign-out. Both overrides come before the state is created, so that it listens to this
        // stream and calls this player.
        auto stream = std::make_shared<LibraryEventStream>();
        container().overrideWithValue(libraryEventsProvider, stream);
        auto audiobooks = std::make_shared<RecordingAudiobookPlayer>();
        container().overrideWithValue<AudiobookPlayerController>(audiobookPlayerProvider, audiobooks);
        PlayerAppState state;
        awaitTask(auth()->loadedState());
        awaitTask(auth()->login(QStringLiteral("alice"), QStringLiteral("secret")));
        QTRY_VERIFY(state.hasSession());

        // Builds the value that the progress event is expected to drop; the spy is created
        // afterwards, so nothing from the set-up is counted.
        container().read(audiobookContinueProvider);
        QSignalSpy disposed(&container(), &ProviderContainer::disposed);
        // An event of another kind comes first as a control: it must not cause a refresh.
        emit stream->eventReceived(LibraryEvent{QStringLiteral("library.updated"), {}});
        QCOMPARE(audiobooks->remoteRefreshes, 0);
        emit stream->eventReceived(LibraryEvent{QStringLiteral("book_progress_updated"), {}});
        // Compared without waiting: the signal is delivered directly and the player counts within
        // the call.
        QCOMPARE(audiobooks->remoteRefreshes, 1);
        QCOMPARE(disposals(disposed, QStringLiteral("audiobookContinueProvider")), 1);

        // Signed out, events are no longer received.
        awaitTask(auth()->logout());
        // The event below is sent only after the session has really ended. The count staying at 1
        // then shows that the state has stopped listening, as the stream itself still works.
        QTRY_VERIFY(!state.hasSession());
        emit stream->eventReceived(LibraryEvent{QStringLiteral("book_progress_updated"), {}});
        QCOMPARE(audiobooks->remoteRefreshes, 1);
    }

    void foregroundRestoresOnlyWhenMusicIsNotPlaying_data() {
        QTest::addColumn<PlaybackStatus>("status");
        QTest::addColumn<bool>("audiobookMode");
        QTest::addColumn<int>("restores");
        // The first row is the one that restores; each of the other two changes a single
        // condition, so a failure points at the condition that was missed.
        QTest::newRow("paused") << PlaybackStatus::paused << false << 1;
        QTest::newRow("playing") << PlaybackStatus::playing << false << 0;
        QTest::newRow("audiobook mode") << PlaybackStatus::paused << true << 0;
    }

    void foregroundRestoresOnlyWhenMusicIsNotPlaying() {
        QFETCH(PlaybackStatus, status);
        QFETCH(bool, audiobookMode);
        QFETCH(int, restores);
        // Set before the state is created and left alone, so all the changes of application state
        // below see the same playback status.
        _player->current.status = status;
        if (audiobookMode)
            container().overrideWithValue(effectivePlayerModeProvider, std::make_shared<PlayerMode>(PlayerMode::audiobook));
        PlayerAppState state;
        awaitTask(auth()->loadedState());
        // Builds the value once, so that the count taken next is a settled starting point.
        container().read(audiobookModeAvailableProvider);
        const int availabilityBuilds = container().buildCount(audiobookModeAvailableProvider);

        // Becoming active for the first time is no return to the foreground.
        state.handleApplicationStateChanged(Qt::ApplicationActive);
        QCOMPARE(_player->restores, 0);
        // Leaving the active state and coming back is what counts as a return; the restore is
        // expected once, by the second call.
        state.handleApplicationStateChanged(Qt::ApplicationInactive);
        state.handleApplicationStateChanged(Qt::ApplicationActive);
        QCOMPARE(_player->restores, restores);
        // The availability is queried again.
        container().read(audiobookModeAvailableProvider);
        // A repeated read by itself would return the value already built. One more build therefore
        // shows that the return to the foreground had invalidated it.
        QCOMPARE(container().buildCount(audiobookModeAvailableProvider), availabilityBuilds + 1);
        // Another "active" without leaving it first is no return.
        state.handleApplicationStateChanged(Qt::ApplicationActive);
        QCOMPARE(_player->restores, restores);
    }

    void updateCheckAtMostEverySixHours() {
        PlayerAppState state;
        QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(8, 0));
        // The function refers to the local variable, so assigning to now moves the state's clock
        // without any waiting.
        state.setClock([&now] { return now; });
        awaitTask(state.maybeCheckForUpdates());
        const QDateTime first = now;
        QCOMPARE(state.lastUpdateCheckAt(), std::optional<QDateTime>(first));

        // 5 hours 59 minutes are 21540 seconds, one minute short of the 21600 in six hours. The
        // recorded time staying at 8:00 shows that no check was made.
        now = first.addSecs(5 * 3600 + 59 * 60);
        awaitTask(state.maybeCheckForUpdates());
        QCOMPARE(state.lastUpdateCheckAt(), std::optional<QDateTime>(first));

        // Exactly six hours, 14:00 on the test's clock, is enough: the limit itself counts as due.
        // The interval runs from the last check made, not from the refused attempt at 13:59.
        now = first.addSecs(6 * 3600);
        awaitTask(state.maybeCheckForUpdates());
        QCOMPARE(state.lastUpdateCheckAt(), std::optional<QDateTime>(now));

        // Switched off: no check, the time stays.
        auto preferences = container().read(playerPreferencesProvider);
        awaitTask(preferences->setAutoCheckUpdates(false));
        const QDateTime last = now;
        // Seven hours would be enough by the clock, so only the preference can hold this check
        // back.
        now = last.addSecs(7 * 3600);
        awaitTask(state.maybeCheckForUpdates());
        QCOMPARE(state.lastUpdateCheckAt(), std::optional<QDateTime>(last));
    }

    void automaticCheckOpensTheDialogOnlyForANewVersionNotSkipped_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("skipped");
        QTest::addColumn<bool>("opens");
        // The rows take 0.3.0 as the running version: 0.4.0 is newer, 0.2.9 older. If the running
        // version reached 0.4.0, the rows that expect a dialog would fail. "v0.4.0" with "0.4.0"
        // skipped shows that a leading v makes no difference to the comparison.
        QTest::newRow("newer") << "0.4.0" << "" << true;
        QTest::newRow("newer, another version skipped") << "0.4.0" << "0.3.9" << true;
        QTest::newRow("newer but skipped") << "v0.4.0" << "0.4.0" << false;
        QTest::newRow("the running version") << "0.3.0" << "" << false;
        QTest::newRow("older") << "0.2.9" << "" << false;
    }

    void automaticCheckOpensTheDialogOnlyForANewVersionNotSkipped() {
        QFETCH(QString, version);
        QFETCH(QString, skipped);
        QFETCH(bool, opens);
        FakeUpdateService service;
        QVERIFY(service.start());
        service.trustInThisProcess();
        // Offers a package for Linux only. The checksum merely has the length of a SHA-256 value,
        // 64 hex digits; this test goes no further than the offer and downloads nothing.
        const QByteArray manifest = QJsonDocument(QJsonObject{
            {"platforms", QJsonObject{{"linux", QJsonObject{{"version", version},
                                                            {"url", service.url("/pkg/app.tar.gz").toString()},
                                                            {"sha256", QString(64, u'a')}}}}}}).toJson();
        service.route(QStringLiteral("/updates/latest.json"),
                      [manifest](const FakeUpdateService::Request &) { return FakeUpdateService::json(manifest); });
        // Starts from the built-in settings and changes only the address, so everything else is
        // used as the app has it.
        UpdateServiceConfig config = builtInUpdateServiceConfig();
        config.serviceUrl = service.url();
        ProviderContainer::instance().overrideWithValue(updateServiceConfigProvider,
                                                        std::make_shared<UpdateServiceConfig>(config));
        // Runs on every way out of the test, including the early return and a failed check, so
        // that the override does not outlast the fake service it points to.
        const auto restore = qScopeGuard([] { ProviderContainer::instance().removeOverride(updateServiceConfigProvider); });
        auto preferences = container().read(playerPreferencesProvider);
        if (!skipped.isEmpty()) awaitTask(preferences->skipUpdateVersion(skipped));

        QQuickWindow window;
        window.resize(600, 640);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nItem { anchors.fill: parent }", QUrl());
        // The test owns this item. setParentItem() below only places it in the window's scene and
        // passes on no ownership.
        std::unique_ptr<QQuickItem> host(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY(host);
        host->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        PlayerAppState state;
        awaitTask(auth()->loadedState());
        // Set before the check starts: the dialog is looked for below this host, and a route
        // cannot become stable without a location.
        state.setDialogHost(host.get());
        state.setRouteLocation(QStringLiteral("/tracks"));
        bool finished = false;
        // Takes pointers as parameters instead of capturing them. A coroutine keeps copies of its
        // parameters while suspended, but captures belong to the lambda object and would be lost
        // with it.
        auto run = [](PlayerAppState *s, bool *flag) -> QCoro::Task<void> {
            co_await s->maybeCheckForUpdates();
            *flag = true;
        };
        auto task = run(&state, &finished);
        // Looked up afresh on each call, so no pointer to a dialog that has since been closed is
        // kept.
        const auto dialog = [&host] { return host->findChild<QObject *>(QStringLiteral("update-dialog")); };
        // Without a dialog the check finishes by itself. The single request proves that it did ask
        // the service, so the missing dialog is a decision and not a check that never ran.
        if (!opens) {
            awaitTask(std::move(task));
            QCOMPARE(service.count(QStringLiteral("/updates/latest.json")), 1);
            QVERIFY(!dialog());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(dialog(), 10000);
        QCOMPARE(service.count(QStringLiteral("/updates/latest.json")), 1);
        // Opened with the result already fetched: it asks for nothing more.
        QTRY_COMPARE(QQmlProperty::read(dialog(), "phase").toString(), QStringLiteral("available"));
        // The check's task stays suspended for as long as its dialog is open; closing the dialog
        // lets it finish, which the wait below depends on.
        QVERIFY(!finished);
        QVERIFY(QMetaObject::invokeMethod(dialog(), "close"));
        awaitTask(std::move(task));
        // Counted again after closing, so that a second request made by the dialog while it was
        // open would show.
        QCOMPARE(service.count(QStringLiteral("/updates/latest.json")), 1);
    }

    void stableRouteNeedsTheSameLocationThreeTimes() {
        PlayerAppState state;
        awaitTask(auth()->loadedState());
        bool done = false;
        auto wait = [](PlayerAppState *s, bool *flag) -> QCoro::Task<void> {
            co_await s->waitForStableRoute();
            *flag = true;
        };
        // The coroutine runs at once up to its first suspension, so the wait is already under way
        // while there is no location yet.
        auto task = wait(&state, &done);
        // Without a location nothing is stable.
        QTest::qWait(500);
        QVERIFY(!done);
        // Set once and then left alone, so that each following poll reads the same location.
        state.setRouteLocation(QStringLiteral("/tracks?q=a"));
        QTRY_VERIFY(done);
        awaitTask(std::move(task));
    }

    void stableRouteGivesUpAfterThreeSeconds() {
        PlayerAppState state;
        awaitTask(auth()->loadedState());
        // A location that changes at every poll never settles.
        int n = 0;
        // Declared after the state and the counter it touches, so it is destroyed before them and
        // cannot fire into either.
        QTimer moving;
        QObject::connect(&moving, &QTimer::timeout, &state,
                         [&] { state.setRouteLocation(QStringLiteral("/page/%1").arg(++n)); });
        // A new page every 40 ms makes about 75 changes in three seconds, so the location keeps
        // moving throughout the wait.
        moving.start(40);
        // The 10 seconds are only the test's own limit, well above the three after which the wait
        // is expected to give up. The check below confirms that the location really moved
        // meanwhile.
        awaitTask(state.waitForStableRoute(), 10s);
        QVERIFY(n > 0);
    }
};

MORAVINE_TEST_MAIN(PlayerAppStateTest)
#include "tst_player_app_state.moc"
