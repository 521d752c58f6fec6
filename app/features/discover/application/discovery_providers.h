#pragma once
// The discovery data, as the rest of the app reaches it (the discovery page
// and the player's information panel). Fetched on first read and kept while
// the app runs; invalidating discoveryProvider (pull-to-refresh, every
// sign-in) makes the next reader fetch it again.

#include "core/providers/provider.h"
#include "features/discover/domain/discovery_data.h"
#include "library/application/tracks_async_value.h"
#include "library/domain/track.h"

namespace moravine {

extern const Provider<TracksAsyncValue<DiscoveryData>> discoveryProvider;

// The library pool of the discovery page: the first tracks (at most
// kDiscoveryPoolSize, in the server's default order) of the current
// library, for the rails the server left empty. One page, whatever the
// library's size; loaded while watched, again when the library changes.
inline constexpr int kDiscoveryPoolSize = 30;
extern const Provider<TracksAsyncValue<QList<Track>>> discoveryLibraryPoolProvider;

}  // namespace moravine
