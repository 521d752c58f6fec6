#include "features/tracks/data/tracks_api.h"

#include "core/diagnostics/diag_log.h"
#include "core/network/http_client.h"
#include "core/providers/provider_container.h"

namespace moravine {

namespace {

// The track APIs belong on the shared HTTP client of the app core (with its
// server address, credentials and failover). That client has no provider
// yet; until it is bound here, the APIs get a client without a server, so
// every call fails with a network error, and the first build says so once
// in the log.
std::shared_ptr<HttpClient> sharedClient() {
    static bool logged = false;
    if (!logged) {
        logged = true;
        DiagLog::warn(QStringLiteral("tracks"), QStringLiteral("provider_unbound"),
                      {{"provider", "httpClientProvider"}});
    }
    return std::make_shared<HttpClient>(HttpClientOptions{});
}

}  // namespace

const Provider<TracksApi> tracksApiProvider(
    QStringLiteral("tracksApiProvider"), [](ProviderRef &) { return std::make_shared<TracksApi>(sharedClient()); },
    ProviderLifetime::keepAlive);

const Provider<TrackPlaybackFailureApi> trackPlaybackFailureApiProvider(
    QStringLiteral("trackPlaybackFailureApiProvider"),
    [](ProviderRef &) { return std::make_shared<TrackPlaybackFailureApi>(sharedClient()); },
    ProviderLifetime::keepAlive);

}  // namespace moravine
