/*
 * Starts a scrape search per distinct request and wraps it in a loading holder for its watchers.
 */
#include "features/scrape/application/scrape_providers.h"

#include "core/network/local_track_ids.h"
#include "core/providers/provider_container.h"
#include "features/scrape/data/scrape_api.h"
#include "library/application/loading_holder.h"

namespace moravine {

const ProviderFamily<TracksAsyncValue<ScrapeSearchResult>, ScrapeSearchRequest> scrapeSearchProvider(
    QStringLiteral("scrapeSearchProvider"),
    [](ProviderRef &ref, const ScrapeSearchRequest &request) {
        const auto api = ref.watch(scrapeApiProvider);
        // Tracks with a local id go through query(), the others through search(); the two calls
        // take text and id in opposite order.
        auto search = isLocalTrackId(request.trackId) ? api->query(request.query, request.trackId)
                                                      : api->search(request.trackId, request.query);
        return loadingHolder(ref, std::move(search));
    },
    ProviderLifetime::autoDispose);

}  // namespace moravine
