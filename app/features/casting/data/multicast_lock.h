#pragma once
// MulticastLock: a process-wide count of running LAN searches. The first
// holder asks the host, over the "com.moravine.player/multicast" channel, to
// acquire a multicast lock ("acquire"); the last one to leave asks it to
// "release". A host without a handler for the channel (this build's) is
// fine: the call is dropped without a word. A host that fails the call gets
// one debug line; the search goes on.
//
//   auto devices = co_await MulticastLock::guard<QList<DlnaDevice>>([core] { return search(core); });
//
// The action is a plain function that starts the work and hands back its
// task; it runs once the lock is held, and the lock is released when the
// task ends, whether it succeeded or failed.

#include <QString>

#include <exception>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

class MulticastLock {
public:
    static const QString channelName;

    template <typename T>
    static QCoro::Task<T> guard(std::function<QCoro::Task<T>()> action);

    // Holders right now.
    static int holders();

private:
    static QCoro::Task<void> acquire();
    static QCoro::Task<void> release();
};

template <typename T>
QCoro::Task<T> MulticastLock::guard(std::function<QCoro::Task<T>()> action) {
    auto taking = acquire();
    co_await std::move(taking);
    std::optional<T> result;
    std::exception_ptr failure;
    try {
        auto running = action();
        result.emplace(co_await std::move(running));
    } catch (...) {
        failure = std::current_exception();
    }
    auto giving = release();
    co_await std::move(giving);
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*result);
}

}  // namespace moravine
