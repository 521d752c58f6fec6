#include "features/offline/application/offline_playback_services.h"

#include "core/providers/provider_container.h"
#include "core/providers/provider_unbound.h"

namespace moravine {

namespace {
const QString kModule = QStringLiteral("offline");
}  // namespace

QCoro::Task<std::optional<QUrl>> NoopOfflinePlaybackSourceResolver::resolve(QString) { co_return std::nullopt; }

const Provider<LocalMusicTracks> localMusicTracksProvider(
    QStringLiteral("localMusicTracksProvider"),
    [](ProviderRef &) {
        warnProviderUnbound(kModule, QStringLiteral("localMusicTracksProvider"));
        return std::make_shared<LocalMusicTracks>();
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
