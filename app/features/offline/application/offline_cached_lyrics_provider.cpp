/*
 * Fallback for the cached-lyrics family while nothing is bound to it: each read logs a warning and
 * yields a value already settled to no lyrics.
 */
#include "features/offline/application/offline_cached_lyrics_provider.h"

#include "core/providers/provider_container.h"
#include "core/providers/provider_unbound.h"

namespace moravine {

const ProviderFamily<OfflineCachedLyricsValue, QString> offlineCachedLyricsProvider(
    QStringLiteral("offlineCachedLyricsProvider"),
    [](ProviderRef &, const QString &) {
        warnProviderUnbound(QStringLiteral("offline"), QStringLiteral("offlineCachedLyricsProvider"));
        auto value = std::make_shared<OfflineCachedLyricsValue>();
        // Settled at once, or a watcher would stay on loading.
        value->setValue(std::nullopt);
        return value;
    },
    ProviderLifetime::autoDispose);

}  // namespace moravine
