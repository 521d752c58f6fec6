#pragma once
// The player mode in force: the mode the user chose, except that audiobook
// mode falls back to music while audiobooks are not available.

#include "core/providers/provider.h"
#include "features/preferences/domain/preference_enums.h"

namespace moravine {

// Whether the server offers audiobooks and the feature is on. Until the
// audiobook subsystem binds it: false.
extern const Provider<bool> audiobookModeAvailableProvider;

// playerModeProvider, with audiobook read as music while
// audiobookModeAvailableProvider is false; follows both.
extern const Provider<PlayerMode> effectivePlayerModeProvider;

}  // namespace moravine
