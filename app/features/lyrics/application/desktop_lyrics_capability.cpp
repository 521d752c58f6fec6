#include "features/lyrics/application/desktop_lyrics_capability.h"

#include "core/providers/provider_container.h"
#include "features/lyrics/desktop_lyrics/desktop_lyrics_overlay.h"

namespace moravine {

namespace {

QCoro::Task<LyricsOverlayCapability> askCapability(std::shared_ptr<DesktopLyricsOverlay> overlay) {
    try {
        auto getCapability = overlay->getCapability();
        co_return co_await std::move(getCapability);
    } catch (...) {
        co_return LyricsOverlayCapability::unavailable();
    }
}

}  // namespace

const Provider<TracksAsyncValue<LyricsOverlayCapability>> desktopLyricsCapabilityProvider(
    QStringLiteral("desktopLyricsCapabilityProvider"),
    [](ProviderRef &ref) {
        auto holder = std::make_shared<TracksAsyncValue<LyricsOverlayCapability>>();
        ref.bindChanges(holder.get(), &TracksAsyncNotifier::changed);
        TracksAsyncValue<LyricsOverlayCapability>::settleFrom(holder, askCapability(ref.read(desktopLyricsOverlayProvider)));
        return holder;
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
