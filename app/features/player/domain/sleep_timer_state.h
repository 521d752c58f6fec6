#pragma once
// What the sleep timer publishes: counting down to endAt, waiting for a
// track to finish, or idle.

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

namespace moravine {

enum class SleepTimerStopMode { immediately, afterCurrentTrack };

// "SleepTimerStopMode.immediately", "SleepTimerStopMode.afterCurrentTrack".
QString sleepTimerStopModeText(SleepTimerStopMode mode);

struct SleepTimerState {
    // The planned end while counting down.
    std::optional<QDateTime> endAt;
    // Time left until endAt, never negative.
    std::chrono::milliseconds remaining{0};
    SleepTimerStopMode stopMode = SleepTimerStopMode::immediately;
    // The end time has passed and the timer waits for a track to finish.
    bool waitingForTrackEnd = false;
    // The track whose end stops playback.
    std::optional<QString> pendingTrackId;

    static SleepTimerState idle() { return {}; }
    bool isIdle() const { return *this == SleepTimerState{}; }
    SleepTimerState copyWithRemaining(std::chrono::milliseconds value) const {
        SleepTimerState copy = *this;
        copy.remaining = value;
        return copy;
    }

    friend bool operator==(const SleepTimerState &, const SleepTimerState &) = default;
};

inline QString sleepTimerStopModeText(SleepTimerStopMode mode) {
    return mode == SleepTimerStopMode::immediately ? QStringLiteral("SleepTimerStopMode.immediately")
                                                   : QStringLiteral("SleepTimerStopMode.afterCurrentTrack");
}

}  // namespace moravine
