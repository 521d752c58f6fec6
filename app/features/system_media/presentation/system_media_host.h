#pragma once
// SystemMediaHost: shows its children unchanged; once built it keeps the
// system media controller (systemMediaControllerProvider) for as long as it
// lives. The provider builds a new controller whenever the effective player
// mode changes; the host's subscription has it built at once, so the
// desktop's media panel and keys always show and drive the player in force
// (the book in audiobook mode, the music otherwise).

#include "core/providers/provider_container.h"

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

private:
    ProviderSubscription _controller;
};

}  // namespace moravine
