#include "features/scrape/application/scrape_providers.h"

#include "core/network/local_track_ids.h"
#include "core/providers/provider_container.h"
#include "features/scrape/data/scrape_api.h"

namespace moravine {

const ProviderFamily<TracksAsyncValue<ScrapeSearchResult>, ScrapeSearchRequest> scrapeSearchProvider(
    QStringLiteral("scrapeSearchProvider"),
    [](ProviderRef &ref, const ScrapeSearchRequest &request) {
        const auto api = ref.watch(scrapeApiProvider);
        auto holder = std::make_shared<TracksAsyncValue<ScrapeSearchResult>>();
        ref.bindChanges(holder.get(), &TracksAsyncNotifier::changed);
        auto search = isLocalTrackId(request.trackId) ? api->query(request.query, request.trackId)
                                                      : api->search(request.trackId, request.query);
        TracksAsyncValue<ScrapeSearchResult>::settleFrom(holder, std::move(search));
        return holder;
    },
    ProviderLifetime::autoDispose);

}  // namespace moravine
