#pragma once
// SystemMediaHost: shows its children unchanged; the first time one is built
// it creates the system media controller (systemMediaControllerProvider),
// which then lives for the rest of the run.

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace moravine {

class SystemMediaHost : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit SystemMediaHost(QQuickItem *parent = nullptr);

protected:
    void componentComplete() override;
};

}  // namespace moravine
