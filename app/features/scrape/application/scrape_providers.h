#pragma once
// The shared metadata search: one search per distinct request (track id and
// terms) while something watches it. A track of this computer ("local:"
// id) is looked up by its terms alone; a server track by its id.
//
//   auto holder = container.read(scrapeSearchProvider(ScrapeSearchRequest{id, query}));
//   container.invalidate(scrapeSearchProvider(request));   // runs it again

#include "core/providers/provider.h"
#include "features/scrape/domain/scrape_models.h"
#include "library/application/tracks_async_value.h"

namespace moravine {

extern const ProviderFamily<TracksAsyncValue<ScrapeSearchResult>, ScrapeSearchRequest> scrapeSearchProvider;

}  // namespace moravine
