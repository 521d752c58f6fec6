#pragma once
// The discovery data, as the rest of the app reaches it (the discovery page
// and the player's information panel). Fetched on first read and kept while
// the app runs; invalidating discoveryProvider (pull-to-refresh, every
// sign-in) makes the next reader fetch it again.

#include "core/providers/provider.h"
#include "features/discover/domain/discovery_data.h"
#include "library/application/tracks_async_value.h"

namespace moravine {

extern const Provider<TracksAsyncValue<DiscoveryData>> discoveryProvider;

}  // namespace moravine
