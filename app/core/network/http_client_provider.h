#pragma once
// The shared HTTP client of the whole process and its two counters.
//
//   auto client = ProviderContainer::instance().read(httpClientProvider);
//   const QJsonValue body = co_await client->getJson("/api/v1/tracks");
//
// The client is made once (connect 8 s, receive 15 s, no send limit,
// statuses 200..299 accepted) and closed, cancelling open requests, when its
// provider is disposed. It reads the server configuration at every request
// and is never rebuilt when the configuration changes. Its interceptor
// (ServerApiInterceptor) adds the session's bearer token, the fnOS relay
// cookies, endpoint failover, the fnOS re-login and the session rejection.

#include "core/network/http_client.h"
#include "core/providers/provider.h"

#include <QObject>

namespace moravine {

// An integer that starts at 0 with the process and only grows.
class GenerationCounter : public QObject {
    Q_OBJECT
public:
    int value() const { return _value; }
    void increment();

Q_SIGNALS:
    void changed(int value);

private:
    int _value = 0;
};

// Increased each time a 401 rejects the current session: the sign-in
// controller signs out when it changes.
extern const Provider<GenerationCounter> unauthorizedGenerationProvider;
// Increased after every accepted response to a request that carried the
// session's bearer token: the sign-in controller goes back online.
extern const Provider<GenerationCounter> authenticatedRequestGenerationProvider;

extern const Provider<HttpClient> httpClientProvider;

// The shared client's defaults.
HttpClientOptions sharedHttpClientOptions();

}  // namespace moravine
