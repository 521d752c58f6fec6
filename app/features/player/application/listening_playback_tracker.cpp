/*
 * Defines a listening tracker provider that warns it is unbound when it is built and yields the
 * no-op tracker, so a player reading it still gets an object to notify.
 */
#include "features/player/application/listening_playback_tracker.h"

#include "core/providers/provider_container.h"
#include "core/providers/provider_unbound.h"

namespace moravine {

const Provider<ListeningPlaybackTracker> listeningTrackerProvider(
    QStringLiteral("listeningTrackerProvider"),
    [](ProviderRef &) -> std::shared_ptr<ListeningPlaybackTracker> {
        warnProviderUnbound(QStringLiteral("player"), QStringLiteral("listeningTrackerProvider"));
        return std::make_shared<NoopListeningPlaybackTracker>();
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
