#pragma once
// BackendPauseGate: the player does not take the engine's "not playing" at
// once. Right after an open the engine reports pauses of its own (switching
// streams); those are ignored for a while (suppressFor). Any other pause is
// confirmed only after it held pauseConfirmationDelay: the confirmation
// (Hooks::confirm) runs then unless the engine played again or the player
// cancelled it meanwhile.

#include "features/player/application/player_clock.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace moravine {

class BackendPauseGate {
public:
    using Duration = std::chrono::milliseconds;

    struct Hooks {
        std::function<PlayerClock::TimePoint()> now;
        // A timer whose callback runs only while the owner lives.
        std::function<std::shared_ptr<PlayerTimer>(Duration, std::function<void()>)> startTimer;
        // The pause held: `reason` is what was scheduled.
        std::function<void(QString)> confirm;
    };

    BackendPauseGate(Duration confirmationDelay, Hooks hooks);

    // Pauses reported within `duration` from now are not the listener's.
    void suppressFor(Duration duration, const QString &reason);
    bool isSuppressed();

    // Replaces any pending confirmation.
    void scheduleConfirmation(const QString &reason);
    void cancelConfirmation();

private:
    Duration _delay;
    Hooks _hooks;
    std::shared_ptr<PlayerTimer> _timer;
    std::optional<PlayerClock::TimePoint> _suppressedUntil;
};

}  // namespace moravine
