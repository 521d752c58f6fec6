#pragma once
// togglePlayerMode: switches between music and audiobook mode.
//
// When audiobook mode is available it pauses the player of the mode being
// left, stores the other mode in the preferences and, when entering
// audiobook mode, restores the last audiobook position; otherwise it does
// nothing. Until the audiobook subsystem binds playerModeToggleProvider, the
// default only stores the other mode (and only while audiobook mode is
// available), reporting once that it is unbound.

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
