#pragma once
// What the root view uses of the audiobook subsystem beyond the player: the
// availability re-check and the audiobook pages' data
// (audiobook_page_providers.h).

#include "features/audiobooks/application/audiobook_page_providers.h"

namespace moravine {

class ProviderContainer;

// Asks the server's audiobook availability again (the last answer stays in
// force until the new one arrives).
void refreshAudiobookAvailability(ProviderContainer &container);

}  // namespace moravine
