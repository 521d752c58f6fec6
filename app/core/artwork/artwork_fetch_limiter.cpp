#include "core/artwork/artwork_fetch_limiter.h"

namespace moravine {

QCoro::Task<void> ArtworkFetchLimiter::_acquire() {
    if (_holders < _max) {
        ++_holders;
        co_return;
    }
    auto turn = std::make_shared<Completer<void>>();
    _waiters.push_back(turn);
    // The releasing holder hands its slot over: _holders stays as it is.
    auto ready = turn->future();
    co_await std::move(ready);
}

void ArtworkFetchLimiter::_release() {
    if (!_waiters.empty()) {
        auto next = _waiters.front();
        _waiters.pop_front();
        next->complete();
        return;
    }
    if (_holders > 0) --_holders;
}

ArtworkFetchLimiter &artworkFetchLimiter() {
    static ArtworkFetchLimiter limiter(4);
    return limiter;
}

}  // namespace moravine
