// A sleep timer scheduler whose timers fire only when a test moves its clock.

#pragma once

#include "features/player/application/sleep_timer_controller.h"

#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace moravine::test {

// Timers that fire only when the test moves the clock.
class ManualSleepScheduler : public SleepTimerScheduler {
public:
    // Shared by the list and the Task given to the caller, so a cancel through the task is seen by
    // runDue().
    struct Entry {
        // Milliseconds since the epoch, on the same scale as `now`.
        qint64 due;
        qint64 interval;  // 0: one shot
        std::function<void()> action;
        bool cancelled = false;
    };
    // Cancelling only sets the flag; the entry stays in the list. Destroying a Task without
    // cancel() leaves its timer running.
    class Task : public SleepTimerTask {
    public:
        explicit Task(std::shared_ptr<Entry> entry) : _entry(std::move(entry)) {}
        void cancel() override { _entry->cancelled = true; }

    private:
        std::shared_ptr<Entry> _entry;
    };

    QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-01T22:00:00Z"), Qt::ISODate);
    std::vector<std::shared_ptr<Entry>> entries;
    // Counts every timer ever scheduled and never goes down, unlike active().
    int armed = 0;

    std::unique_ptr<SleepTimerTask> schedule(std::chrono::milliseconds delay, std::function<void()> action) override {
        return add(delay.count(), 0, std::move(action));
    }
    std::unique_ptr<SleepTimerTask> schedulePeriodic(std::chrono::milliseconds interval,
                                                    std::function<void()> action) override {
        return add(interval.count(), interval.count(), std::move(action));
    }

    // A one-shot that has run is marked as cancelled and drops out of this count; a periodic timer
    // stays in until it is cancelled.
    int active() const {
        return int(std::count_if(entries.begin(), entries.end(), [](const auto &e) { return !e->cancelled; }));
    }

    // Moves the clock in steps of at most `step`, running what falls due.
    void advance(std::chrono::milliseconds by, std::chrono::milliseconds step = std::chrono::milliseconds(250)) {
        // With the default step, 600 ms passes as 250, 250 and 100. An action sees `now` at the
        // end of its step, which may be later than its due time. `step` must be positive or the
        // loop never ends, and a `by` of zero runs nothing.
        const QDateTime end = now.addMSecs(by.count());
        while (now < end) {
            now = std::min(end, now.addMSecs(step.count()));
            runDue();
        }
    }
    // Repeats whole passes until one runs nothing, which catches up periodic timers: a 1 s timer
    // runs three times after a single 3 s step. Within a pass the order is that of scheduling, not
    // of due times.
    void runDue() {
        bool ran = true;
        while (ran) {
            ran = false;
            for (size_t i = 0; i < entries.size(); ++i) {
                // An action may schedule more timers and so reallocate the vector; the index and
                // this copy of the pointer stay valid.
                auto entry = entries[i];
                if (entry->cancelled || entry->due > now.toMSecsSinceEpoch()) continue;
                // Updated before the action runs, so a cancel() made inside it isn't overwritten.
                if (entry->interval > 0)
                    entry->due += entry->interval;
                else
                    entry->cancelled = true;
                entry->action();
                ran = true;
            }
        }
    }

private:
    std::unique_ptr<SleepTimerTask> add(qint64 delay, qint64 interval, std::function<void()> action) {
        auto entry = std::make_shared<Entry>(Entry{now.toMSecsSinceEpoch() + delay, interval, std::move(action)});
        entries.push_back(entry);
        ++armed;
        return std::make_unique<Task>(entry);
    }
};

}  // namespace moravine::test
