#pragma once
// The application library's one entry: the host calls runApp() once its main
// window exists, handing over the view to fill and its end of the messenger.

class QQuickView;

namespace moravine {

class BinaryMessenger;

// Loads the root view into `view`. `messenger` is the app's end of the
// channel pair shared with the host; it must outlive the application.
void runApp(QQuickView &view, BinaryMessenger &messenger);

// The app's end of the messenger, once runApp() has run (null before).
BinaryMessenger *appMessenger();

}  // namespace moravine
