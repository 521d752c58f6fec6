/*
 * Gives the tray lyric controller's provider its fallback: building it logs a warning that the
 * provider is unbound and returns a default-constructed controller, which is then kept alive.
 */
#include "features/lyrics/application/lyrics_services.h"

#include "core/providers/provider_container.h"
#include "core/providers/provider_unbound.h"

namespace moravine {

const Provider<TaskbarLyricsController> taskbarLyricsControllerProvider(
    QStringLiteral("taskbarLyricsControllerProvider"),
    [](ProviderRef &) {
        warnProviderUnbound(QStringLiteral("lyrics"), QStringLiteral("taskbarLyricsControllerProvider"));
        return std::make_shared<TaskbarLyricsController>();
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
