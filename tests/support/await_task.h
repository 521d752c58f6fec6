#pragma once
// Runs the event loop until a coroutine finishes and hands back its result or
// rethrows its failure (QCoro::waitFor hangs when the task throws). Fails
// with std::runtime_error when the task does not finish within `limit`.

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include <qcoro/qcorotask.h>

namespace moravine::test {

namespace detail {
template <typename T>
struct Outcome {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    bool done = false;
};

template <typename T>
QCoro::Task<void> capture(QCoro::Task<T> task, Outcome<T> *outcome, QEventLoop *loop) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            outcome->value = true;
        } else {
            outcome->value.emplace(co_await task);
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    loop->quit();
}
}  // namespace detail

template <typename T>
T awaitTask(QCoro::Task<T> &&task, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    QEventLoop loop;
    detail::Outcome<T> outcome;
    detail::capture<T>(std::move(task), &outcome, &loop);
    if (!outcome.done) {
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        guard.start(limit);
        loop.exec();
    }
    if (!outcome.done) throw std::runtime_error("task did not finish in time");
    if (outcome.error) std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>) return std::move(*outcome.value);
}

template <typename T>
T awaitTask(QCoro::Task<T> &task, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    return awaitTask<T>(std::move(task), limit);
}

}  // namespace moravine::test
