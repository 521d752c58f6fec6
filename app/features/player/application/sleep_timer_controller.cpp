/*
 * Pauses playback at a set time, or once the track playing at that time has ended. Starting a
 * timer arms a one-shot deadline and a periodic countdown; both measure the clock against the same
 * end time, so either can finish it, and a generation number turns callbacks of a replaced timer
 * into no-ops. In the after-track mode the deadline only records the pending track. The music
 * binding then watches the player's state, reports that track's end to the controller, and carries
 * out the pause the controller asks for, including when the next track is already opening.
 */
#include "features/player/application/sleep_timer_controller.h"

#include "features/player/application/player_controller.h"
#include "features/player/domain/player_errors.h"

#include "core/diagnostics/diag_log.h"
#include "core/providers/provider_container.h"

#include <QTimer>

#include <qcoro/qcorotimer.h>

namespace moravine {

namespace {

// One QTimer behind the task interface. The timer is a member, so destroying the task also stops
// it; it needs an event loop in the thread that creates it, or it does not fire.
class QtSleepTimerTask : public SleepTimerTask {
public:
    QtSleepTimerTask(std::chrono::milliseconds interval, bool repeat, std::function<void()> action) {
        _timer.setSingleShot(!repeat);
        // A negative interval becomes 0, which fires as soon as the event loop is reached.
        _timer.setInterval(std::max(interval, std::chrono::milliseconds(0)));
        QObject::connect(&_timer, &QTimer::timeout, &_timer, std::move(action));
        _timer.start();
    }
    void cancel() override { _timer.stop(); }

private:
    QTimer _timer;
};

// Runs an action without waiting for it; its failure is of no interest.
QCoro::Task<void> runIgnoringFailure(SleepTimerController::Action action) {
    // The call is inside the try too, since an action may throw before it returns a task. `action`
    // is a by-value parameter, so its captures live in this frame until the wait ends.
    try {
        auto awaited1 = action();
        co_await std::move(awaited1);
    } catch (const std::exception &error) {
        DiagLog::warn(QStringLiteral("player"), QStringLiteral("sleep_timer_action_failed"), {}, error);
    } catch (...) {
        DiagLog::warn(QStringLiteral("player"), QStringLiteral("sleep_timer_action_failed"));
    }
}

QCoro::Task<void> pausePlayer(std::weak_ptr<PlayerController> player) {
    // The strong reference keeps the player alive until its pause has finished; a player already
    // gone needs no pause.
    auto held = player.lock();
    if (!held) co_return;
    auto awaited2 = held->pause();
    co_await std::move(awaited2);
}

}  // namespace

std::unique_ptr<SleepTimerTask> SystemSleepTimerScheduler::schedule(std::chrono::milliseconds delay,
                                                                    std::function<void()> action) {
    return std::make_unique<QtSleepTimerTask>(delay, false, std::move(action));
}

std::unique_ptr<SleepTimerTask> SystemSleepTimerScheduler::schedulePeriodic(std::chrono::milliseconds interval,
                                                                            std::function<void()> action) {
    return std::make_unique<QtSleepTimerTask>(interval, true, std::move(action));
}

// An empty clock or scheduler is replaced by UTC system time and QTimer tasks, so tests can supply
// their own. The other callbacks may be empty: each is checked before it is called.
SleepTimerController::SleepTimerController(std::function<std::optional<QString>()> currentTrackId,
                                           Action pauseAfterCurrentTrack, Action pausePlayback,
                                           std::function<void()> onCancel, Clock clock,
                                           std::shared_ptr<SleepTimerScheduler> scheduler)
    : _currentTrackId(std::move(currentTrackId)),
      _pauseAfterCurrentTrack(std::move(pauseAfterCurrentTrack)),
      _pausePlayback(std::move(pausePlayback)),
      _onCancel(std::move(onCancel)),
      _clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); })),
      _scheduler(scheduler ? std::move(scheduler) : std::make_shared<SystemSleepTimerScheduler>()) {}

// The scheduled callbacks hold a bare `this`, so no task may outlast the controller.
SleepTimerController::~SleepTimerController() { cancelTasks(); }

// An end time already past gives 0 rather than a negative value: two seconds late, msecsTo returns
// -2000 and the result is 0.
std::chrono::milliseconds SleepTimerController::remainingUntil(const QDateTime &endAt) const {
    const qint64 left = _clock().msecsTo(endAt);
    return std::chrono::milliseconds(std::max<qint64>(0, left));
}

void SleepTimerController::publish(const SleepTimerState &state) {
    _state = state;
    Q_EMIT stateChanged();
}

void SleepTimerController::cancelTasks() {
    if (_deadlineTask) _deadlineTask->cancel();
    if (_countdownTask) _countdownTask->cancel();
    _deadlineTask.reset();
    _countdownTask.reset();
}

// The duration becomes a fixed end time at once: 1800000 ms started at 10:00 means 10:30, whatever
// delays the ticks have.
void SleepTimerController::startFor(std::chrono::milliseconds duration, SleepTimerStopMode stopMode) {
    if (duration <= std::chrono::milliseconds(0))
        throw PlayerArgumentError(QStringLiteral("duration"), QStringLiteral("Must be greater than zero."));
    startUntil(_clock().addMSecs(duration.count()), stopMode);
}

// Both checks come before anything is cancelled, so a rejected call leaves a running timer
// untouched. An accepted one replaces it, and the raised generation disarms callbacks of the old
// one.
void SleepTimerController::startUntil(const QDateTime &endAt, SleepTimerStopMode stopMode) {
    if (_disposed) throw PlayerStateError(QStringLiteral("SleepTimerController has been disposed."));
    const auto remaining = remainingUntil(endAt);
    if (remaining <= std::chrono::milliseconds(0))
        throw PlayerArgumentError(QStringLiteral("endAt"), QStringLiteral("Must be in the future."));
    cancelTasks();
    const int generation = ++_generation;
    SleepTimerState next;
    next.endAt = endAt;
    next.remaining = remaining;
    next.stopMode = stopMode;
    publish(next);
    armDeadline(remaining, generation);
    _countdownTask = _scheduler->schedulePeriodic(countdownInterval, [this, generation]() { countdownStep(generation); });
}

void SleepTimerController::armDeadline(std::chrono::milliseconds delay, int generation) {
    _deadlineTask = _scheduler->schedule(delay, [this, generation]() { deadlineStep(generation); });
}

// Refreshes the remaining time and doubles as a second deadline: a tick that finds no time left
// finishes the timer itself. The endAt test matters while waiting for a track's end, as that state
// has no end time but keeps the same generation.
void SleepTimerController::countdownStep(int generation) {
    if (_disposed || generation != _generation || !_state.endAt) return;
    const auto remaining = remainingUntil(*_state.endAt);
    if (remaining > std::chrono::milliseconds(0)) {
        if (remaining != _state.remaining) publish(_state.copyWithRemaining(remaining));
        return;
    }
    deadlineStep(generation);
}

// Decides by the clock, not by the fact that the task fired. If the clock was set back 10 seconds
// during the wait, 10000 ms are still left, and the deadline is armed again for just that long.
void SleepTimerController::deadlineStep(int generation) {
    if (_disposed || generation != _generation || !_state.endAt) return;
    const auto remaining = remainingUntil(*_state.endAt);
    if (remaining > std::chrono::milliseconds(0)) {
        // Early (or the clock went back): wait for the rest.
        if (_deadlineTask) _deadlineTask->cancel();
        armDeadline(remaining, generation);
        // Publishes the corrected remaining time now instead of at the next tick.
        countdownStep(generation);
        return;
    }
    cancelTasks();
    if (_state.stopMode == SleepTimerStopMode::afterCurrentTrack) {
        // The track is asked for at the deadline, not at the start: a timer set during track A
        // that runs out during track B waits for B. With no current track, playback is paused at
        // once, as in the other mode.
        if (const auto trackId = _currentTrackId ? _currentTrackId() : std::nullopt) {
            SleepTimerState waiting;
            waiting.stopMode = SleepTimerStopMode::afterCurrentTrack;
            waiting.waitingForTrackEnd = true;
            waiting.pendingTrackId = trackId;
            publish(waiting);
            return;
        }
    }
    ++_generation;
    publish(SleepTimerState::idle());
    // The returned task is dropped on purpose: a QCoro task starts when called and runs on without
    // its handle.
    if (_pausePlayback) runIgnoringFailure(_pausePlayback);
}

void SleepTimerController::cancel() {
    if (_disposed) return;
    // Called first, while the state still describes the timer being cancelled.
    if (_onCancel) _onCancel();
    cancelTasks();
    ++_generation;
    publish(SleepTimerState::idle());
}

// Ends the wait for a track. A different track's id is ignored when a pending one is recorded. The
// state turns idle before the pause is requested, so a second report of the same end, or one
// caused by the pause itself, returns at the first check.
QCoro::Task<void> SleepTimerController::notifyCurrentTrackCompleted(std::optional<QString> trackId) {
    if (_disposed || !_state.waitingForTrackEnd) co_return;
    if (_state.pendingTrackId && _state.pendingTrackId != trackId) co_return;
    cancelTasks();
    ++_generation;
    publish(SleepTimerState::idle());
    if (!_pauseAfterCurrentTrack) co_return;
    // The last step: nothing of this object is touched after the wait.
    auto awaited3 = runIgnoringFailure(_pauseAfterCurrentTrack);
    co_await std::move(awaited3);
}

// Publishes nothing. Afterwards the timer callbacks, cancel and notifyCurrentTrackCompleted return
// quietly, while starting a timer throws.
void SleepTimerController::dispose() {
    if (_disposed) return;
    _disposed = true;
    cancelTasks();
}

// ---- music binding ---------------------------------------------------------------

SleepTimerMusicBinding::SleepTimerMusicBinding(StateReader readState, PauseAction pause, QObject *parent)
    : QObject(parent), _readState(std::move(readState)), _pause(std::move(pause)) {}

// Records the player's present state as the baseline for onPlayerStateChanged. A track that had
// already completed by now is therefore not taken for a new completion.
void SleepTimerMusicBinding::attach(std::shared_ptr<SleepTimerController> timer) {
    _timer = timer;
    const PlaybackState state = _readState();
    _hadState = true;
    _previousStatus = state.status;
    _previousTrackId = state.currentTrack ? std::optional<QString>(state.currentTrack->id) : std::nullopt;
}

std::optional<QString> SleepTimerMusicBinding::currentTrackId() const {
    const PlaybackState state = _readState();
    if (!state.currentTrack) return std::nullopt;
    return state.currentTrack->id;
}

QCoro::Task<void> SleepTimerMusicBinding::pausePlayback() {
    // Copied into this frame, so the action survives even if the binding is destroyed during the
    // wait.
    auto pause = _pause;
    auto awaited4 = pause();
    co_await std::move(awaited4);
}

QCoro::Task<void> SleepTimerMusicBinding::pauseAfterCurrentTrackOf(std::weak_ptr<SleepTimerMusicBinding> binding) {
    auto held = binding.lock();
    if (!held) co_return;
    auto awaited5 = held->pauseAfterCurrentTrack();
    co_await std::move(awaited5);
}

QCoro::Task<void> SleepTimerMusicBinding::pausePlaybackOf(std::weak_ptr<SleepTimerMusicBinding> binding) {
    auto held = binding.lock();
    if (!held) co_return;
    auto awaited6 = held->pausePlayback();
    co_await std::move(awaited6);
}

// Hands over to a static coroutine with a guarded pointer, because the binding may be destroyed
// while the steps wait; after the wait they test that pointer before using it.
QCoro::Task<void> SleepTimerMusicBinding::pauseAfterCurrentTrack() {
    return pauseAfterCurrentTrackSteps(QPointer<SleepTimerMusicBinding>(this));
}

QCoro::Task<void> SleepTimerMusicBinding::pauseAfterCurrentTrackSteps(QPointer<SleepTimerMusicBinding> self) {
    if (!self) co_return;
    self->_mark = self->currentTrackId();
    // The mark means a pause is still owed. From here until it is cleared, onPlayerStateChanged
    // pauses the player as soon as it reports playing.
    self->_markSet = true;
    // Let the player publish what follows the finished track first.
    auto awaited7 = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await std::move(awaited7);
    // A cleared mark means a state change during the wait has settled the matter, so a second
    // pause is not sent.
    if (!self || !self->_markSet) co_return;
    auto pause = self->_pause;
    const PlaybackStatus status = self->_readState().status;
    if (status == PlaybackStatus::loading) {
        // The next track is being opened: a pause now makes it open paused,
        // so none of it is heard. The mark stays until the player settles.
        auto pausing = pause();
        co_await std::move(pausing);
        co_return;
    }
    // Playback has ended already (completed, idle, stopped, error), or
    // settled paused: a later manual play is not paused.
    self->_markSet = false;
    self->_mark.reset();
    if (status == PlaybackStatus::playing) {
        auto pausing = pause();
        co_await std::move(pausing);
    }
}

// Detects the end of a track from two successive player states, then settles a pause that is still
// owed. Two things count as an end: the status turning to completed, and the current track
// changing away from the pending one. A manual skip looks the same as the second and also counts.
void SleepTimerMusicBinding::onPlayerStateChanged() {
    const PlaybackState next = _readState();
    const std::optional<QString> nextTrackId =
        next.currentTrack ? std::optional<QString>(next.currentTrack->id) : std::nullopt;
    const bool wasCompleted = _hadState && _previousStatus == PlaybackStatus::completed;
    const std::optional<QString> previousTrackId = _previousTrackId;
    // The baseline is updated before the timer is told, since the pause that may follow can change
    // the player's state and enter this method again.
    _hadState = true;
    _previousStatus = next.status;
    _previousTrackId = nextTrackId;

    if (auto timer = _timer.lock()) {
        const SleepTimerState &sleep = timer->state();
        if (next.status == PlaybackStatus::completed && !wasCompleted) {
            // This runs up to its first real wait before returning, so the mark may already be set
            // when the check below is reached. If the queue went from A straight to B playing,
            // that check pauses B in this same call.
            timer->notifyCurrentTrackCompleted(nextTrackId);
        } else if (sleep.waitingForTrackEnd && sleep.pendingTrackId && previousTrackId == sleep.pendingTrackId &&
                   nextTrackId && nextTrackId != sleep.pendingTrackId) {
            // The queue went on from the pending track: it has finished.
            timer->notifyCurrentTrackCompleted(sleep.pendingTrackId);
        }
    }

    if (_markSet) {
        if (next.status == PlaybackStatus::playing) {
            // Cleared before pausing, so the state change caused by the pause finds no mark.
            // Loading and completed match neither branch and keep the mark for a later change.
            _markSet = false;
            _mark.reset();
            runIgnoringFailure(_pause);
        } else if (next.status == PlaybackStatus::paused || next.status == PlaybackStatus::stopped ||
                   next.status == PlaybackStatus::idle) {
            // Settled without sound (opened paused, or stopped): done.
            _markSet = false;
            _mark.reset();
        }
    }
}

// Wires the timer to the music player. The closures hold the player weakly, so a timer does not
// keep it alive; once it is gone they read an empty state and pause nothing.
const Provider<SleepTimerController> sleepTimerControllerProvider(
    QStringLiteral("sleepTimerControllerProvider"), [](ProviderRef &ref) {
        auto player = ref.read(playerControllerProvider);
        std::weak_ptr<PlayerController> weakPlayer = player;
        auto binding = std::make_shared<SleepTimerMusicBinding>(
            [weakPlayer]() {
                const auto held = weakPlayer.lock();
                return held ? held->state() : PlaybackState();
            },
            [weakPlayer]() { return pausePlayer(weakPlayer); });
        // Creating the timer also attaches the binding, so the baseline is recorded before the
        // first state change can arrive.
        auto timer = SleepTimerMusicBinding::createTimer(binding);
        QObject::connect(player.get(), &PlayerController::stateChanged, binding.get(),
                         &SleepTimerMusicBinding::onPlayerStateChanged);
        ref.bindChanges(timer.get(), &SleepTimerController::stateChanged);
        ref.onDispose([timer, binding]() { timer->dispose(); });
        return timer;
    });

// Ownership runs one way: the first closure makes the timer keep the binding alive, while the
// binding refers to the timer weakly, so the two form no cycle. The pause closures lock their weak
// reference when they run.
std::shared_ptr<SleepTimerController> SleepTimerMusicBinding::createTimer(
    const std::shared_ptr<SleepTimerMusicBinding> &binding, SleepTimerController::Clock clock,
    std::shared_ptr<SleepTimerScheduler> scheduler) {
    std::weak_ptr<SleepTimerMusicBinding> weak = binding;
    auto timer = std::make_shared<SleepTimerController>(
        [binding]() { return binding->currentTrackId(); },
        [weak] { return SleepTimerMusicBinding::pauseAfterCurrentTrackOf(weak); },
        [weak] { return SleepTimerMusicBinding::pausePlaybackOf(weak); }, std::function<void()>(), std::move(clock),
        std::move(scheduler));
    binding->attach(timer);
    return timer;
}

}  // namespace moravine
