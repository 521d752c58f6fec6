#pragma once
// Operations that must keep their order run one after another, first in,
// first out. run() hands each caller its own operation's result or failure;
// enqueue() is for side effects: failures are logged and swallowed.
//
// The queue's shared state is held by the running operations, so the queue
// object may be destroyed while operations are pending; they still run.

#include "core/async/completer.h"

#include <QString>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace moravine {

class SerialQueue {
public:
    template <typename T>
    using Operation = std::function<QCoro::Task<T>()>;
    // Receives the label and failure text of a swallowed side-effect error.
    using ErrorReporter = std::function<void(const QString &label, const QString &error)>;

    explicit SerialQueue(QString name = {});

    const QString &name() const { return _state->name; }
    // Operations queued and not finished (the running one included).
    int pending() const { return _state->pending; }

    template <typename T>
    QCoro::Task<T> run(Operation<T> operation) {
        auto previous = _state->tail;
        auto mine = std::make_shared<Completer<void>>();
        _state->tail = mine;
        return runAfter<T>(_state, std::move(previous), std::move(mine), std::move(operation));
    }

    // Fire-and-forget: ordered like run(), errors reported and swallowed.
    void enqueue(const QString &label, Operation<void> operation);

    // Completes once everything queued so far has finished.
    QCoro::Task<void> drain();

    // Where swallowed errors go; defaults to the diagnostic log.
    static void setErrorReporter(ErrorReporter reporter);

private:
    struct State {
        QString name;
        std::shared_ptr<Completer<void>> tail;
        int pending = 0;
    };

    struct Finish {
        std::shared_ptr<State> state;
        std::shared_ptr<Completer<void>> mine;
        ~Finish() {
            --state->pending;
            mine->complete();
        }
    };

    template <typename T>
    static QCoro::Task<T> runAfter(std::shared_ptr<State> state,
                                   std::shared_ptr<Completer<void>> previous,
                                   std::shared_ptr<Completer<void>> mine, Operation<T> operation) {
        ++state->pending;
        Finish finish{state, mine};
        if (previous && !previous->isCompleted()) {
            auto previousDone = previous->future();
            co_await std::move(previousDone);
        }
        if constexpr (std::is_void_v<T>) {
            auto work = operation();
            co_await std::move(work);
        } else {
            auto work = operation();
            co_return co_await std::move(work);
        }

    }

    static QCoro::Task<void> runSideEffect(QCoro::Task<void> task, QString label, QString queue);

    std::shared_ptr<State> _state;
};

}  // namespace moravine
