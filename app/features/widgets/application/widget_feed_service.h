#pragma once
// The home-screen widget feed service: created the first time
// WidgetSyncHost is shown, then kept for the rest of the run. Until the
// widget feed is built the provider holds a placeholder that does nothing
// (and reports once that it is unbound).

#include "core/providers/provider.h"

#include <QObject>

namespace moravine {

class WidgetFeedService : public QObject {
    Q_OBJECT
public:
    ~WidgetFeedService() override = default;
};

extern const Provider<WidgetFeedService> widgetFeedServiceProvider;

}  // namespace moravine
