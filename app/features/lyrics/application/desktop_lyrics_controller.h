#pragma once
// The desktop lyric panel as other features switch it.
//
// Until the panel is built and bound to desktopLyricsControllerProvider, the
// provider holds this base class: the panel is off and switching it does
// nothing (reported once as unbound).

#include "core/providers/provider.h"

#include <QObject>

#include <qcoro/qcorotask.h>

namespace moravine {

class DesktopLyricsController : public QObject {
    Q_OBJECT
public:
    ~DesktopLyricsController() override = default;

    virtual bool isEnabled() const { return false; }
    virtual QCoro::Task<void> enable();
    virtual QCoro::Task<void> disable();

Q_SIGNALS:
    void stateChanged();
};

extern const Provider<DesktopLyricsController> desktopLyricsControllerProvider;

}  // namespace moravine
