#include "features/discover/application/discovery_providers.h"

#include "core/providers/provider_container.h"
#include "core/providers/provider_unbound.h"

namespace moravine {

const Provider<DiscoveryData> discoveryProvider(
    QStringLiteral("discoveryProvider"),
    [](ProviderRef &) {
        warnProviderUnbound(QStringLiteral("discover"), QStringLiteral("discoveryProvider"));
        return std::make_shared<DiscoveryData>();
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
