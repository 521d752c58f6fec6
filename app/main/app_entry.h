#pragma once
// The application library's one entry: the host calls runApp() once its main
// window exists, handing over the view to fill and its end of the messenger.

class QQuickView;

namespace moravine {

class BinaryMessenger;

// Starts the application in `view`, in this order: the media engine's
// one-time set-up (libmpv itself is opened by the first player), the glass
// shader's background preload (one console line when it is done), the
// diagnostic log sink, then the root view (PlayerApp, main/Main.qml) with the
// entry's two provider bindings (app_bindings.h). Nothing else is created
// eagerly. `messenger` is the app's end of the channel pair shared with the
// host; it must outlive the application.
void runApp(QQuickView &view, BinaryMessenger &messenger);

// The app's end of the messenger, once runApp() has run (null before).
BinaryMessenger *appMessenger();

}  // namespace moravine
