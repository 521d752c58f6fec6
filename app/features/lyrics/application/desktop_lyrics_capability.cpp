/*
 * Publishes the panel's capability as an async value: one coroutine asks the overlay, and
 * `loadingHolder` wraps its task for the provider.
 */
#include "features/lyrics/application/desktop_lyrics_capability.h"

#include "core/providers/provider_container.h"
#include "features/lyrics/desktop_lyrics/desktop_lyrics_overlay.h"
#include "library/application/loading_holder.h"

namespace moravine {

namespace {

// Takes the overlay by value, so the coroutine frame owns a reference to it for as long as the
// answer is awaited.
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
        return loadingHolder(ref, askCapability(ref.read(desktopLyricsOverlayProvider)));
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
