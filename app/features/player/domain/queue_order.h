#pragma once
// QueueOrder: which queue position comes after or before the current one in
// each PlaybackMode, and the bounded shuffle history that lets previous
// retrace a shuffled run. Positions only: it knows nothing of tracks, the
// engine or the published state, so any player with an ordered list of
// items (songs, chapters, videos) can step through it the same way.
//
//   QueueOrder order;
//   order.reset(current, length);                       // a new queue or mode
//   auto after = order.next(mode, current, length, wrap);
//   auto before = order.previous(mode, current, length);

#include "features/player/domain/playback_state.h"

#include <QList>

#include <optional>
#include <random>

namespace moravine {

class QueueOrder {
public:
    // Entries the shuffle history holds at most.
    static constexpr int historyLimit = 100;
    // Random draws before the lowest eligible position is taken.
    static constexpr int drawAttempts = 32;

    // The position after `current` in a queue of `length`; `wrap` lets a
    // non-shuffled queue go from its last position to the first. A shuffled
    // step draws a new position (recorded in the history) unless it retraces
    // one that previous stepped back over.
    std::optional<int> next(PlaybackMode mode, int current, int length, bool wrap);
    // The position before `current`: in shuffle the one the history holds,
    // in repeatAll the last after the first.
    std::optional<int> previous(PlaybackMode mode, int current, int length);
    // A uniformly drawn position other than `current` and `avoid` (when that
    // is a valid other position); none when nothing is left.
    std::optional<int> randomExcluding(int length, int current, std::optional<int> avoid);

    // The history restarts at `index` (empty when it is outside the queue).
    void reset(int index, int length);
    // Empty history, no cursor.
    void clear();

    const QList<int> &history() const { return _history; }
    int cursor() const { return _cursor; }
    // Deterministic draws for tests.
    void seed(quint32 seed) { _random.seed(seed); }

private:
    std::optional<int> _nextShuffled(int length, int current);
    std::optional<int> _previousShuffled(int length, int current);
    void _ensureHistory(int current, int length);

    std::mt19937 _random{std::random_device{}()};
    QList<int> _history;
    int _cursor = -1;
};

}  // namespace moravine
