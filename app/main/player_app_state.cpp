/*
 * Runs the application's background duties for a QML item: timers, application state changes, the
 * first drawn frame and sign-in changes start its tasks. Tasks passed to _spawn() or _runQuietly()
 * are not awaited by their starter, and an exception that escapes them ends in the diagnostic log.
 * Coroutines that need the item hold a QPointer and test it again before using it after a wait,
 * since the item may be destroyed meanwhile. _onAuthChanged() is the centre for sessions: it
 * compares the new sign-in state with the remembered one, switches the session's observers and
 * starts the session's tasks.
 */
#include "main/player_app_state.h"

#include "core/async/timeout.h"
#include "core/config/server_config_controller.h"
#include "core/diagnostics/diag_log.h"
#include "features/audiobooks/application/audiobook_mode.h"
#include "features/audiobooks/application/audiobook_player_controller.h"
#include "features/audiobooks/application/audiobook_services.h"
#include "features/auth/application/auth_controller.h"
#include "features/discover/application/discovery_providers.h"
#include "features/lyrics/application/lyrics_services.h"
#include "features/management/application/library_event_services.h"
#include "features/player/application/player_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "features/reports/application/listening_report_providers.h"
#include "features/sponsor/application/sponsor_prompt.h"
#include "features/updates/application/update_check.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>

namespace moravine {

namespace {
const QString kPlayerAppStateModule = QStringLiteral("app");

// Takes the controller by value, so the coroutine's own shared pointer keeps it alive until the
// call is done; _preferLanEndpoint() does not wait for that.
QCoro::Task<void> preferLan(std::shared_ptr<ServerConfigController> controller) {
    auto autoPreferLanEndpoint = controller->autoPreferLanEndpoint();
    co_await std::move(autoPreferLanEndpoint);
}

}  // namespace

// _wasActive is set from _lastApplicationState, and C++ initialises members in the order of their
// declaration, so _lastApplicationState has to be declared first.
PlayerAppState::PlayerAppState(QQuickItem *parent)
    : QQuickItem(parent), _container(&ProviderContainer::instance()),
      _lastApplicationState(QGuiApplication::applicationState()),
      _wasActive(_lastApplicationState == Qt::ApplicationActive) {
    // Register as a lifecycle observer.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &PlayerAppState::handleApplicationStateChanged);

    // The periodic LAN preference.
    _lanPreferenceTimer.setInterval(lanPreferenceInterval);
    connect(&_lanPreferenceTimer, &QTimer::timeout, this, &PlayerAppState::_preferLanEndpoint);
    // The first tick comes a whole interval after construction, not at once. A resume asks in
    // between without restarting the timer.
    _lanPreferenceTimer.start();

    // Whichever comes first, this timer or the first frame, does the start: _startTaskbarLyrics()
    // stops the timer and returns early when its subscription is already active.
    _taskbarLyricsStart.setSingleShot(true);
    _taskbarLyricsStart.setInterval(taskbarLyricsLatestStart);
    connect(&_taskbarLyricsStart, &QTimer::timeout, this, &PlayerAppState::_startTaskbarLyrics);
    _taskbarLyricsStart.start();

    // The controller passed in is ignored. _onAuthChanged() reads the provider itself and works
    // out from remembered values whether anything changed.
    std::function<void(const std::shared_ptr<AuthController> &)> onAuth =
        [this](const std::shared_ptr<AuthController> &) { _onAuthChanged(); };
    _authSubscription = _container->listen(authControllerProvider, onAuth, true);
}

// The connections' handlers use members of this class, which are destroyed before the QObject base
// would drop the connections by itself, so these are cut here first.
PlayerAppState::~PlayerAppState() {
    _lanPreferenceTimer.stop();
    disconnect(_firstFrameConnection);
    disconnect(_libraryEventsConnection);
}

// _waitForStableRoute() polls the stored value, and an empty string there counts as no route.
void PlayerAppState::setRouteLocation(const QString &location) {
    if (location == _routeLocation) return;
    _routeLocation = location;
    emit routeLocationChanged();
}

// The update and sponsor dialogs look at the host only when they are about to show. With a null
// host, or one outside a window, they are dropped.
void PlayerAppState::setDialogHost(QQuickItem *host) {
    if (host == _dialogHost) return;
    _dialogHost = host;
    emit dialogHostChanged();
}

void PlayerAppState::_spawn(QCoro::Task<void> task, const char *label) {
    _runQuietly(std::move(task), QString::fromLatin1(label));
}

// A task's failure ends only that task; it is noted in the diagnostic log.
QCoro::Task<void> PlayerAppState::_runQuietly(QCoro::Task<void> task, QString label) {
    // Task and label were taken by value, so they live in the coroutine's frame after the caller
    // has returned. Without the catch, an exception would stay in a task that nobody awaits.
    try {
        co_await std::move(task);
    } catch (...) {
        DiagLog::warn(kPlayerAppStateModule, QStringLiteral("background_task_failed"), {{QStringLiteral("task"), label}},
                      std::current_exception());
    }
}

// ---- first frame -----------------------------------------------------------

void PlayerAppState::itemChange(ItemChange change, const ItemChangeData &value) {
    QQuickItem::itemChange(change, value);
    // The window is null when the item leaves a scene; then there is nothing new to watch.
    if (change == ItemSceneChange && value.window) _watchFirstFrame(value.window);
}

void PlayerAppState::_watchFirstFrame(QQuickWindow *window) {
    if (_firstFrameSeen) return;
    // The item may move to another window before anything is drawn. The old connection goes first,
    // so at most one window is connected.
    disconnect(_firstFrameConnection);
    // With the threaded render loop frameSwapped comes from the render thread, and the queued
    // connection brings the handler to this object's thread. More frames may be queued by then, so
    // the handler tests the flag as well as disconnecting.
    _firstFrameConnection = connect(
        window, &QQuickWindow::frameSwapped, this,
        [this] {
            disconnect(_firstFrameConnection);
            if (_firstFrameSeen) return;
            _firstFrameSeen = true;
            _startTaskbarLyrics();
            _spawn(_maybeCheckForUpdates(this), "update_check");
        },
        Qt::QueuedConnection);
}

// The menu-bar lyric controller comes up with the app, once the window has
// shown its first frame (or a moment after the app's state, when no window
// draws), and keeps itself alive. Asking the desktop whether a tray can show
// it waits for the session bus's answers (a tray host, a status notifier
// watcher), which is not for the way to the first frame; nothing of it is on
// screen before a track plays.
void PlayerAppState::_startTaskbarLyrics() {
    _taskbarLyricsStart.stop();
    if (!_container || _taskbarLyricsSubscription.active()) return;
    std::function<void(const std::shared_ptr<TaskbarLyricsController> &)> ignoreTaskbar =
        [](const std::shared_ptr<TaskbarLyricsController> &) {};
    _taskbarLyricsSubscription = _container->listen(taskbarLyricsControllerProvider, ignoreTaskbar, true);
}

// ---- LAN preference and foreground -----------------------------------------

void PlayerAppState::_preferLanEndpoint() {
    if (!_container) return;
    // Its failure is ignored.
    _runQuietly(preferLan(_container->read(serverConfigControllerProvider)), QStringLiteral("prefer_lan_endpoint"));
}

// A resume is a return to the active state after an earlier active one. Inactive at construction,
// then active, is the first activation and no resume; active, inactive, active is one. The test
// has to come before both fields are overwritten.
void PlayerAppState::handleApplicationStateChanged(Qt::ApplicationState state) {
    const bool resumed =
        state == Qt::ApplicationActive && _wasActive && _lastApplicationState != Qt::ApplicationActive;
    _lastApplicationState = state;
    if (state == Qt::ApplicationActive) _wasActive = true;
    if (resumed) _onResumed();
}

// The steps run in this order, but their tasks are only started, so an earlier one may still be
// waiting when the next begins. The update check still keeps to its own interval.
void PlayerAppState::_onResumed() {
    if (!_container) return;
    // 1. Repaint at once.
    if (window()) window()->requestUpdate();
    // 2. The LAN preference, right after this turn of the event loop.
    QTimer::singleShot(0, this, &PlayerAppState::_preferLanEndpoint);
    // 3. Media token (and fnOS token) refresh.
    auto auth = _container->read(authControllerProvider);
    _spawn(auth->handleAppResumed(), "auth_resumed");
    // 4. Audiobook availability.
    refreshAudiobookAvailability(*_container);
    // 5. The update check.
    _spawn(_maybeCheckForUpdates(this), "update_check");
    // 6. The playback position, when music is not playing.
    const PlayerMode mode = *_container->read(effectivePlayerModeProvider);
    auto player = _container->read(playerControllerProvider);
    if (mode != PlayerMode::audiobook && player->state().status != PlaybackStatus::playing)
        _spawn(player->restorePlaybackProgress(), "restore_playback_progress");
}

// ---- update check ----------------------------------------------------------

QCoro::Task<void> PlayerAppState::maybeCheckForUpdates() { return _maybeCheckForUpdates(this); }
QCoro::Task<void> PlayerAppState::waitForStableRoute() { return _waitForStableRoute(this); }

// The stored player preferences once loaded; none when they cannot be read
// or the state has no container.
QCoro::Task<std::optional<PlayerPreferences>> PlayerAppState::_loadedPreferences(QPointer<PlayerAppState> self) {
    // A missing item and an unreadable record give the same empty result, so callers need one test
    // for both. They must still test their own pointer, since the item can go while the record
    // loads.
    if (!self || !self->_container) co_return std::nullopt;
    auto preferences = self->_container->read(playerPreferencesProvider);
    try {
        auto loaded = preferences->loadedRecord();
        PlayerPreferences record = co_await std::move(loaded);
        co_return record;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<void> PlayerAppState::_maybeCheckForUpdates(QPointer<PlayerAppState> self) {
    auto loading = _loadedPreferences(self);
    const std::optional<PlayerPreferences> record = co_await std::move(loading);
    // Tested before the time is noted below, so a call made while the automatic check is switched
    // off does not use up the interval.
    if (!self || !record || !record->autoCheckUpdates) co_return;

    const QDateTime now = self->_now();
    // No noted time lets the first check through. The comparison is strict, so a check exactly one
    // interval after the last goes ahead.
    if (self->_lastUpdateCheckAt && self->_lastUpdateCheckAt->msecsTo(now) < updateCheckIntervalMs) co_return;
    // Noted before the request is sent, so a second call that arrives during the wait returns
    // above. A failed check uses up the interval too.
    self->_lastUpdateCheckAt = now;

    UpdateCheckResult result;
    bool newer = false;
    // The version comparison is inside the try as well. A failure ends here and does not reach
    // _runQuietly(), so it leaves no line in the log.
    try {
        auto check = checkForUpdates(currentUpdatePlatform());
        result = co_await std::move(check);
        newer = result.isNewer();
    } catch (...) {
        co_return;
    }
    if (!self) co_return;
    if (!result.package || !newer) co_return;
    // An absent skipped version (empty) differs from every version.
    if (!record->skippedUpdateVersion.isEmpty() && record->skippedUpdateVersion == result.package->version) co_return;

    // Lets navigation settle, so that the dialog does not open over a page about to be replaced.
    // The wait also ends at its time limit, and the dialog then follows all the same.
    auto wait = _waitForStableRoute(self);
    co_await std::move(wait);
    if (!self) co_return;
    // Read only now, since the host may have been set, replaced or cleared during the waits above.
    QQuickItem *host = self->_dialogHost;
    if (!host || !host->window()) co_return;
    auto dialog = showUpdateDialog(host, result);
    co_await std::move(dialog);
}

// Returns once three polls in a row saw the same route: the first sets lastSeen, the second makes
// repeats 1, the third makes it 2. Polls that see login, home, home, home therefore return at the
// fourth. Reaching the limit returns as well, and the caller is not told which it was.
QCoro::Task<void> PlayerAppState::_waitForStableRoute(QPointer<PlayerAppState> self) {
    QElapsedTimer elapsed;
    elapsed.start();
    std::optional<QString> lastSeen;
    int repeats = 0;
    // The limit is tested before each pause, so the wait can overrun it by about one poll.
    while (elapsed.elapsed() < stableRouteLimit.count()) {
        auto pause = delay(stableRoutePoll);
        co_await std::move(pause);
        if (!self || !self->_container) co_return;
        if (self->_container->read(authControllerProvider)->isLoading()) {
            // Only the count starts again; lastSeen stays. After loading, an unchanged route
            // therefore needs two more polls, not three.
            repeats = 0;
            continue;
        }
        const std::optional<QString> location =
            self->_routeLocation.isEmpty() ? std::nullopt : std::optional<QString>(self->_routeLocation);
        // An empty route is never stable: it clears lastSeen, and the next route found starts from
        // the beginning.
        if (!location || location != lastSeen) {
            lastSeen = location;
            repeats = 0;
            continue;
        }
        if (++repeats >= 2) co_return;
    }
}

// ---- sign-in listeners -----------------------------------------------------

void PlayerAppState::_onAuthChanged() {
    if (!_container) return;
    auto auth = _container->read(authControllerProvider);
    // A state that is reloading keeps its previous value.
    const std::optional<bool> hasSession =
        auth->state() ? std::optional<bool>(auth->hasSession()) : std::optional<bool>();
    const std::optional<bool> offline =
        auth->state() ? std::optional<bool>(auth->isOfflineAuthenticated()) : std::optional<bool>();

    const std::optional<bool> previousOffline = _offlineSession;
    _offlineSession = offline;
    // True only when the previous notification was offline and this one is not. A missing state
    // counts as not offline, so losing the state altogether also gets here.
    if (previousOffline.value_or(false) && !offline.value_or(false)) {
        // Invalidated before the signal, so a listener that reloads at once does not find the old
        // lyrics still cached.
        invalidateLyricsProviderFamily(*_container);
        emit lyricsReloadRequested();
    }

    // An unknown session counts as none. The sequence unknown, false, true, true thus starts one
    // session, at the third step.
    const bool had = _hasSession.value_or(false);
    const bool has = hasSession.value_or(false);
    // Stored before the signal below, and also when nothing changed for listeners, so that unknown
    // and signed out remain distinct.
    _hasSession = hasSession;
    if (has == had) return;
    // Observers are switched before the signal, so whoever reacts to a sign-in finds them running
    // and whoever reacts to a sign-out finds them gone.
    _setSessionScopedObservers(has);
    emit hasSessionChanged();
    if (has) _onSessionStart();
}

void PlayerAppState::_setSessionScopedObservers(bool active) {
    // The online lyric subscription is left out here on purpose of its longer life: it stays over
    // a sign-out and is replaced at the next sign-in.
    if (!active) {
        disconnect(_libraryEventsConnection);
        _libraryEventsSubscription.reset();
        _libraryRefreshSubscription.reset();
        _initialScanSubscription.reset();
        return;
    }
    // The online lyric search comes up at the first sign-in and keeps itself
    // alive; the refreshers and the event stream live while observed.
    std::function<void(const std::shared_ptr<OnlineLyricsController> &)> ignoreLyrics =
        [](const std::shared_ptr<OnlineLyricsController> &) {};
    _onlineLyricsSubscription = _container->listen(onlineLyricsControllerProvider, ignoreLyrics, true);
    std::function<void(const std::shared_ptr<LibraryRefresher> &)> ignoreRefresher =
        [](const std::shared_ptr<LibraryRefresher> &) {};
    _initialScanSubscription = _container->listen(initialLibraryScanRefreshProvider, ignoreRefresher, true);
    _libraryRefreshSubscription = _container->listen(libraryEventRefreshProvider, ignoreRefresher, true);
    std::function<void(const std::shared_ptr<LibraryEventStream> &)> onStream =
        [this](const std::shared_ptr<LibraryEventStream> &stream) {
            // A rebuilt provider hands over another stream. The old connection is cut first, so
            // events are taken from one stream at a time; a null stream leaves nothing connected.
            disconnect(_libraryEventsConnection);
            if (!stream) return;
            _libraryEventsConnection = connect(
                stream.get(), &LibraryEventStream::eventReceived, this, [this](const LibraryEvent &event) {
                    if (event.name != u"book_progress_updated" || !_container) return;
                    auto audiobooks = _container->read(audiobookPlayerProvider);
                    // Started, not awaited: the invalidation below does not wait for the refreshed
                    // progress.
                    _spawn(audiobooks->refreshRemoteProgress(), "audiobook_remote_progress");
                    _container->invalidate(audiobookContinueProvider);
                });
        };
    _libraryEventsSubscription = _container->listen(libraryEventsProvider, onStream, true);
}

// Runs at each change from no session to a session. Neither task is awaited, so the preference
// sync overlaps the sponsor prompt's delay, and sessionStarted may go out before both are done.
void PlayerAppState::_onSessionStart() {
    ++_sessionStartCount;
    _spawn(_maybeShowSponsorPrompt(this), "sponsor_prompt");
    _container->invalidate(discoveryProvider);
    // The report provider is keyed by year, and only the current year's entry is invalidated.
    _container->invalidate(listeningReportProvider(QDate::currentDate().year()));
    _spawn(_bootstrapPreferenceSync(this), "preference_sync");
    emit sessionStarted();
}

// ---- session-start tasks ---------------------------------------------------

QCoro::Task<void> PlayerAppState::_maybeShowSponsorPrompt(QPointer<PlayerAppState> self) {
    auto pause = delay(sponsorPromptDelay);
    co_await std::move(pause);
    // The delay leaves time for the item or the container to go, so both are tested before the
    // first read.
    if (!self || !self->_container) co_return;
    try {
        auto store = self->_container->read(sponsorStateStoreProvider);
        auto load = store->load();
        const SponsorState state = co_await std::move(load);
        if (!self) co_return;
        auto api = self->_container->read(sponsorBaselineApiProvider);
        auto fetch = api->fetch();
        const std::optional<SponsorBaseline> baseline = co_await std::move(fetch);
        if (!self) co_return;
        // A missing baseline and one without an effective start both pass on an empty start; the
        // decision is left to shouldShowSponsorPrompt().
        const std::optional<QDateTime> start = baseline ? baseline->effectiveStart() : std::nullopt;
        if (!shouldShowSponsorPrompt(state, start)) co_return;
        QQuickItem *host = self->_dialogHost;
        if (!host || !host->window()) co_return;
        auto dialog = showSponsorDialog(host);
        co_await std::move(dialog);
    } catch (...) {
        // Any failure ends the prompt quietly.
    }
}

// The order matters: the sync is set up, the server's preferences are fetched, and only then does
// the auto-resume load the record. An exception from the sync skips the auto-resume and is logged
// by _runQuietly().
QCoro::Task<void> PlayerAppState::_bootstrapPreferenceSync(QPointer<PlayerAppState> self) {
    if (!self || !self->_container) co_return;
    auto preferences = self->_container->read(playerPreferencesProvider);
    preferences->initializeSync();
    auto sync = preferences->syncFromServer();
    co_await std::move(sync);
    if (!self) co_return;
    auto resume = _maybeAutoResumePlayback(self);
    co_await std::move(resume);
}

QCoro::Task<void> PlayerAppState::_maybeAutoResumePlayback(QPointer<PlayerAppState> self) {
    auto loading = _loadedPreferences(self);
    const std::optional<PlayerPreferences> record = co_await std::move(loading);
    if (!self || !record || !record->autoPlayOnLaunch) co_return;
    if (*self->_container->read(effectivePlayerModeProvider) == PlayerMode::audiobook) co_return;
    // This shared pointer keeps the player alive through both waits below, whatever happens to the
    // item.
    auto player = self->_container->read(playerControllerProvider);
    if (player->state().status == PlaybackStatus::playing) co_return;
    auto restore = player->restorePlaybackProgress();
    co_await std::move(restore);
    if (!self) co_return;
    // Tested afresh after the wait: there may be no track to play, or playback may have been
    // started in the meantime.
    if (player->state().currentTrack && player->state().status != PlaybackStatus::playing) {
        auto play = player->play();
        co_await std::move(play);
    }
}

}  // namespace moravine
