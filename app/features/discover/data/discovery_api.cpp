/*
 * Gets the recommendation lists with one request and parses the reply into DiscoveryData. The
 * method only hands its client to a free coroutine, which does the work and turns failures into
 * ApiError.
 */
#include "features/discover/data/discovery_api.h"

#include "core/diagnostics/diag_log.h"
#include "core/network/api_error.h"
#include "core/network/http_api_provider.h"
#include "core/network/http_client.h"
#include "core/network/http_client_provider.h"
#include "core/providers/provider_container.h"

namespace moravine {

namespace {

const QString kDiscoveryPath = QStringLiteral("/api/v1/discovery");

// The frame holds its own share of the client, so nothing after the wait reads a member of
// DiscoveryApi.
QCoro::Task<DiscoveryData> fetchDiscoveryImpl(std::shared_ptr<HttpClient> client) {
    // Parsing sits inside the try as well, so an exception from fromJson is logged and converted
    // like a failed request.
    try {
        auto send = client->send(HttpRequest::get(kDiscoveryPath));
        const HttpResponseData reply = co_await std::move(send);
        co_return DiscoveryData::fromJson(reply.json);
    } catch (...) {
        DiagLog::warn(QStringLiteral("discover"), QStringLiteral("fetch_discovery_failed"), {},
                      std::current_exception());
        throw ApiError::fromObject(std::current_exception());
    }
}

}  // namespace

QCoro::Task<DiscoveryData> DiscoveryApi::fetchDiscovery() const { return fetchDiscoveryImpl(_client); }

const Provider<DiscoveryApi> discoveryApiProvider(QStringLiteral("discoveryApiProvider"),
                                                  madeWithHttpClient<DiscoveryApi>(), ProviderLifetime::keepAlive);

}  // namespace moravine
