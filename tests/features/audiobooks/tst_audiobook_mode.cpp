// Audiobook mode against the fake server: which mode is in force for the
// switch, the session and the server's answer; a re-check that keeps the
// last answer until the new one; sign-out; the toggle (pauses the player
// being left, stores the mode, brings the last book back paused); and the
// play/pause shortcut and system media controls reaching the audiobook
// player in audiobook mode. Also the audiobook page data of one account
// never shown to another.

#include "core/network/http_client_provider.h"
#include "core/providers/provider_container.h"
#include "features/audiobooks/application/audiobook_library_providers.h"
#include "features/audiobooks/application/audiobook_mode.h"
#include "features/audiobooks/application/audiobook_page_providers.h"
#include "features/audiobooks/application/audiobook_player.h"
#include "features/audiobooks/application/audiobook_services.h"
#include "features/audiobooks/application/player_mode_toggle.h"
#include "features/audiobooks/data/audiobook_api.h"
#include "features/audiobooks/presentation/audiobook_library_page_models.h"
#include "core/config/server_config_controller.h"
#include "core/storage/state_store_provider.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/application/auth_runtime_detach.h"
#include "main/app_bindings.h"
#include "features/player/application/player_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "features/shortcuts/application/shortcut_dispatcher.h"
#include "features/system_media/application/system_media_controller.h"
#include "support/await_task.h"
#include "support/fake_audiobook_routes.h"
#include "support/scripted_audio_backend.h"
#include "support/scripted_audiobook_player.h"
#include "support/sign_in_world.h"
#include "support/test_env.h"

#include <QtTest>

using namespace moravine;
using moravine::test::awaitTask;

namespace {

// The music player, recording what it is asked to do.
class RecordingMusicPlayer : public PlayerController {
public:
    // The base class gets a scripted engine because it needs one to be built. play() and pause()
    // are overridden and do not reach the base, so they leave only an entry in calls.
    RecordingMusicPlayer() : PlayerController(std::make_shared<moravine::test::ScriptedAudioBackend>()) {}
    QStringList calls;
    QCoro::Task<void> play() override { return record(QStringLiteral("play")); }
    QCoro::Task<void> pause() override { return record(QStringLiteral("pause")); }

private:
    // The name is taken by value because a coroutine keeps its own copy of a value parameter. A
    // QCoro task starts running when it is called, so the entry is there even before the caller
    // awaits it.
    QCoro::Task<void> record(QString call) {
        calls << call;
        co_return;
    }
};

}  // namespace

// Each test gets its own SignInWorld with a fake server and a provider container. Tests set the
// requested mode through request(), sign in, and then compare the mode in force with the stored
// one; the two may differ, since the mode in force also depends on the session and the server's
// answer.
class AudiobookModeTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::SignInWorld> _world;
    std::shared_ptr<test::FakeAudiobookBackend> _books;
    std::shared_ptr<RecordingMusicPlayer> _music;
    // Null except in tests that call useScriptedAudiobookPlayer().
    std::shared_ptr<test::ScriptedAudioBackend> _engine;

    ProviderContainer &container() { return _world->container(); }
    PlayerPreferencesController &preferences() { return *container().read(playerPreferencesProvider); }
    int statusRequests() const { return _world->server->requestCount("/api/v1/audiobook/status"); }
    // Says only that no status check is running, not how it ended: it also becomes true after a
    // 500. Tests that need audiobooks therefore wait for available() as well.
    bool settled() { return !container().read(audiobookAvailabilityProvider)->isLoading(); }
    PlayerMode effective() { return *container().read(effectivePlayerModeProvider); }
    bool available() { return *container().read(audiobookModeAvailableProvider); }

    // Waits for the stored record before the two setters, so that both changes are made on loaded
    // preferences. It sets what the user asks for; effective() may still be music.
    void request(bool switchOn, PlayerMode mode) {
        awaitTask(preferences().loadedRecord());
        awaitTask(preferences().setAudiobookModeEnabled(switchOn));
        awaitTask(preferences().setPlayerMode(mode));
    }

    // The audiobook player of the app on a scripted engine.
    void useScriptedAudiobookPlayer() {
        _engine = std::make_shared<test::ScriptedAudioBackend>();
        test::useScriptedAudiobookPlayer(*_world, _engine);
    }

private slots:
    void init() {
        _world = std::make_unique<test::SignInWorld>();
        QVERIFY(_world->listening());
        // The ids u1 and u2 come back later as the ending of the account keys and as the user id
        // of the outbox owner.
        _world->accounts->addUser({"u1", "alice", "secret"});
        _world->accounts->addUser({"u2", "bob", "secret"});
        _books = test::registerAudiobookRoutes(*_world->server);
        _world->configure(_world->serverUrl());
        _music = std::make_shared<RecordingMusicPlayer>();
        // Overridden before a test does anything, so that the toggle, the shortcuts and the media
        // controls all find the recording player.
        container().overrideWithValue(playerControllerProvider, std::shared_ptr<PlayerController>(_music));
    }
    void cleanup() {
        // The world owns the container, so references obtained from container() end here.
        _world.reset();
        _engine.reset();
    }

    // Each row gives the inputs and two results: whether the server may be asked at all, and
    // whether audiobook mode is available. With the switch off or nobody signed in there must be
    // no request, even though the server would say yes.
    void modeFollowsTheSwitchTheSessionAndTheServer_data() {
        QTest::addColumn<bool>("switchOn");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QByteArray>("status");  // the server's reply body; empty: 500
        QTest::addColumn<bool>("asks");
        QTest::addColumn<bool>("expected");
        const QByteArray both = R"({"enabled":true,"available":true,"seek_stream":true})";
        QTest::newRow("switch off") << false << true << both << false << false;
        QTest::newRow("no session") << true << false << both << false << false;
        QTest::newRow("server without audiobooks")
            << true << true << QByteArray(R"({"enabled":false,"available":false})") << true << false;
        QTest::newRow("enabled, nothing available")
            << true << true << QByteArray(R"({"enabled":true,"available":false})") << true << false;
        // The text "true" is not taken for the boolean true, so a reply of the wrong type counts
        // as no.
        QTest::newRow("enabled as text") << true << true << QByteArray(R"({"enabled":"true","available":true})") << true
                                         << false;
        QTest::newRow("not an object") << true << true << QByteArray("[true]") << true << false;
        QTest::newRow("server failure") << true << true << QByteArray() << true << false;
        QTest::newRow("available") << true << true << both << true << true;
    }
    void modeFollowsTheSwitchTheSessionAndTheServer() {
        QFETCH(bool, switchOn);
        QFETCH(bool, signedIn);
        QFETCH(QByteArray, status);
        QFETCH(bool, asks);
        QFETCH(bool, expected);
        // Set before the switch and the sign-in, so that even the first check gets this row's
        // reply.
        _world->server->route("GET", "/api/v1/audiobook/status", [status](const test::RecordedRequest &) {
            if (status.isEmpty()) return test::HttpResponse::json(QJsonObject{{"message", "boom"}}, 500);
            return test::HttpResponse::bytes(status, "application/json");
        });
        request(switchOn, PlayerMode::audiobook);
        if (signedIn) _world->signIn("alice", "secret");
        else awaitTask(_world->auth()->loadedState());
        // The request count below means something only once the check has ended; looked at
        // earlier, a row that should ask might not have asked yet.
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 20000);
        QCOMPARE(statusRequests() > 0, asks);
        QCOMPARE(available(), expected);
        // All rows request audiobook mode, so music in this place is always the fallback.
        QCOMPARE(effective(), expected ? PlayerMode::audiobook : PlayerMode::music);
        // The fallback never rewrites the stored request.
        QCOMPARE(*container().read(playerModeProvider), PlayerMode::audiobook);
    }

    // Availability alone does not change the mode: the server says yes here and the request for
    // music still holds.
    void aRequestedMusicModeStaysMusic() {
        request(true, PlayerMode::music);
        _world->signIn("alice", "secret");
        QTRY_VERIFY_WITH_TIMEOUT(settled() && available(), 20000);
        QCOMPARE(effective(), PlayerMode::music);
    }

    void aRecheckKeepsTheLastAnswerUntilTheNewOne() {
        request(true, PlayerMode::audiobook);
        _world->signIn("alice", "secret");
        QTRY_VERIFY_WITH_TIMEOUT(settled() && available(), 20000);
        // Keeps the reply back, which holds open the gap between asking again and getting the
        // answer so that the state inside it can be checked.
        std::optional<test::HttpResponder> held;
        _world->server->routeDeferred("GET", "/api/v1/audiobook/status",
                                      [&held](const test::RecordedRequest &, test::HttpResponder r) { held = std::move(r); });
        refreshAudiobookAvailability(container());
        // Checked straight after the refresh, before the new request is waited for: starting a
        // check must not clear the old yes.
        QVERIFY(available());
        QTRY_VERIFY_WITH_TIMEOUT(held.has_value(), 20000);
        // Loading and available hold at the same time here. If a re-check counted as unavailable,
        // the mode would flicker to music each time the server is asked.
        QVERIFY(!settled());
        QCOMPARE(effective(), PlayerMode::audiobook);  // still, while it is asked
        held->reply(test::HttpResponse::json(QJsonObject{{"enabled", true}, {"available", false}}));
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 20000);
        QCOMPARE(effective(), PlayerMode::music);

        // The server offers audiobooks again: back without the user.
        _world->server->route("GET", "/api/v1/audiobook/status",
                              test::HttpResponse::json(QJsonObject{{"enabled", true}, {"available", true}}));
        // The stored request was audiobook all along, so a yes from the server is enough to bring
        // the mode back.
        refreshAudiobookAvailability(container());
        QTRY_COMPARE_WITH_TIMEOUT(effective(), PlayerMode::audiobook, 20000);
    }

    void signingOutDropsToMusicAtOnce() {
        request(true, PlayerMode::audiobook);
        _world->signIn("alice", "secret");
        QTRY_COMPARE_WITH_TIMEOUT(effective(), PlayerMode::audiobook, 20000);
        const int asked = statusRequests();
        awaitTask(_world->auth()->logout());
        // Compared without waiting: the mode has to be music by the time logout() is done. The
        // unchanged request count shows that this comes from the missing session and not from
        // another question to the server.
        QCOMPARE(effective(), PlayerMode::music);
        QCOMPARE(statusRequests(), asked);
        QCOMPARE(*container().read(playerModeProvider), PlayerMode::audiobook);
    }

    void togglingPausesTheLeftPlayerStoresTheModeAndRestores() {
        useScriptedAudiobookPlayer();
        request(true, PlayerMode::music);
        _world->signIn("alice", "secret");
        QTRY_VERIFY_WITH_TIMEOUT(settled() && available(), 20000);
        const auto book = container().read(audiobookPlayerProvider);

        // From music to audiobook: the music player gets one pause, the stored mode changes, and
        // the last book is loaded. The book is waited for below because loading it may outlast the
        // toggle.
        awaitTask(togglePlayerMode(container()));
        QCOMPARE(_music->calls, QStringList({"pause"}));
        QCOMPARE(*container().read(playerModeProvider), PlayerMode::audiobook);
        QCOMPARE(effective(), PlayerMode::audiobook);
        // The last book of the continue list comes back, paused.
        QTRY_COMPARE_WITH_TIMEOUT(book->state().bookId, QString("ab-long"), 20000);
        QCOMPARE(book->state().chapterIndex, 1);
        QVERIFY(!book->state().isPlaying);

        awaitTask(book->play());
        QVERIFY(book->state().isPlaying);
        // The way back runs with the book playing, so the pause that reaches the engine comes from
        // this toggle. The music player gets no play: its list still holds the single pause from
        // the first toggle.
        awaitTask(togglePlayerMode(container()));
        QCOMPARE(*container().read(playerModeProvider), PlayerMode::music);
        QCOMPARE(effective(), PlayerMode::music);
        QCOMPARE(_music->calls, QStringList({"pause"}));  // the music player was not touched again
        QVERIFY(!book->state().isPlaying);
        QCOMPARE(_engine->commands.last(), QString("pause"));
        QCOMPARE(book->state().bookId, QString("ab-long"));  // paused, not released
    }

    // With audiobooks unavailable the toggle has to stop before its first step; otherwise the
    // music would be paused for a mode that cannot be entered.
    void togglingWhileUnavailableChangesNothing() {
        _world->server->route("GET", "/api/v1/audiobook/status",
                              test::HttpResponse::json(QJsonObject{{"enabled", true}, {"available", false}}));
        request(true, PlayerMode::music);
        _world->signIn("alice", "secret");
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 20000);
        awaitTask(togglePlayerMode(container()));
        QVERIFY(_music->calls.isEmpty());
        QCOMPARE(*container().read(playerModeProvider), PlayerMode::music);
    }

    void playPauseReachesTheAudiobookPlayerInAudiobookMode() {
        useScriptedAudiobookPlayer();
        request(true, PlayerMode::audiobook);
        _world->signIn("alice", "secret");
        QTRY_COMPARE_WITH_TIMEOUT(effective(), PlayerMode::audiobook, 20000);
        const auto book = container().read(audiobookPlayerProvider);
        // Loads a book without starting it. Play with no book loaded does nothing, so the shortcut
        // would have nothing to act on.
        awaitTask(book->restoreLastProgress());
        QCOMPARE(book->state().bookId, QString("ab-long"));
        QVERIFY(!book->state().isPlaying);

        // The play/pause shortcut (in the window or system-wide).
        ShortcutDispatcher shortcuts;
        // The same action goes both ways: the first dispatch starts the paused book, the second
        // pauses it again.
        awaitTask(shortcuts.dispatch(ShortcutAction::playPause));
        QTRY_VERIFY_WITH_TIMEOUT(book->state().isPlaying, 20000);
        awaitTask(shortcuts.dispatch(ShortcutAction::playPause));
        QTRY_VERIFY_WITH_TIMEOUT(!book->state().isPlaying, 20000);

        // The system media controls' play and pause.
        auto media = container().read(systemMediaControllerProvider);
        media->handleAction(SystemMediaAction::play);
        // handleAction() hands nothing back to wait on, so drain() is awaited before the player's
        // state is looked at.
        awaitTask(media->drain());
        QTRY_VERIFY_WITH_TIMEOUT(book->state().isPlaying, 20000);
        media->handleAction(SystemMediaAction::pause);
        awaitTask(media->drain());
        QTRY_VERIFY_WITH_TIMEOUT(!book->state().isPlaying, 20000);
        // Rules out that a key or media action reached the music player as well. No toggle ran in
        // this test, so not even a pause is expected.
        QVERIFY(_music->calls.isEmpty());
    }

    void pageDataOfOneAccountIsNeverShownToAnother() {
        request(true, PlayerMode::audiobook);
        _world->signIn("alice", "secret");
        // Held until the end of the test. While it lives, the second account's object cannot get
        // the same address, so the pointer comparison below is reliable.
        auto first = container().read(audiobookContinueProvider);
        awaitTask(first->future());
        QVERIFY(!first->value()->isEmpty());
        QCOMPARE(first->account.endsWith("|u1"), true);

        awaitTask(_world->auth()->logout());
        _world->signIn("bob", "secret");
        auto second = container().read(audiobookContinueProvider);
        QVERIFY(second != first);
        QVERIFY(second->account.endsWith("|u2"));
        awaitTask(second->future());
        // One request for each account: Bob's list was fetched and not taken from what Alice had
        // loaded.
        QCOMPARE(_world->server->requestCount("/api/v1/me/books/continue"), 2);
    }

    // The app's sign-out hook: the book that plays stops, its place is saved
    // under the account that heard it, and nothing of it stays loaded.
    void signingOutLetsTheAudiobookPlayerGo() {
        useScriptedAudiobookPlayer();
        // A QPointer does not keep the container alive and turns null when the container is
        // destroyed, so the hook stored inside that container holds no dangling pointer.
        const QPointer<ProviderContainer> owner(&container());
        // Connects the sign-out of this world to the detach routine, within its time limit. It is
        // set before the sign-in so that the later logout() finds it.
        container().overrideProvider(authRuntimeDetachProvider, [owner](ProviderRef &) {
            return std::make_shared<AuthRuntimeDetachHook>(
                [owner]() { return detachPlayerSessionRuntime(owner, kRuntimeDetachLimit); });
        });
        request(true, PlayerMode::music);  // the book plays in music mode as well
        _world->signIn("alice", "secret");
        const auto book = container().read(audiobookPlayerProvider);
        awaitTask(book->restoreLastProgress());
        QCOMPARE(book->state().bookId, QString("ab-long"));
        awaitTask(book->play());
        QVERIFY(book->state().isPlaying);
        // Loading and playing may already have saved the place, so the test looks for a further
        // save during the sign-out.
        const int saves = int(_world->server->requestsTo("PUT", "/api/v1/me/books/ab-long/progress").size());
        // Emptied so that a "stop" found afterwards can only come from the sign-out.
        _engine->commands.clear();

        awaitTask(_world->auth()->logout());
        // These checks do not wait, so the player must have been let go before logout() completes.
        QVERIFY(!book->state().isPlaying);
        QVERIFY(book->state().bookId.isEmpty());
        QVERIFY(!book->state().detail);
        QVERIFY(_engine->commands.contains("stop"));
        QVERIFY(int(_world->server->requestsTo("PUT", "/api/v1/me/books/ab-long/progress").size()) > saves);

        // Play from the keys now finds nothing to play.
        awaitTask(book->play());
        QVERIFY(!book->state().isPlaying);
    }

    // Listening events wait in the state store written in the background,
    // not in the preference file; events an older version left there move.
    void listeningEventsWaitInTheBackgroundStore() {
        request(true, PlayerMode::audiobook);
        // Has to match what the app works out for this server and user, since the preference key
        // is made from both parts. The comparisons after the sign-in confirm that; with a
        // different owner the app would look under another key and not find the event.
        const AudiobookOutboxOwner alice{"srv", "u1"};
        const AudiobookListeningEvent event = AudiobookListeningEvent::make(
            "ab-long", "abt-long", 0, 5000, std::chrono::system_clock::now());
        // Puts the event into the preference file, where the app is expected to pick it up and
        // move it.
        AudiobookListeningOutbox::create(_world->prefs, alice)->append(event);
        QVERIFY(_world->prefs->contains(alice.preferenceKey()));
        // The failing server keeps the event queued after the attempt to send it; with a working
        // one the outbox would be empty and there would be nothing left to compare.
        _world->server->route("POST", "/api/v1/audiobook/listening/events", test::HttpResponse::error(500, "down"));

        _world->signIn("alice", "secret");
        const auto config = container().read(serverConfigControllerProvider)->current();
        QVERIFY(config);
        QCOMPARE(config->cacheScopeId(), alice.serverScopeId);
        QCOMPARE(_world->auth()->state()->session->stableUserId(), alice.userId);
        container().read(audiobookPlayerProvider);  // the app's player: it sends the outbox at once
        QTRY_VERIFY_WITH_TIMEOUT(_world->server->requestCount("/api/v1/audiobook/listening/events") >= 1, 20000);

        const auto state = container().read(outboxStateStoreProvider);
        QCOMPARE(state->writeMode(), PreferenceWriteMode::background);
        // Together with the entry found below this shows a move and not a copy: the old key is
        // gone, and the state store holds one event with the same id.
        QVERIFY(!_world->prefs->contains(alice.preferenceKey()));
        const auto kept = AudiobookListeningOutbox::create(state, alice)->entries();
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept.first().eventId, event.eventId);
    }

    void theShelfOfOneAccountIsNeverShownToAnother() {
        request(true, PlayerMode::audiobook);
        _world->signIn("alice", "secret");
        // One watch lives through both sign-ins, as an open page would, so it has to drop Alice's
        // books by itself when the account changes.
        AudiobookBookListWatch shelf;
        QTRY_COMPARE_WITH_TIMEOUT(shelf.status(), QString("data"), 20000);
        QVERIFY(!shelf.books().isEmpty());
        const QString bookId = shelf.books().first().book.id;
        auto detail = container().read(audiobookDetailProvider(bookId));
        awaitTask(detail->future());
        QCOMPARE(_world->server->requestCount("/api/v1/books"), 1);

        // Bob's list is held by the server: nothing of Alice's shows meanwhile.
        std::vector<test::HttpResponder> held;
        bool answer = false;
        const auto emptyShelf = test::HttpResponse::json(QJsonObject{{"books", QJsonArray{}}});
        _world->server->routeDeferred("GET", "/api/v1/books",
                                      [&held, &answer, emptyShelf](const test::RecordedRequest &, test::HttpResponder r) {
                                          // Until answer is set, requests are held back;
                                          // afterwards they are answered at once, so that one
                                          // arriving after the held ones were released does not
                                          // wait forever.
                                          if (answer) r.reply(emptyShelf);
                                          else held.push_back(std::move(r));
                                      });
        awaitTask(_world->auth()->logout());
        _world->signIn("bob", "secret");
        QTRY_VERIFY_WITH_TIMEOUT(!held.empty(), 20000);
        // While Bob's list is still open the shelf has to be loading and empty. Showing the last
        // data during a reload is fine within one account but not across two.
        QCOMPARE(shelf.status(), QString("loading"));
        QVERIFY(shelf.books().isEmpty());
        answer = true;
        for (test::HttpResponder &r : held) r.reply(emptyShelf);
        QTRY_COMPARE_WITH_TIMEOUT(shelf.status(), QString("data"), 20000);
        QVERIFY(shelf.books().isEmpty());
        QVERIFY(_world->server->requestCount("/api/v1/books") >= 2);

        // The book's details are asked for again under Bob's sign-in.
        auto again = container().read(audiobookDetailProvider(bookId));
        // Alice's object is still held by detail, so a different pointer proves a new one for the
        // same book id.
        QVERIFY(again != detail);
        awaitTask(again->future());
        QVERIFY(_world->server->requestCount("/api/v1/books/" + bookId) >= 2);
    }
};

MORAVINE_TEST_MAIN(AudiobookModeTest)
#include "tst_audiobook_mode.moc"
