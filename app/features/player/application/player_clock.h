#pragma once
// PlayerClock: the time source of the music player controller. Every timed
// rule of the controller (the pause confirmation, the advance watchdog, the
// start-up stall guard, the wait between reconnect attempts, the debounce of
// server-side seeks and the pause-suppression windows) reads the time and
// starts its timers here, so tests can drive them by hand instead of waiting.
//
// The default clock is the steady clock with timers on the Qt event loop.

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace moravine {

// One single-shot wait. cancel() makes sure the callback never runs; it is
// safe to call more than once and after the callback ran.
class PlayerTimer {
public:
    virtual ~PlayerTimer() = default;
    virtual void cancel() = 0;
};

class PlayerClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::milliseconds;

    virtual ~PlayerClock() = default;

    virtual TimePoint now() const;
    // Runs `callback` once, on the UI event loop, after `delay` unless the
    // returned timer is cancelled first. Dropping the returned pointer does
    // not cancel it.
    virtual std::shared_ptr<PlayerTimer> startTimer(Duration delay, std::function<void()> callback);
};

// Completes after `delay` on `clock` (the clock must outlive the wait).
QCoro::Task<void> sleepOn(std::shared_ptr<PlayerClock> clock, PlayerClock::Duration delay);

}  // namespace moravine
