#pragma once
// What the player page does with the desktop lyric panel: shows whether it
// is on, turns it on and off, and asks for its status again when the window
// comes back to the foreground. The player owns this port; the lyrics
// feature defines the provider over its DesktopLyricsController
// (features/lyrics/application/desktop_lyrics_switch_binding.cpp).

#include "core/providers/provider.h"

#include <QObject>

#include <functional>

#include <qcoro/qcorotask.h>

namespace moravine {

class DesktopLyricsSwitch {
public:
    virtual ~DesktopLyricsSwitch() = default;

    virtual bool isEnabled() const = 0;
    virtual QCoro::Task<void> enable() = 0;
    virtual QCoro::Task<void> disable() = 0;
    virtual QCoro::Task<void> refreshStatus() = 0;
    // Calls `changed` at every change of the panel's state while `context`
    // lives.
    virtual void onStateChanged(QObject *context, std::function<void()> changed) = 0;
};

extern const Provider<DesktopLyricsSwitch> desktopLyricsSwitchProvider;

}  // namespace moravine
