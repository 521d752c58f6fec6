#pragma once
// The factory of the providers of the server's HTTP APIs: each is made over
// the shared HTTP client, which its provider watches.
//
//   const Provider<ScrapeApi> scrapeApiProvider(QStringLiteral("scrapeApiProvider"),
//                                               madeWithHttpClient<ScrapeApi, HttpScrapeApi>(),
//                                               ProviderLifetime::keepAlive);

#include "core/network/http_client_provider.h"
#include "core/providers/provider_container.h"

#include <memory>

namespace moravine {

// The factory of a provider of `Api`: an `Impl` made with the shared client.
template <typename Api, typename Impl = Api>
typename Provider<Api>::Factory madeWithHttpClient() {
    return [](ProviderRef &ref) -> std::shared_ptr<Api> { return std::make_shared<Impl>(ref.watch(httpClientProvider)); };
}

}  // namespace moravine
