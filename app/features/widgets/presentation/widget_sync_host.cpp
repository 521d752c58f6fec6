/*
 * Starts widget syncing once QML has finished building the item; later hosts read the same
 * keep-alive provider and get the running service.
 */
#include "features/widgets/presentation/widget_sync_host.h"

#include "core/providers/provider_container.h"
#include "features/widgets/application/widget_sync_service.h"

namespace moravine {

WidgetSyncHost::WidgetSyncHost(QQuickItem *parent) : QQuickItem(parent) {}

void WidgetSyncHost::componentComplete() {
    QQuickItem::componentComplete();
    ProviderContainer::instance().read(widgetSyncServiceProvider);
}

}  // namespace moravine
