#pragma once
// discardResult: a task's work without its answer, for callers that take a
// QCoro::Task<void> (a queued action, a detached step) and do not need what
// the operation reports. Failures still reach the awaiting caller.
//
//   run("move", [i, j](auto player) { return discardResult(player->moveQueueItem(i, j)); });

#include <QCoroTask>

#include <functional>
#include <utility>

namespace moravine {

template <typename T>
QCoro::Task<void> discardResult(QCoro::Task<T> task) {
    co_await std::move(task);
}

// Starts the task `make` builds and leaves it to run; a failure is dropped,
// for callers that show the outcome some other way.
inline void detachQuietly(std::function<QCoro::Task<void>()> make) {
    [](std::function<QCoro::Task<void>()> m) -> QCoro::Task<void> {
        try {
            auto run = m();
            co_await std::move(run);
        } catch (...) {
        }
    }(std::move(make));
}

}  // namespace moravine
