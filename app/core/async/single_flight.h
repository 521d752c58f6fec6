#pragma once
// Concurrent callers of run() share one execution: while an operation is in
// flight, further callers await its result (or failure) instead of starting
// another. The next call after it settles starts a new one.

#include "core/async/completer.h"

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace moravine {

template <typename T = void>
class SingleFlight {
public:
    using Operation = std::function<QCoro::Task<T>()>;

    SingleFlight() : _state(std::make_shared<State>()) {}

    bool inFlight() const { return _state->current != nullptr; }

    QCoro::Task<T> run(Operation operation) {
        if (_state->current) return _state->current->future();
        auto completer = std::make_shared<Completer<T>>();
        _state->current = completer;
        return execute(_state, completer, std::move(operation));
    }

private:
    struct State {
        std::shared_ptr<Completer<T>> current;
    };

    static QCoro::Task<T> execute(std::shared_ptr<State> state, std::shared_ptr<Completer<T>> completer,
                                  Operation operation) {
        auto future = completer->future();
        try {
            if constexpr (std::is_void_v<T>) {
                auto work = operation();
                co_await std::move(work);
                settle(state, completer);
                completer->complete();
            } else {
                auto work = operation();
                T value = co_await std::move(work);
                settle(state, completer);
                completer->complete(std::move(value));
            }
        } catch (...) {
            settle(state, completer);
            completer->fail(std::current_exception());
        }
        co_return co_await future;
    }

    static void settle(const std::shared_ptr<State> &state, const std::shared_ptr<Completer<T>> &completer) {
        if (state->current == completer) state->current.reset();
    }

    std::shared_ptr<State> _state;
};

}  // namespace moravine
