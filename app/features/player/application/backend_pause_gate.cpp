// BackendPauseGate: which of the engine's pauses the player takes.

#include "features/player/application/backend_pause_gate.h"

#include "features/player/application/player_controller_internal.h"

namespace moravine {

using namespace player_internal;

BackendPauseGate::BackendPauseGate(Duration confirmationDelay, Hooks hooks)
    : _delay(confirmationDelay), _hooks(std::move(hooks)) {}

void BackendPauseGate::suppressFor(Duration duration, const QString &reason) {
    _suppressedUntil = _hooks.now() + duration;
    debugLine(QStringLiteral("suppressing backend pause events for %1ms reason=%2").arg(ms(duration)).arg(reason));
}

bool BackendPauseGate::isSuppressed() {
    if (!_suppressedUntil) return false;
    if (_hooks.now() <= *_suppressedUntil) return true;
    _suppressedUntil.reset();
    return false;
}

void BackendPauseGate::scheduleConfirmation(const QString &reason) {
    cancelConfirmation();
    // The timer runs its callback only while the owner, and so this object, lives.
    _timer = _hooks.startTimer(_delay, [this, reason]() {
        _timer.reset();
        _hooks.confirm(reason);
    });
}

void BackendPauseGate::cancelConfirmation() {
    if (auto timer = std::exchange(_timer, nullptr)) timer->cancel();
}

}  // namespace moravine
