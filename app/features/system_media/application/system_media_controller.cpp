#include "features/system_media/application/system_media_controller.h"

#include "core/providers/provider_container.h"
#include "core/providers/provider_unbound.h"

namespace moravine {

const Provider<SystemMediaController> systemMediaControllerProvider(
    QStringLiteral("systemMediaControllerProvider"),
    [](ProviderRef &) {
        warnProviderUnbound(QStringLiteral("system_media"), QStringLiteral("systemMediaControllerProvider"));
        return std::make_shared<SystemMediaController>();
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
