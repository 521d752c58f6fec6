#include "features/lyrics/application/lyrics_services.h"

#include "core/providers/provider_container.h"
#include "core/providers/provider_unbound.h"

namespace moravine {

const Provider<OnlineLyricsController> onlineLyricsControllerProvider(
    QStringLiteral("onlineLyricsControllerProvider"),
    [](ProviderRef &) {
        warnProviderUnbound(QStringLiteral("lyrics"), QStringLiteral("onlineLyricsControllerProvider"));
        return std::make_shared<OnlineLyricsController>();
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
