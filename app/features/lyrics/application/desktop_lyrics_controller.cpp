#include "features/lyrics/application/desktop_lyrics_controller.h"

#include "core/providers/provider_container.h"
#include "core/providers/provider_unbound.h"

namespace moravine {

namespace {
QCoro::Task<void> nothing() {
    warnProviderUnbound(QStringLiteral("lyrics"), QStringLiteral("desktopLyricsControllerProvider"));
    co_return;
}
}  // namespace

QCoro::Task<void> DesktopLyricsController::enable() { return nothing(); }
QCoro::Task<void> DesktopLyricsController::disable() { return nothing(); }

const Provider<DesktopLyricsController> desktopLyricsControllerProvider(
    QStringLiteral("desktopLyricsControllerProvider"),
    [](ProviderRef &ref) {
        auto controller = std::make_shared<DesktopLyricsController>();
        ref.bindChanges(controller.get(), &DesktopLyricsController::stateChanged);
        return controller;
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
