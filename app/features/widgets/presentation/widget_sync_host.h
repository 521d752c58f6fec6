#pragma once
// WidgetSyncHost: shows its children unchanged; the first time one is
// built it starts the home-screen widget feed service (widgetSyncServiceProvider),
// which then lives for the rest of the run.
//
//   WidgetSyncHost { anchors.fill: parent; Content { anchors.fill: parent } }

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace moravine {

class WidgetSyncHost : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit WidgetSyncHost(QQuickItem *parent = nullptr);

protected:
    void componentComplete() override;
};

}  // namespace moravine
