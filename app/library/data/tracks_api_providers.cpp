/*
 * Defines the two long-lived providers through which callers obtain the track clients. Both are
 * namespace-scope objects built during static initialization, so another source file's static
 * initializer must not read them: the order between files is unspecified.
 */
#include "library/data/tracks_api.h"

#include "core/network/http_api_provider.h"
#include "core/network/http_client_provider.h"
#include "core/providers/provider_container.h"

namespace moravine {

const Provider<TracksApi> tracksApiProvider(QStringLiteral("tracksApiProvider"),
                                            madeWithHttpClient<TracksApi>(), ProviderLifetime::keepAlive);

const Provider<TrackPlaybackFailureApi> trackPlaybackFailureApiProvider(QStringLiteral("trackPlaybackFailureApiProvider"),
                                                                        madeWithHttpClient<TrackPlaybackFailureApi>(),
                                                                        ProviderLifetime::keepAlive);

}  // namespace moravine
