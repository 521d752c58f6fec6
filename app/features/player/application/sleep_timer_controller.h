#pragma once
// The sleep timer: stops playback at a chosen time, either at once or, in the
// after-track mode, once the track playing at that time has finished. It
// knows no player: its actions come in as callbacks, so the music player
// (sleepTimerControllerProvider) and the audiobook player can each bind one.
//
// Every start, cancel, immediate stop and finished wait raises a generation;
// timer callbacks armed before it find a stale generation and do nothing.

#include "features/player/domain/playback_state.h"
#include "features/player/domain/sleep_timer_state.h"

#include "core/providers/provider.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace moravine {

class SleepTimerTask {
public:
    virtual ~SleepTimerTask() = default;
    virtual void cancel() = 0;
};

class SleepTimerScheduler {
public:
    virtual ~SleepTimerScheduler() = default;
    // One call of `action` after `delay`.
    virtual std::unique_ptr<SleepTimerTask> schedule(std::chrono::milliseconds delay, std::function<void()> action) = 0;
    // `action` every `interval` until cancelled.
    virtual std::unique_ptr<SleepTimerTask> schedulePeriodic(std::chrono::milliseconds interval,
                                                            std::function<void()> action) = 0;
};

// The event loop's timers.
class SystemSleepTimerScheduler : public SleepTimerScheduler {
public:
    std::unique_ptr<SleepTimerTask> schedule(std::chrono::milliseconds delay, std::function<void()> action) override;
    std::unique_ptr<SleepTimerTask> schedulePeriodic(std::chrono::milliseconds interval,
                                                    std::function<void()> action) override;
};

class SleepTimerController : public QObject {
    Q_OBJECT
public:
    using Action = std::function<QCoro::Task<void>()>;
    using Clock = std::function<QDateTime()>;

    static constexpr std::chrono::seconds countdownInterval{1};

    SleepTimerController(std::function<std::optional<QString>()> currentTrackId, Action pauseAfterCurrentTrack,
                         Action pausePlayback, std::function<void()> onCancel = {}, Clock clock = {},
                         std::shared_ptr<SleepTimerScheduler> scheduler = {});
    ~SleepTimerController() override;

    const SleepTimerState &state() const { return _state; }

    // PlayerArgumentError ("duration", "Must be greater than zero.") for zero
    // or less; otherwise startUntil(now + duration).
    void startFor(std::chrono::milliseconds duration, SleepTimerStopMode stopMode);
    // PlayerStateError ("SleepTimerController has been disposed.") after
    // dispose; PlayerArgumentError ("endAt", "Must be in the future.") when
    // endAt is not after now.
    void startUntil(const QDateTime &endAt, SleepTimerStopMode stopMode);
    void cancel();
    // A track has finished (none: not known). Ends the wait of the
    // after-track mode when it is the pending track (or none is pending).
    QCoro::Task<void> notifyCurrentTrackCompleted(std::optional<QString> trackId);
    void dispose();
    bool isDisposed() const { return _disposed; }

Q_SIGNALS:
    void stateChanged();

private:
    std::chrono::milliseconds remainingUntil(const QDateTime &endAt) const;
    void publish(const SleepTimerState &state);
    void cancelTasks();
    void armDeadline(std::chrono::milliseconds delay, int generation);
    void countdownStep(int generation);
    void deadlineStep(int generation);

    std::function<std::optional<QString>()> _currentTrackId;
    Action _pauseAfterCurrentTrack;
    Action _pausePlayback;
    std::function<void()> _onCancel;
    Clock _clock;
    std::shared_ptr<SleepTimerScheduler> _scheduler;
    std::unique_ptr<SleepTimerTask> _deadlineTask;
    std::unique_ptr<SleepTimerTask> _countdownTask;
    int _generation = 0;
    bool _disposed = false;
    SleepTimerState _state;
};

// Ties a sleep timer to the music player: tells it when the pending track
// has finished, and carries out the after-track pause.
//
// A track counts as finished when the player reports `completed` (the end of
// the queue), and also when the pending track stops being the current track
// while the timer waits for it (the queue went on to the next track). The
// after-track pause then pauses the next track before it is heard: a player
// still loading it is asked to pause (it opens paused), and one that reports
// `playing` first is paused at once.
class SleepTimerMusicBinding : public QObject {
    Q_OBJECT
public:
    using StateReader = std::function<PlaybackState()>;
    using PauseAction = std::function<QCoro::Task<void>()>;

    // `readState` answers the player's current state, `pause` pauses it.
    SleepTimerMusicBinding(StateReader readState, PauseAction pause, QObject *parent = nullptr);

    // The timer whose wait this binding ends; remembers the player's state
    // as the previous one.
    void attach(std::shared_ptr<SleepTimerController> timer);
    // Call on every change of the player's state.
    void onPlayerStateChanged();

    std::optional<QString> currentTrackId() const;
    QCoro::Task<void> pauseAfterCurrentTrack();
    QCoro::Task<void> pausePlayback();

    // The same through a weak reference (for the timer's callbacks).
    static QCoro::Task<void> pauseAfterCurrentTrackOf(std::weak_ptr<SleepTimerMusicBinding> binding);
    static QCoro::Task<void> pausePlaybackOf(std::weak_ptr<SleepTimerMusicBinding> binding);

    // A timer that reads the current track from `binding` and pauses through
    // it, attached to it. The timer keeps the binding alive (the binding
    // holds the timer only weakly); its pause callbacks hold it weakly.
    static std::shared_ptr<SleepTimerController> createTimer(const std::shared_ptr<SleepTimerMusicBinding> &binding,
                                                             SleepTimerController::Clock clock = {},
                                                             std::shared_ptr<SleepTimerScheduler> scheduler = {});

    // Whether an after-track pause waits for the next track to start.
    bool hasPendingPause() const { return _markSet; }

private:
    static QCoro::Task<void> pauseAfterCurrentTrackSteps(QPointer<SleepTimerMusicBinding> self);

    StateReader _readState;
    PauseAction _pause;
    std::weak_ptr<SleepTimerController> _timer;
    // Id of the track whose successor is to be paused (a pending after-track
    // pause); the flag tells it apart from a pending pause without a track.
    std::optional<QString> _mark;
    bool _markSet = false;
    // What the last state change showed.
    bool _hadState = false;
    PlaybackStatus _previousStatus = PlaybackStatus::idle;
    std::optional<QString> _previousTrackId;
};

// The music player's sleep timer (never disposed automatically).
extern const Provider<SleepTimerController> sleepTimerControllerProvider;
// The audiobook mode's own timer, bound to the audiobook player. The
// audiobook feature defines it (features/audiobooks/application/
// audiobook_sleep_timer.cpp); the timer sheet picks one of the two by name.
extern const Provider<SleepTimerController> audiobookSleepTimerControllerProvider;

}  // namespace moravine
