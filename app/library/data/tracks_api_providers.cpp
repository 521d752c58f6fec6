#include "library/data/tracks_api.h"

#include "core/network/http_client_provider.h"
#include "core/providers/provider_container.h"

namespace moravine {

const Provider<TracksApi> tracksApiProvider(
    QStringLiteral("tracksApiProvider"),
    [](ProviderRef &ref) { return std::make_shared<TracksApi>(ref.watch(httpClientProvider)); },
    ProviderLifetime::keepAlive);

const Provider<TrackPlaybackFailureApi> trackPlaybackFailureApiProvider(
    QStringLiteral("trackPlaybackFailureApiProvider"),
    [](ProviderRef &ref) { return std::make_shared<TrackPlaybackFailureApi>(ref.watch(httpClientProvider)); },
    ProviderLifetime::keepAlive);

}  // namespace moravine
