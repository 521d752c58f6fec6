#pragma once
// Carries out shortcut actions on the music player, or on the audiobook
// player while the app is in audiobook mode, and decides which in-app key
// presses are shortcuts.
//
// Volume changes go through the preferences (both players follow their
// volume preference): at most one step per 80 ms, whatever the source of the
// presses. Mute remembers the volume it took away (one value for both modes,
// in memory only) and gives it back, or 50 when nothing is remembered.

#include "features/shortcuts/domain/shortcut_action.h"
#include "features/shortcuts/domain/shortcut_binding.h"

#include <QtGlobal>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

class ShortcutDispatcher {
public:
    // Milliseconds of a clock that never goes back.
    using Clock = std::function<qint64()>;

    static constexpr qint64 volumeStepIntervalMs = 80;
    static constexpr int volumeStep = 5;
    static constexpr qint64 seekStepMs = 10'000;

    explicit ShortcutDispatcher(Clock clock = {});

    // For a key-down that is not an auto-repeat: whether it is a bound
    // shortcut, in which case its action is started (not awaited) and the
    // press must go no further. Never while the settings card waits for a
    // key, while the focused item takes the keys itself (a text field, an
    // open menu), or while the bindings are not loaded.
    bool handleKeyPress(const ShortcutKeyPress &press, bool focusTakesKeys);

    // Carries out `action`; completes when the player or store call it makes
    // has completed, and fails with that call's failure.
    QCoro::Task<void> dispatch(ShortcutAction action);

    // Starts dispatch(action) without waiting; a failure is logged.
    void start(ShortcutAction action);

private:
    QCoro::Task<void> stepVolume(int delta);
    QCoro::Task<void> toggleMute();

    Clock _clock;
    std::optional<qint64> _lastVolumeStepAt;
    std::optional<double> _volumeBeforeMute;
};

}  // namespace moravine
