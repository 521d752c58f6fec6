#pragma once
// SystemMediaController: keeps the operating system's media controls in step
// with the active player and turns their buttons into player operations.
//
// It publishes SystemMediaState snapshots through a SystemMediaPlatform:
// - a change other than the position is published at once; a position-only
//   change at most once per 750 ms (publicationInterval), the last one of a
//   burst when the interval ends;
// - lyric lines at most once per 300 ms (lyricInterval); the last line of a
//   burst is published when the interval has passed, never lost; an empty
//   line goes out at once;
// - platform calls run one after another on the platform chain, player
//   actions coming from the operating system one after another on the action
//   chain; a failing job is logged (module "system_media", action
//   "fallback_after_error") and the chain goes on.
// Every operation does nothing once the controller is disposed, and jobs
// already queued are skipped when their turn comes.
//
// systemMediaControllerProvider builds it for the effective player mode
// (music or audiobook) and the platform, and feeds it; it is created the
// first time SystemMediaHost is shown and rebuilt when the mode or the
// platform changes.

#include "core/async/serial_queue.h"
#include "core/providers/provider.h"
#include "features/system_media/application/system_media_platform.h"
#include "features/system_media/domain/system_media_state.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

// The player operations behind the operating system's actions.
struct SystemMediaCallbacks {
    using Action = std::function<QCoro::Task<void>()>;
    Action cycleMode;
    Action previous;
    Action play;
    Action pause;
    Action next;
    Action toggleFavorite;
    Action toggleDesktopLyrics;
    std::function<QCoro::Task<void>(std::chrono::milliseconds)> seek;
    // Loop/shuffle chosen on the operating system's side (music only).
    std::function<QCoro::Task<void>(PlaybackMode)> setPlaybackMode;
};

class SystemMediaController : public QObject, public std::enable_shared_from_this<SystemMediaController> {
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    static constexpr std::chrono::milliseconds publicationInterval{750};
    static constexpr std::chrono::milliseconds lyricInterval{300};

    // `now` is the clock the two intervals are measured with (tests give
    // their own).
    SystemMediaController(std::shared_ptr<SystemMediaPlatform> platform, SystemMediaCallbacks callbacks,
                          Now now = {});
    ~SystemMediaController() override;

    // Subscribes to the platform's action and seek streams. Called once,
    // right after construction, by whoever owns the controller.
    void start();

    QCoro::Task<void> syncState(std::optional<SystemMediaState> state);
    QCoro::Task<void> syncCurrentLyric(QString text);
    QCoro::Task<void> syncDesktopLyricsEnabled(bool enabled);
    QCoro::Task<void> syncLyricsAboveTitle(bool enabled);
    QCoro::Task<void> syncConcurrentPlaybackEnabled(bool enabled);
    void dispose();

    // What the operating system asked for (the platform's streams end here).
    void handleAction(SystemMediaAction action);
    void handleSeek(std::chrono::milliseconds position);
    void handlePlaybackMode(PlaybackMode mode);

    bool isDisposed() const { return _disposed; }
    const std::optional<SystemMediaState> &publishedState() const { return _published; }
    const std::shared_ptr<SystemMediaPlatform> &platform() const { return _platform; }
    // The time left until a held-back lyric line is published (none when
    // nothing is held back).
    std::optional<std::chrono::milliseconds> pendingLyricDelay() const;
    // Completes once every job queued so far on both chains has run.
    QCoro::Task<void> drain();

private:
    QCoro::Task<void> _queuePublish(QString label);
    QCoro::Task<void> _queuePlatform(QString label, std::function<QCoro::Task<void>()> job);
    void _queueAction(QString label, SystemMediaCallbacks::Action callback, bool runAfterAction);
    void _publishLyricNow();
    void _cancelLyricTimer();
    void _onLyricTimer();

    std::shared_ptr<SystemMediaPlatform> _platform;
    SystemMediaCallbacks _callbacks;
    Now _now;
    QList<QMetaObject::Connection> _subscriptions;
    std::optional<SystemMediaState> _published;
    std::optional<Clock::time_point> _lastPublication;
    std::optional<Clock::time_point> _lastLyricPublication;
    QTimer _lyricTimer;
    // A position-only change held back by the interval.
    QTimer _positionTimer;
    qint64 _pendingPosition = 0;
    std::optional<Clock::time_point> _lyricDue;
    // Shared with queued jobs so that they can see a disposal.
    std::shared_ptr<bool> _disposedFlag = std::make_shared<bool>(false);
    SerialQueue _platformChain{QStringLiteral("system_media.platform")};
    SerialQueue _actionChain{QStringLiteral("system_media.actions")};
    bool _lastDesktopLyricsEnabled = false;
    QString _lastLyric;
    bool _disposed = false;
};

// Logs a swallowed failure of a platform job or player action.
void logSystemMediaFailure(const QString &label, std::exception_ptr error);

// The controller of the effective player mode; never disposed automatically,
// rebuilt (the old one disposed) when the mode or the platform changes.
extern const Provider<SystemMediaController> systemMediaControllerProvider;

// The music player's current lyric line, cut for a notification (empty when
// there is none).
extern const Provider<QString> systemMediaCurrentLyricProvider;
// Seven lyric lines around the current one, joined by "\n".
extern const Provider<QString> systemMediaLyricContextProvider;

}  // namespace moravine
