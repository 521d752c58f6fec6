#include "features/local_music/application/local_music_controller.h"

#include "core/providers/provider_container.h"
#include "core/providers/provider_unbound.h"

namespace moravine {

const Provider<LocalMusicController> localMusicControllerProvider(
    QStringLiteral("localMusicControllerProvider"),
    [](ProviderRef &ref) {
        warnProviderUnbound(QStringLiteral("local_music"), QStringLiteral("localMusicControllerProvider"));
        auto controller = std::make_shared<LocalMusicController>();
        ref.bindChanges(controller.get(), &LocalMusicController::stateChanged);
        return controller;
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
