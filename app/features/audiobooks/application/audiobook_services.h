#pragma once
// What the root view uses of the audiobook subsystem beyond the player: the
// availability refresh and the continue-listening list.

#include "core/providers/provider.h"

namespace moravine {

class ProviderContainer;

// Queries the server's audiobook availability again
// (audiobookModeAvailableProvider is built anew).
void refreshAudiobookAvailability(ProviderContainer &container);

// The continue-listening list; invalidating it makes the next reader fetch it
// again. Until the audiobook pages are built it holds an empty placeholder
// (and reports once that it is unbound).
struct AudiobookContinueList {};

extern const Provider<AudiobookContinueList> audiobookContinueProvider;

}  // namespace moravine
