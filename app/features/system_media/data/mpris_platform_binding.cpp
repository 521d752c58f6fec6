/*
 * Installs an MPRIS platform as the value of the system media platform provider and ties its
 * disposal to the provider's. Options that bring no artwork resolver get one that looks beside a
 * local file or asks the artwork cache repository read from the container.
 */
#include "features/system_media/data/mpris_platform_binding.h"

#include "core/artwork/artwork_providers.h"
#include "core/providers/provider_container.h"

#include <QPointer>

namespace moravine {

namespace {

const QLatin1StringView kMprisPlatformBindingLocalPrefix{"local:"};

QCoro::Task<std::optional<QUrl>> resolveFromCache(QPointer<ProviderContainer> container, QString url,
                                                  QString mediaId) {
    // Handled before the container check, so local artwork needs no live container:
    // "local:/music/a.flac" is looked up as "/music/a.flac".
    if (mediaId.startsWith(kMprisPlatformBindingLocalPrefix)) co_return findLocalArtwork(mediaId.mid(kMprisPlatformBindingLocalPrefix.size()));
    if (!container) co_return std::nullopt;
    const auto holder = container->read(artworkCacheRepositoryProvider);
    if (!holder || !holder->repository) co_return std::nullopt;
    // This shared copy keeps the repository alive across the co_await, even if the provider drops
    // its holder meanwhile.
    std::shared_ptr<ArtworkCacheRepository> repository = holder->repository;
    ArtworkCacheRequest request;
    request.url = url;
    request.source = mediaId;
    auto task = repository->resolve(request);
    co_return co_await std::move(task);
}

}  // namespace

void bindMprisSystemMediaPlatform(ProviderContainer &container, MprisOptions options) {
    container.overrideProvider(systemMediaPlatformProvider,
                               [options](ProviderRef &ref) -> std::shared_ptr<SystemMediaPlatform> {
                                   // A fresh copy for each creation leaves the captured options
                                   // unchanged.
                                   MprisOptions o = options;
                                   if (!o.resolveArtwork) {
                                       QPointer<ProviderContainer> c(&ref.container());
                                       o.resolveArtwork = [c](QString url, QString mediaId) {
                                           return resolveFromCache(c, std::move(url), std::move(mediaId));
                                       };
                                   }
                                   auto platform = std::make_shared<MprisSystemMediaPlatform>(std::move(o));
                                   std::weak_ptr<SystemMediaPlatform> weak = platform;
                                   // The weak pointer keeps this callback from prolonging the
                                   // platform's life. If the platform is already gone, its
                                   // destructor has run dispose().
                                   ref.onDispose([weak]() {
                                       if (auto p = weak.lock()) p->dispose();
                                   });
                                   return platform;
                               });
}

}  // namespace moravine
