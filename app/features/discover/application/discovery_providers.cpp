/*
 * Feeds discovery into the provider graph from two sources: the server's recommendations and a
 * short head of the current library. Each provider starts a coroutine and passes it to
 * loadingHolder, so readers get a value with a loading, error or data state. Dependencies are
 * taken with ref.watch, which ties the pool to the current library id.
 */
#include "features/discover/application/discovery_providers.h"

#include "core/providers/provider_container.h"
#include "features/discover/data/discovery_api.h"
#include "library/application/current_library_controller.h"
#include "library/application/loading_holder.h"
#include "library/data/tracks_api.h"

namespace moravine {

const Provider<TracksAsyncValue<DiscoveryData>> discoveryProvider(
    QStringLiteral("discoveryProvider"),
    [](ProviderRef &ref) {
        const auto api = ref.watch(discoveryApiProvider);
        return loadingHolder(ref, api->fetchDiscovery());
    },
    ProviderLifetime::keepAlive);

namespace {

// Both arguments are taken by value because the coroutine still needs the API after the provider's
// function has returned.
QCoro::Task<QList<Track>> firstTracksOf(std::shared_ptr<TracksApi> api, QString libraryId) {
    TrackPageRequest request;
    request.limit = kDiscoveryPoolSize;
    request.offset = 0;
    if (!libraryId.isEmpty()) request.libraryId = libraryId;
    auto fetching = api->fetchTracksPage(request);
    TracksPageResult page = co_await std::move(fetching);
    // A server without paging answers with everything: keep the head only.
    QList<Track> tracks = std::move(page.trackList.tracks);
    // With 45 tracks in the reply, indexes 30 to 44 go.
    if (tracks.size() > kDiscoveryPoolSize) tracks.erase(tracks.begin() + kDiscoveryPoolSize, tracks.end());
    tracks.squeeze();
    co_return tracks;
}

}  // namespace

const Provider<TracksAsyncValue<QList<Track>>> discoveryLibraryPoolProvider(
    QStringLiteral("discoveryLibraryPoolProvider"),
    [](ProviderRef &ref) {
        const auto api = ref.watch(tracksApiProvider);
        const QString library = ref.watch(currentLibraryIdProvider)->value();
        return loadingHolder(ref, firstTracksOf(api, library));
    },
    ProviderLifetime::autoDispose);

}  // namespace moravine
