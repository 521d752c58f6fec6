#pragma once
// Awaiting with a time limit. When the limit passes first, TimeoutError is
// thrown to the awaiting caller; the operation itself keeps running to its
// end and its late result is dropped.

#include "core/async/completer.h"

#include <QString>
#include <QTimer>
#include <chrono>
#include <stdexcept>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

namespace moravine {

class TimeoutError : public std::runtime_error {
public:
    explicit TimeoutError(std::chrono::milliseconds limit)
        : std::runtime_error("operation timed out after " + std::to_string(limit.count()) + " ms"),
          limit(limit) {}
    std::chrono::milliseconds limit;
};

namespace detail {
template <typename T>
QCoro::Task<void> forwardResult(QCoro::Task<T> task, Completer<T> completer) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            completer.complete();
        } else {
            completer.complete(co_await task);
        }
    } catch (...) {
        completer.fail(std::current_exception());
    }
}
}  // namespace detail

template <typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds limit) {
    Completer<T> completer;
    auto future = completer.future();
    detail::forwardResult<T>(std::move(task), completer);
    if (!completer.isCompleted()) {
        QTimer::singleShot(limit, QCoreApplication::instance(), [completer, limit]() mutable {
            completer.fail(std::make_exception_ptr(TimeoutError(limit)));
        });
    }
    co_return co_await future;
}

// Pauses the awaiting coroutine without blocking the event loop.
inline QCoro::Task<void> delay(std::chrono::milliseconds duration) {
    auto pause = QCoro::sleepFor(duration);
    co_await std::move(pause);
}

}  // namespace moravine
