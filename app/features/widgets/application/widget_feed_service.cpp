/*
 * Builds the keep-alive provider for the widget feed: its factory reports the missing binding, yet
 * still returns an object, so readers get a non-null service.
 */
#include "features/widgets/application/widget_feed_service.h"

#include "core/providers/provider_container.h"
#include "core/providers/provider_unbound.h"

namespace moravine {

const Provider<WidgetFeedService> widgetFeedServiceProvider(
    QStringLiteral("widgetFeedServiceProvider"),
    [](ProviderRef &) {
        warnProviderUnbound(QStringLiteral("widgets"), QStringLiteral("widgetFeedServiceProvider"));
        return std::make_shared<WidgetFeedService>();
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
