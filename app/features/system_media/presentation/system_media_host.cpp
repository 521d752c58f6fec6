#include "features/system_media/presentation/system_media_host.h"

#include "features/system_media/application/system_media_controller.h"

namespace moravine {

SystemMediaHost::SystemMediaHost(QQuickItem *parent) : QQuickItem(parent) {}

void SystemMediaHost::componentComplete() {
    QQuickItem::componentComplete();
    // Listening keeps the controller built: a mode change rebuilds it at
    // once instead of leaving the platform with the disposed one.
    _controller = ProviderContainer::instance().listen<SystemMediaController>(
        systemMediaControllerProvider, [](const std::shared_ptr<SystemMediaController> &) {}, false);
}

}  // namespace moravine
