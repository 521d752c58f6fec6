#include "features/discover/application/discovery_providers.h"

#include "core/providers/provider_container.h"
#include "features/discover/data/discovery_api.h"

namespace moravine {

const Provider<TracksAsyncValue<DiscoveryData>> discoveryProvider(
    QStringLiteral("discoveryProvider"),
    [](ProviderRef &ref) {
        const auto api = ref.watch(discoveryApiProvider);
        auto holder = std::make_shared<TracksAsyncValue<DiscoveryData>>();
        ref.bindChanges(holder.get(), &TracksAsyncNotifier::changed);
        TracksAsyncValue<DiscoveryData>::settleFrom(holder, api->fetchDiscovery());
        return holder;
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
