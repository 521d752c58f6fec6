/*
 * Supplies a platform whose operations finish at once without effect, and a keep-alive provider
 * that builds it and ties its disposal to the provider's own.
 */
#include "features/system_media/application/system_media_platform.h"

#include "core/providers/provider_container.h"

namespace moravine {

QCoro::Task<void> UnsupportedSystemMediaPlatform::publish(SystemMediaState) { co_return; }
QCoro::Task<void> UnsupportedSystemMediaPlatform::clear() { co_return; }
QCoro::Task<void> UnsupportedSystemMediaPlatform::setConcurrentPlaybackEnabled(bool) { co_return; }
QCoro::Task<void> UnsupportedSystemMediaPlatform::afterAction() { co_return; }

const Provider<SystemMediaPlatform> systemMediaPlatformProvider(
    QStringLiteral("systemMediaPlatformProvider"),
    [](ProviderRef &ref) -> std::shared_ptr<SystemMediaPlatform> {
        auto platform = std::make_shared<UnsupportedSystemMediaPlatform>();
        std::weak_ptr<SystemMediaPlatform> weak = platform;
        // The hook holds a weak pointer, so it does not prolong the platform's life; if the object
        // is already gone, dispose() is skipped.
        ref.onDispose([weak]() {
            if (auto p = weak.lock()) p->dispose();
        });
        return platform;
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
