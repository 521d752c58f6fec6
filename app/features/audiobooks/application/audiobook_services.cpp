/*
 * Turns the re-check into an invalidation of the availability provider, leaving the new request to
 * the container.
 */
#include "features/audiobooks/application/audiobook_services.h"

#include "core/providers/provider_container.h"
#include "features/audiobooks/application/audiobook_mode.h"

namespace moravine {

void refreshAudiobookAvailability(ProviderContainer &container) { container.invalidate(audiobookAvailabilityProvider); }

}  // namespace moravine
