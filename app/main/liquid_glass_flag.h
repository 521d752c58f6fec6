#pragma once
// The glass preference (liquidGlassEnabledProvider) for QML. The root view
// places it above the whole application:
//
//     LiquidGlassScope.enabled: LiquidGlassFlag.enabled
//
// QML is told only when the flag changes.

#include "core/providers/provider_container.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace moravine {

class LiquidGlassFlag : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)

public:
    explicit LiquidGlassFlag(QObject *parent = nullptr);

    bool enabled() const { return _enabled; }

Q_SIGNALS:
    void enabledChanged();

private:
    void set(bool enabled);

    bool _enabled = false;
    ProviderSubscription _subscription;
};

}  // namespace moravine
