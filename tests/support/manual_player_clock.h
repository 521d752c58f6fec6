#pragma once
// A PlayerClock driven by hand: time stands still until advance(), which
// moves it forward and runs every timer that has become due, in order of
// their deadlines (timers started by a callback run too when they fall
// inside the advance).
//
//   auto clock = std::make_shared<ManualPlayerClock>();
//   deps.clock = clock;
//   ... clock->advance(8s);  // the advance watchdog fires

#include "features/player/application/player_clock.h"

#include <algorithm>
#include <list>

namespace moravine::test {

class ManualPlayerClock : public PlayerClock {
public:
    TimePoint now() const override { return _now; }

    std::shared_ptr<PlayerTimer> startTimer(Duration delay, std::function<void()> callback) override {
        auto timer = std::make_shared<Timer>();
        timer->deadline = _now + delay;
        timer->callback = std::move(callback);
        timer->serial = ++_serial;
        _timers.push_back(timer);
        return timer;
    }

    void advance(Duration by) {
        const TimePoint end = _now + by;
        for (;;) {
            std::erase_if(_timers, [](const auto &t) { return t->cancelled; });
            auto due = std::min_element(_timers.begin(), _timers.end(), [](const auto &a, const auto &b) {
                return a->deadline != b->deadline ? a->deadline < b->deadline : a->serial < b->serial;
            });
            if (due == _timers.end() || (*due)->deadline > end) break;
            auto timer = *due;
            _timers.erase(due);
            _now = std::max(_now, timer->deadline);
            timer->cancelled = true;
            timer->callback();
        }
        _now = end;
    }

    // Timers started and not yet run or cancelled.
    int pendingTimers() {
        std::erase_if(_timers, [](const auto &t) { return t->cancelled; });
        return int(_timers.size());
    }

private:
    struct Timer : PlayerTimer {
        TimePoint deadline;
        std::function<void()> callback;
        quint64 serial = 0;
        bool cancelled = false;
        void cancel() override { cancelled = true; }
    };

    TimePoint _now{std::chrono::hours(1)};
    quint64 _serial = 0;
    std::list<std::shared_ptr<Timer>> _timers;
};

}  // namespace moravine::test
