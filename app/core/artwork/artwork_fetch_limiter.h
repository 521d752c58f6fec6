#pragma once
// At most four artwork downloads at a time in the whole process. Further
// downloads wait their turn, first come first served; a finishing download
// hands its slot straight to the oldest waiter.

#include "core/async/completer.h"

#include <deque>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace moravine {

class ArtworkFetchLimiter {
public:
    explicit ArtworkFetchLimiter(int maxConcurrent = 4) : _max(maxConcurrent) {}

    int maxConcurrent() const { return _max; }
    int holders() const { return _holders; }
    int waiting() const { return int(_waiters.size()); }

    // Runs `operation` while holding a slot; the slot is released whether
    // it succeeds or fails.
    template <typename T>
    QCoro::Task<T> run(std::function<QCoro::Task<T>()> operation) {
        auto acquire = _acquire();
        co_await std::move(acquire);
        try {
            auto work = operation();
            T result = co_await std::move(work);
            _release();
            co_return result;
        } catch (...) {
            _release();
            throw;
        }
    }

    QCoro::Task<void> _acquire();
    void _release();

private:
    int _max;
    int _holders = 0;
    std::deque<std::shared_ptr<Completer<void>>> _waiters;
};

// The one limiter every artwork repository shares.
ArtworkFetchLimiter &artworkFetchLimiter();

}  // namespace moravine
