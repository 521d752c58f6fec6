#pragma once
// onWorker: runs a piece of work (reading a large reply, say) on the thread
// pool and hands its result back to the awaiting coroutine's thread, so the
// window keeps drawing meanwhile. What the work throws comes out of the
// await. The work must take everything it uses by value: it may still run
// after the caller is gone.
//
//   auto reading = onWorker([body = reply.body] { return TrackList::fromJsonBody(body, decodeJsonBody); });
//   TrackList list = co_await std::move(reading);

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace moravine {

template <typename Work>
QCoro::Task<std::invoke_result_t<Work>> onWorker(Work work) {
    using T = std::invoke_result_t<Work>;
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr failure;
    };
    auto running = QtConcurrent::run([work = std::move(work)]() mutable {
        Outcome outcome;
        try {
            outcome.value.emplace(work());
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        return outcome;
    });
    Outcome outcome = co_await std::move(running);
    if (outcome.failure) std::rethrow_exception(outcome.failure);
    co_return std::move(*outcome.value);
}

}  // namespace moravine
