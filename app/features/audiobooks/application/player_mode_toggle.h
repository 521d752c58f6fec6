#pragma once
// togglePlayerMode: switches between music and audiobook mode.
//
// When audiobook mode is available it waits for the pause of the player of
// the effective mode (the one being left), stores the other mode in the
// preferences and, when entering audiobook mode, starts restoring the last
// book (forced, paused at its position) without waiting for it. While
// audiobook mode is not available it does nothing, not even store. A
// failed pause or store ends it there and reaches the caller.

#include "core/providers/provider.h"

#include <QCoroTask>

namespace moravine {

class ProviderContainer;

class PlayerModeToggle {
public:
    virtual ~PlayerModeToggle() = default;
    virtual QCoro::Task<void> toggle(ProviderContainer &container);
};

extern const Provider<PlayerModeToggle> playerModeToggleProvider;

// The toggle of `container` (playerModeToggleProvider).
QCoro::Task<void> togglePlayerMode(ProviderContainer &container);

}  // namespace moravine
