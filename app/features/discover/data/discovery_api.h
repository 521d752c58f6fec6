#pragma once
// DiscoveryApi: the server's recommendation lists (GET /api/v1/discovery).
// Failures of the request or of reading the body reach the caller as
// ApiError. A call may outlive the API object: it keeps the client alive.

#include "core/providers/provider.h"
#include "features/discover/domain/discovery_data.h"

#include <memory>

#include <qcoro/qcorotask.h>

namespace moravine {

class HttpClient;

class DiscoveryApi {
public:
    explicit DiscoveryApi(std::shared_ptr<HttpClient> client) : _client(std::move(client)) {}

    QCoro::Task<DiscoveryData> fetchDiscovery() const;

private:
    std::shared_ptr<HttpClient> _client;
};

// Built on the shared HTTP client and rebuilt with it.
extern const Provider<DiscoveryApi> discoveryApiProvider;

}  // namespace moravine
