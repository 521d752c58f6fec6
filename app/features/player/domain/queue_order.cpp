/*
 * Steps through queue positions, by plain arithmetic outside shuffle and through a list of visited
 * positions in shuffle. A cursor marks the current position in that list. Stepping back only moves
 * the cursor; the next forward step drops what lies ahead of it and draws anew.
 */
#include "features/player/domain/queue_order.h"

namespace moravine {

std::optional<int> QueueOrder::next(PlaybackMode mode, int current, int length, bool wrap) {
    if (mode == PlaybackMode::shuffle) return _nextShuffled(length, current);
    if (current < length - 1) return current + 1;
    if (wrap && length >= 2) return 0;
    return std::nullopt;
}

std::optional<int> QueueOrder::previous(PlaybackMode mode, int current, int length) {
    if (mode == PlaybackMode::shuffle) return _previousShuffled(length, current);
    if (current > 0) return current - 1;
    if (mode == PlaybackMode::repeatAll && length >= 2) return length - 1;
    return std::nullopt;
}

void QueueOrder::reset(int index, int length) {
    _history.clear();
    if (index >= 0 && index < length) {
        _history << index;
        _cursor = 0;
    } else {
        _cursor = -1;
    }
}

void QueueOrder::clear() {
    _history.clear();
    _cursor = -1;
}

// When the caller has moved elsewhere since the last step, the stored path no longer leads to
// `current`, so it restarts there.
void QueueOrder::_ensureHistory(int current, int length) {
    if (_cursor >= 0 && _cursor < _history.size() && _history[_cursor] == current) return;
    reset(current, length);
}

std::optional<int> QueueOrder::_nextShuffled(int length, int current) {
    if (length < 2) return std::nullopt;
    _ensureHistory(current, length);
    // After stepping back in 4, 7, 2 to the 7, avoid becomes 2 and the list is cut to 4, 7, so the
    // draw does not return straight to 2.
    std::optional<int> avoid;
    if (_cursor >= 0 && _cursor < _history.size() - 1) {
        avoid = _history[_cursor + 1];
        _history.resize(_cursor + 1);
    }
    // With two positions, avoiding the other one would leave nothing to draw.
    if (length < 3) avoid.reset();
    const auto drawn = randomExcluding(length, current, avoid);
    if (!drawn) return std::nullopt;
    _history << *drawn;
    ++_cursor;
    // The cursor moves down with the removed entry, so it still marks the position just drawn.
    if (_history.size() > historyLimit) {
        _history.removeFirst();
        --_cursor;
    }
    return drawn;
}

std::optional<int> QueueOrder::_previousShuffled(int length, int current) {
    if (length < 2) return std::nullopt;
    _ensureHistory(current, length);
    if (_cursor > 0) {
        --_cursor;
        return _history[_cursor];
    }
    return std::nullopt;
}

std::optional<int> QueueOrder::randomExcluding(int length, int current, std::optional<int> avoid) {
    if (length < 2) return std::nullopt;
    const bool avoidCounts = avoid && *avoid != current && *avoid >= 0 && *avoid < length;
    // Length 5, current 1, avoid 3 leaves 5 - 1 - 1 = 3. An avoid equal to current or outside the
    // queue must not be subtracted.
    const int eligible = length - 1 - (avoidCounts ? 1 : 0);
    if (eligible <= 0) return std::nullopt;
    auto isEligible = [&](int i) { return i != current && !(avoidCounts && i == *avoid); };
    auto lowest = [&]() -> std::optional<int> {
        for (int i = 0; i < length; ++i)
            if (isEligible(i)) return i;
        return std::nullopt;
    };
    if (eligible == 1) return lowest();
    std::uniform_int_distribution<int> uniform(0, length - 1);
    // Redrawing on a refused position keeps the eligible ones equally likely; the cap bounds the
    // loop.
    for (int attempt = 0; attempt < drawAttempts; ++attempt) {
        const int draw = uniform(_random);
        if (isEligible(draw)) return draw;
    }
    return lowest();
}

}  // namespace moravine
