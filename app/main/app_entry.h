#pragma once
// The application library's one entry: the host calls runApp() once its main
// window exists, handing over the view to fill and its end of the messenger.

class QQuickView;

namespace moravine {

class BinaryMessenger;

// Starts the application in `view`, in this order: the view's colour set to
// the theme's page background (so the first frames are not black), the
// media engine's one-time set-up (libmpv itself is opened by the first
// player), the glass shader's background preload (one console line when it
// is done), the diagnostic log sink, then the root view (PlayerApp,
// main/Main.qml) with the entry's provider bindings (app_bindings.h).
// Nothing else is created eagerly; without a stored session the login
// page's types are read ahead on the engine's loader thread. `messenger` is the app's end of the
// channel pair shared with the host (appMessengerProvider hands it to the
// features); it must outlive the application.
void runApp(QQuickView &view, BinaryMessenger &messenger);

// Whether the media library (libmpv) has been loaded into the process. The
// host's start-up measurement reports it: nothing on the way to the first
// frame may load it.
bool mediaLibraryLoaded();

}  // namespace moravine
