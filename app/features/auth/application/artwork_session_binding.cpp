// The artwork cache's view of the sign-in state: the published session's
// stable user id, or none while signed out or still loading. Watching the
// controller makes this (and with it the artwork repository) new on every
// change of the sign-in state.

#include "core/artwork/artwork_providers.h"
#include "core/providers/provider_container.h"
#include "features/auth/application/auth_controller.h"

namespace moravine {

const Provider<ArtworkSession> artworkSessionProvider(
    QStringLiteral("artworkSessionProvider"),
    [](ProviderRef &ref) {
        const std::shared_ptr<AuthController> auth = ref.watch(authControllerProvider);
        auto session = std::make_shared<ArtworkSession>();
        if (auth->state() && auth->state()->session) session->stableUserId = auth->state()->session->stableUserId();
        return session;
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
