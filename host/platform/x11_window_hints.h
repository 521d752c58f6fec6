#pragma once
// The few X11 window-manager conventions (EWMH) Qt has no API for. All of
// them do nothing, or answer false, where the program does not run on X11.

class QWindow;

namespace moravine {

// Whether a compositing manager owns the _NET_WM_CM_S<n> selection of the
// default screen (only then do transparent windows look transparent).
bool x11CompositingManagerRunning();

// Puts `window` on every virtual desktop (_NET_WM_DESKTOP 0xFFFFFFFF): set
// on the window for the next map, and asked of the window manager for a
// window already shown.
void x11ShowOnAllDesktops(QWindow *window);

}  // namespace moravine
