#pragma once
// PlayerAppState: the root view's state object. It lives as long as the root
// view and runs the application-wide background tasks that belong to no
// single screen:
//
// - every 60 s, and on every return to the foreground, it lets the server
//   configuration prefer a LAN endpoint;
// - on every return to the foreground it also repaints at once, lets the
//   sign-in controller refresh its tokens, re-checks audiobook availability,
//   runs the automatic update check and, when music is not playing (and the
//   mode is music), restores the playback position;
// - after the first frame it runs the automatic update check (at most once
//   every 6 hours, only with autoCheckUpdates on); the update dialog waits
//   until the route has been stable for three polls 120 ms apart (3 s at most);
// - when a session begins (sign-in, QR sign-in, the stored session at
//   start-up; not an account switch) it considers the support prompt 3 s
//   later, refreshes discovery and this year's listening report, and starts
//   preference synchronisation followed by the automatic resume of playback;
// - when an offline session is confirmed online it makes lyrics load again;
// - while a session exists it keeps the online lyric search, the library
//   refreshers and the library event stream alive, and answers
//   "book_progress_updated" events.
//
// No task reports a failure to the user; each ends quietly when it fails or
// when the state object has gone.
//
//   PlayerAppState {
//       id: appState
//       routeLocation: <the router's location, path and query>
//       dialogHost: <the item app-level dialogs are shown over>
//   }

#include "core/providers/provider_container.h"
#include "features/preferences/domain/player_preferences.h"

#include <QDateTime>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace moravine {

class PlayerAppState : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // The sign-in state holds a session (false while it has no value).
    Q_PROPERTY(bool hasSession READ hasSession NOTIFY hasSessionChanged)
    // The router's current location (path and query); empty for none.
    Q_PROPERTY(QString routeLocation READ routeLocation WRITE setRouteLocation NOTIFY routeLocationChanged)
    // The item app-level dialogs are shown over; none skips them.
    Q_PROPERTY(QQuickItem *dialogHost READ dialogHost WRITE setDialogHost NOTIFY dialogHostChanged)

public:
    static constexpr std::chrono::milliseconds lanPreferenceInterval{60'000};
    // The menu-bar lyric's controller comes up at the window's first frame,
    // or this long after the app's state at the latest (no window drawn).
    static constexpr std::chrono::milliseconds taskbarLyricsLatestStart{1'000};
    static constexpr std::chrono::milliseconds sponsorPromptDelay{3'000};
    static constexpr std::chrono::milliseconds stableRoutePoll{120};
    static constexpr std::chrono::milliseconds stableRouteLimit{3'000};
    static constexpr qint64 updateCheckIntervalMs = 6LL * 60 * 60 * 1000;

    explicit PlayerAppState(QQuickItem *parent = nullptr);
    ~PlayerAppState() override;

    bool hasSession() const { return _hasSession.value_or(false); }
    bool offlineSession() const { return _offlineSession.value_or(false); }
    QString routeLocation() const { return _routeLocation; }
    void setRouteLocation(const QString &location);
    QQuickItem *dialogHost() const { return _dialogHost; }
    void setDialogHost(QQuickItem *host);

    // The application lifecycle changed (wired to the application's state;
    // tests call it). Only a return to active after the app had been active
    // and then left it (resumed) starts anything; becoming active for the
    // first time at start-up is no return.
    void handleApplicationStateChanged(Qt::ApplicationState state);

    // The local time source (tests set one).
    void setClock(std::function<QDateTime()> clock) { _clock = std::move(clock); }
    std::optional<QDateTime> lastUpdateCheckAt() const { return _lastUpdateCheckAt; }
    // How many times the session-start tasks have run.
    int sessionStartCount() const { return _sessionStartCount; }
    bool lanPreferenceTimerActive() const { return _lanPreferenceTimer.isActive(); }

    // The tasks, for tests; each is also started by its trigger.
    QCoro::Task<void> maybeCheckForUpdates();
    // Ends once the same location was read in three polls in a row, the
    // object is gone, or after 3 s.
    QCoro::Task<void> waitForStableRoute();

Q_SIGNALS:
    void hasSessionChanged();
    void routeLocationChanged();
    void dialogHostChanged();
    // Session-start tasks began (tests, diagnostics).
    void sessionStarted();
    // An offline session ended or was confirmed: every track's lyrics are
    // loaded again.
    void lyricsReloadRequested();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void _preferLanEndpoint();
    void _onResumed();
    void _onAuthChanged();
    void _onSessionStart();
    void _setSessionScopedObservers(bool active);
    void _watchFirstFrame(QQuickWindow *window);
    void _startTaskbarLyrics();
    void _spawn(QCoro::Task<void> task, const char *label);

    static QCoro::Task<std::optional<PlayerPreferences>> _loadedPreferences(QPointer<PlayerAppState> self);
    static QCoro::Task<void> _maybeCheckForUpdates(QPointer<PlayerAppState> self);
    static QCoro::Task<void> _waitForStableRoute(QPointer<PlayerAppState> self);
    static QCoro::Task<void> _maybeShowSponsorPrompt(QPointer<PlayerAppState> self);
    static QCoro::Task<void> _bootstrapPreferenceSync(QPointer<PlayerAppState> self);
    static QCoro::Task<void> _maybeAutoResumePlayback(QPointer<PlayerAppState> self);
    static QCoro::Task<void> _runQuietly(QCoro::Task<void> task, QString label);

    QDateTime _now() const { return _clock ? _clock() : QDateTime::currentDateTime(); }

    QPointer<ProviderContainer> _container;
    std::optional<bool> _hasSession;
    std::optional<bool> _offlineSession;
    QString _routeLocation;
    QPointer<QQuickItem> _dialogHost;
    QTimer _lanPreferenceTimer;
    QTimer _taskbarLyricsStart;
    std::optional<QDateTime> _lastUpdateCheckAt;
    std::function<QDateTime()> _clock;
    int _sessionStartCount = 0;
    bool _firstFrameSeen = false;
    QMetaObject::Connection _firstFrameConnection;
    Qt::ApplicationState _lastApplicationState;
    bool _wasActive = false;

    ProviderSubscription _authSubscription;
    ProviderSubscription _taskbarLyricsSubscription;
    ProviderSubscription _onlineLyricsSubscription;
    ProviderSubscription _initialScanSubscription;
    ProviderSubscription _libraryRefreshSubscription;
    ProviderSubscription _libraryEventsSubscription;
    QMetaObject::Connection _libraryEventsConnection;
};

}  // namespace moravine
