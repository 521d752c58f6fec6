#pragma once
// A one-shot result that any number of coroutines can await. complete() or
// fail() settles it once; later calls are ignored. Waiters are resumed from
// the event loop (never inside complete()), so settling never re-enters the
// caller.

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include <qcoro/qcorotask.h>

namespace moravine {

namespace detail {

struct CompleterCore {
    bool done = false;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    void settle() {
        done = true;
        auto waiting = std::move(waiters);
        waiters.clear();
        for (auto handle : waiting) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle]() { handle.resume(); }, Qt::QueuedConnection);
        }
    }
};

// Await it as a named variable, never as a temporary (co_await
// CompleterAwaiter{state}): g++ 12 destroys such a temporary awaiter twice,
// which releases the shared state once too often.
struct CompleterAwaiter {
    std::shared_ptr<CompleterCore> core;
    bool await_ready() const noexcept { return core->done; }
    void await_suspend(std::coroutine_handle<> h) { core->waiters.push_back(h); }
    void await_resume() const noexcept {}
};

}  // namespace detail

template <typename T = void>
class Completer {
    struct State : detail::CompleterCore {
        std::optional<T> value;
    };

public:
    Completer() : _state(std::make_shared<State>()) {}

    bool isCompleted() const { return _state->done; }

    bool complete(T value) {
        if (_state->done) return false;
        _state->value = std::move(value);
        _state->settle();
        return true;
    }

    bool fail(std::exception_ptr error) {
        if (_state->done) return false;
        _state->error = std::move(error);
        _state->settle();
        return true;
    }

    // Resolves with the value or rethrows the failure. The returned task
    // keeps the shared state alive, so the Completer object may go away.
    QCoro::Task<T> future() const { return wait(_state); }

private:
    static QCoro::Task<T> wait(std::shared_ptr<State> state) {
        detail::CompleterAwaiter awaiter{state};  // named: see CompleterAwaiter
        co_await awaiter;
        if (state->error) std::rethrow_exception(state->error);
        // A copy for each waiter: QCoro's promise moves from a non-const
        // lvalue handed to co_return, which would leave later waiters a
        // moved-from value.
        co_return T(*state->value);
    }

    std::shared_ptr<State> _state;
};

template <>
class Completer<void> {
public:
    Completer() : _state(std::make_shared<detail::CompleterCore>()) {}

    bool isCompleted() const { return _state->done; }

    bool complete() {
        if (_state->done) return false;
        _state->settle();
        return true;
    }

    bool fail(std::exception_ptr error) {
        if (_state->done) return false;
        _state->error = std::move(error);
        _state->settle();
        return true;
    }

    QCoro::Task<void> future() const { return wait(_state); }

private:
    static QCoro::Task<void> wait(std::shared_ptr<detail::CompleterCore> state) {
        detail::CompleterAwaiter awaiter{state};  // named: see CompleterAwaiter
        co_await awaiter;
        if (state->error) std::rethrow_exception(state->error);
    }

    std::shared_ptr<detail::CompleterCore> _state;
};

}  // namespace moravine
