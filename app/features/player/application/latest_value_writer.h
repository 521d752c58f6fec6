#pragma once
// LatestValueWriter<T>: writes a value that is replaced faster than it can
// be stored (a resume point, a listening progress) so that only the newest
// value waiting is written, one write at a time, in order.
//
//   LatestValueWriter<Progress> writer(QStringLiteral("player.resume"), write);
//   auto saving = writer.save(progress);  // done once this or a newer value is written
//   co_await std::move(saving);
//   auto clearing = writer.clear(erase);  // drops the waiting value, then erases
//
// A save while a write runs only replaces the waiting value: the running
// drain picks it up next. A failed write is forgotten (the write function
// reports it); the next value is written as usual. `write` runs on the
// writer's chain and must hold what it uses itself; the chain's state is
// held by the running drain, so the writer may go while a write runs.

#include "core/async/serial_queue.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

template <typename T>
class LatestValueWriter {
public:
    using Write = std::function<QCoro::Task<void>(T)>;
    using Operation = std::function<QCoro::Task<void>()>;

    LatestValueWriter(QString name, Write write) : _chain(std::move(name)) { _shared->write = std::move(write); }

    // Makes `value` the one written next (replacing one still waiting);
    // completes once it, or a newer value, has been written.
    QCoro::Task<void> save(T value) {
        _shared->pending = std::move(value);
        if (_shared->draining) return _chain.drain();
        _shared->draining = true;
        return _chain.run<void>([shared = _shared]() { return drain(shared); });
    }

    // Runs `operation` (an erase of what was written) after the writes
    // asked for so far, the values a running drain picks up meanwhile
    // included; a value still waiting at its turn is dropped.
    QCoro::Task<void> clear(Operation operation) {
        return _chain.run<void>([shared = _shared, operation = std::move(operation)]() {
            shared->pending.reset();
            return operation();
        });
    }

    // Forgets the value still waiting; a running write goes on.
    void dropPending() { _shared->pending.reset(); }
    bool hasPending() const { return _shared->pending.has_value(); }
    // Completes once everything asked for so far has finished.
    QCoro::Task<void> drain() { return _chain.drain(); }

private:
    struct Shared {
        Write write;
        std::optional<T> pending;
        bool draining = false;
    };

    static QCoro::Task<void> drain(std::shared_ptr<Shared> shared) {
        while (shared->pending) {
            T value = std::move(*shared->pending);
            shared->pending.reset();
            try {
                auto writing = shared->write(std::move(value));
                co_await std::move(writing);
            } catch (...) {
                // Reported by the write; the next value is written as usual.
            }
        }
        shared->draining = false;
    }

    std::shared_ptr<Shared> _shared = std::make_shared<Shared>();
    SerialQueue _chain;
};

}  // namespace moravine
