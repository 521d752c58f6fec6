#pragma once
// PreferencesSyncDebouncer: sends the newest preference payload to the
// server once changes have been quiet for 1,500 ms, one PUT at a time.
//
// schedule() makes its payload the pending one (replacing an older one) and
// restarts the quiet period. When the period ends and no PUT is out, the
// pending payload is sent; while a PUT is out, the check is repeated every
// 200 ms. A failed PUT is dropped, not retried. When a newer payload arrived
// during a PUT, it is sent 1,500 ms after that PUT ended. dispose() stops
// the timer and drops the pending payload; a PUT already out completes.
//
// The timer comes from a PreferencesSyncClock (preferencesSyncClockProvider):
// Qt timers in the app, a hand-driven clock in tests.

#include "core/providers/provider.h"

#include <QJsonObject>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace moravine {

class PreferencesSyncApi;

// One restartable one-shot timer.
class PreferencesSyncTimer {
public:
    virtual ~PreferencesSyncTimer() = default;
    // Runs `onTimeout` once after `delay`; a wait already running is
    // replaced.
    virtual void start(std::chrono::milliseconds delay, std::function<void()> onTimeout) = 0;
    virtual void cancel() = 0;
};

class PreferencesSyncClock {
public:
    virtual ~PreferencesSyncClock() = default;
    // A timer on the Qt event loop.
    virtual std::unique_ptr<PreferencesSyncTimer> createTimer();
};

extern const Provider<PreferencesSyncClock> preferencesSyncClockProvider;

class PreferencesSyncDebouncer : public std::enable_shared_from_this<PreferencesSyncDebouncer> {
public:
    // The quiet period before a push.
    static constexpr std::chrono::milliseconds delay{1500};
    // How often a due push checks again while another PUT is out.
    static constexpr std::chrono::milliseconds inFlightRecheck{200};

    PreferencesSyncDebouncer(std::shared_ptr<PreferencesSyncApi> api, std::unique_ptr<PreferencesSyncTimer> timer);

    const std::shared_ptr<PreferencesSyncApi> &api() const { return _api; }

    void schedule(QJsonObject payload);
    void dispose();

    bool hasPending() const { return _pending.has_value(); }
    bool isInFlight() const { return _inFlight; }

private:
    void _arm(std::chrono::milliseconds wait);
    static QCoro::Task<void> _flush(std::shared_ptr<PreferencesSyncDebouncer> self);

    std::shared_ptr<PreferencesSyncApi> _api;
    std::unique_ptr<PreferencesSyncTimer> _timer;
    std::optional<QJsonObject> _pending;
    bool _inFlight = false;
};

}  // namespace moravine
