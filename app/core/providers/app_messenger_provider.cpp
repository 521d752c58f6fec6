/*
 * Builds the fallback for an unbound provider: unless an override replaces the factory, it logs a
 * warning and returns an AppMessenger whose pointer is null.
 */
#include "core/providers/app_messenger_provider.h"

#include "core/providers/provider_unbound.h"
#include "embedding/binary_messenger.h"

namespace moravine {

const Provider<AppMessenger> appMessengerProvider(
    QStringLiteral("appMessengerProvider"),
    [](ProviderRef &) {
        warnProviderUnbound(QStringLiteral("providers"), QStringLiteral("appMessengerProvider"));
        return std::make_shared<AppMessenger>();
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
