#include "features/system_media/presentation/system_media_host.h"

#include "core/providers/provider_container.h"
#include "features/system_media/application/system_media_controller.h"

namespace moravine {

SystemMediaHost::SystemMediaHost(QQuickItem *parent) : QQuickItem(parent) {}

void SystemMediaHost::componentComplete() {
    QQuickItem::componentComplete();
    ProviderContainer::instance().read(systemMediaControllerProvider);
}

}  // namespace moravine
