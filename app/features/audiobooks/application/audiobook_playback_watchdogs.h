#pragma once
// AudiobookPlaybackWatchdogs: the timed checks of the audiobook player, all
// on one PlayerClock. Each is armed by the player for one operation (its
// generation and token) and reports back through a hook only while that
// operation is still the current one:
// - position: a seek whose position is not confirmed within 6 s times out
//   (playback goes on);
// - start: a stream that does not move within 10 s of a play stalled;
// - pause: the engine kept moving (> 700 ms in 1.4 s) after a pause;
// - end of media: the engine stopped by itself while the listener wants to
//   play and the furthest position stood still (< 250 ms) for 700 ms;
// - engine error: confirmed only when no position report heals it within
//   1.5 s (10 s while loading, seeking or buffering).
//
// Position reports pass through checkPosition() first: while a seek waits
// for its confirmation, a report far from the target belongs to the stream
// before the seek and is dropped.

#include "features/player/application/player_clock.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace moravine {

class AudiobookPlaybackWatchdogs : public std::enable_shared_from_this<AudiobookPlaybackWatchdogs> {
public:
    struct Hooks {
        // The operation (generation, token) is still the current one.
        std::function<bool(quint64 generation, quint64 token)> isCurrent;
        // The operation token is still the current one.
        std::function<bool(quint64 token)> isCurrentToken;
        std::function<bool()> isPlaying;          // the listener's intent
        std::function<qint64()> actualPositionMs;  // the last confirmed position
        std::function<qint64()> reachedMs;        // the furthest position reported
        // The engine stopped by itself while it should play (see above).
        std::function<bool()> mayHaveEnded;

        std::function<void()> positionTimedOut;
        std::function<void()> startStalled;
        std::function<void()> pauseLeaked;
        std::function<void()> endOfMedia;
        std::function<void(QString)> errorConfirmed;
    };

    enum class PositionCheck {
        free,       // no seek waits: the report counts
        confirmed,  // it confirms the seek that waited
        stale,      // a report of the stream before the seek: dropped
    };

    static std::shared_ptr<AudiobookPlaybackWatchdogs> create(std::shared_ptr<PlayerClock> clock, Hooks hooks);
    ~AudiobookPlaybackWatchdogs();

    // Position: waits for a report near `targetMs` (or, when playing is
    // expected, up to 15 s beyond it) under operation `token`.
    void guardPosition(qint64 targetMs, quint64 token, bool expectsPlaying);
    PositionCheck checkPosition(qint64 absoluteMs, quint64 currentToken);
    bool waitsForPosition() const { return _positionTarget.has_value(); }

    void armStart(quint64 generation, qint64 originMs, quint64 token);
    void cancelStart();
    void armPauseConfirmation(quint64 generation, quint64 token, qint64 pausedAtMs);
    void cancelPauseConfirmation();
    // Arms only while mayHaveEnded() holds.
    void armEndOfMedia(quint64 generation, quint64 token);
    void cancelEndOfMedia();

    // A position report arrived (it heals an error reported before it).
    void positionReported();
    void reportError(QString message, quint64 generation, quint64 token, bool busy);
    void cancelError();

    void cancelAll();

private:
    struct ErrorCandidate {
        quint64 generation = 0;
        quint64 token = 0;
        quint64 tick = 0;
        QString message;
    };

    AudiobookPlaybackWatchdogs(std::shared_ptr<PlayerClock> clock, Hooks hooks);
    static void cancel(std::shared_ptr<PlayerTimer> &timer);
    void clearPositionGuard();

    std::shared_ptr<PlayerClock> _clock;
    Hooks _hooks;

    std::optional<qint64> _positionTarget;
    quint64 _positionToken = 0;
    bool _positionExpectsPlaying = false;
    std::shared_ptr<PlayerTimer> _positionTimer;
    std::shared_ptr<PlayerTimer> _startTimer;
    std::shared_ptr<PlayerTimer> _pauseTimer;
    std::shared_ptr<PlayerTimer> _endTimer;
    quint64 _positionTick = 0;
    std::optional<ErrorCandidate> _error;
    std::shared_ptr<PlayerTimer> _errorTimer;
};

}  // namespace moravine
