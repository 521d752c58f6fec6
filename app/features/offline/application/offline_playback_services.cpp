#include "features/offline/application/offline_playback_services.h"

#include "core/providers/provider_container.h"
#include "core/providers/provider_unbound.h"

namespace moravine {

namespace {
const QString kModule = QStringLiteral("offline");
}  // namespace

QCoro::Task<std::optional<QUrl>> NoopOfflinePlaybackSourceResolver::resolve(QString) { co_return std::nullopt; }

QCoro::Task<void> OfflineDownloadsController::downloadTrack(Track) {
    warnProviderUnbound(kModule, QStringLiteral("offlineDownloadsControllerProvider"));
    co_return;
}

QCoro::Task<void> PlaybackCacheController::cacheTrack(Track) {
    warnProviderUnbound(kModule, QStringLiteral("playbackCacheControllerProvider"));
    co_return;
}

const Provider<OfflinePlaybackSourceResolver> offlinePlaybackSourceResolverProvider(
    QStringLiteral("offlinePlaybackSourceResolverProvider"),
    [](ProviderRef &) -> std::shared_ptr<OfflinePlaybackSourceResolver> {
        warnProviderUnbound(kModule, QStringLiteral("offlinePlaybackSourceResolverProvider"));
        return std::make_shared<NoopOfflinePlaybackSourceResolver>();
    },
    ProviderLifetime::keepAlive);

const Provider<OfflineDownloadsController> offlineDownloadsControllerProvider(
    QStringLiteral("offlineDownloadsControllerProvider"),
    [](ProviderRef &) { return std::make_shared<OfflineDownloadsController>(); }, ProviderLifetime::keepAlive);

const Provider<PlaybackCacheController> playbackCacheControllerProvider(
    QStringLiteral("playbackCacheControllerProvider"),
    [](ProviderRef &) { return std::make_shared<PlaybackCacheController>(); }, ProviderLifetime::keepAlive);

const Provider<LocalMusicTracks> localMusicTracksProvider(
    QStringLiteral("localMusicTracksProvider"),
    [](ProviderRef &) {
        warnProviderUnbound(kModule, QStringLiteral("localMusicTracksProvider"));
        return std::make_shared<LocalMusicTracks>();
    },
    ProviderLifetime::keepAlive);

const Provider<bool> autoDownloadPlaybackProvider(
    QStringLiteral("autoDownloadPlaybackProvider"),
    [](ProviderRef &) {
        warnProviderUnbound(kModule, QStringLiteral("autoDownloadPlaybackProvider"));
        return std::make_shared<bool>(false);
    },
    ProviderLifetime::keepAlive);

const Provider<bool> autoCachePlaybackProvider(
    QStringLiteral("autoCachePlaybackProvider"),
    [](ProviderRef &) {
        warnProviderUnbound(kModule, QStringLiteral("autoCachePlaybackProvider"));
        return std::make_shared<bool>(false);
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
