#pragma once
// The application library's entry: the host calls prepareApp() before its
// main window exists, handing over the engine and its end of the messenger,
// then showRootView() once the window is made.

#include <QString>

#include <memory>

class QQmlComponent;
class QQmlEngine;
class QObject;
class QQuickView;
class QThread;

namespace moravine {

class BinaryMessenger;

// The process's log output, set first thing at start-up (before the Qt
// application exists): credentials are redacted from every message, and the
// terminal shows only what is really wrong unless `verbose` (`--verbose`, or
// a developer's QT_LOGGING_RULES), which shows every message. The
// diagnostic log keeps every line either way.
void installLogOutput(bool verbose);

// How the heap hands memory back (settleProcessHeap), set first thing at
// start-up, before the process has threads.
void prepareProcessHeap();

// The version this build of the program is, as `moravine --version` prints
// it and the update check compares it.
QString appVersion();

// The catalogue's text for `key` in the language the app shows now, for the
// host's own menus and messages.
QString appText(const QString &key);

// The work of the start that needs nothing but the Qt application, each on a
// thread of its own from construction on, while the host claims its single
// instance, loads the first pages' plug-ins and makes the engine: the scan of
// the app's pages (RoutePageRegistry::startScan), which the first page's
// read-ahead looks up, and the font database (the system's font configuration
// read and its families listed), which the first texts need. Made once the
// application exists, before the main window; the destructor waits for the
// font database's thread.
class StartPreparation {
public:
    StartPreparation();
    ~StartPreparation();
    StartPreparation(const StartPreparation &) = delete;
    StartPreparation &operator=(const StartPreparation &) = delete;

private:
    std::unique_ptr<QThread> _fonts;
};

// Loads the plug-ins of the Qt Quick modules the first pages import and
// starts this thread's animation timer once. Both take the dynamic loader's
// lock the first time, which a graphics set-up running at the same time
// holds for most of 100 ms while it loads the GL driver: the host calls this
// before it starts one. The QML engine's imports later find the plug-ins
// loaded. A plug-in that is not found or fails is left to the engine, which
// reports it when the root view is loaded.
void preloadStartModules();

// The root view made by prepareApp(), not yet in a window.
struct PreparedRootView {
    QQmlComponent *component = nullptr;  // owned by the engine
    QObject *root = nullptr;             // null when the view failed to load
};

// Starts the application before its window exists, in this order: the
// log output's redaction of credentials, the media engine's one-time set-up (libmpv itself is opened by the first
// player), the diagnostic log sink, the entry's provider bindings
// (app_bindings.h), then the root view (PlayerApp, main/Main.qml), made on
// `engine` and returned without a window. Nothing else is created eagerly;
// without a stored session the login page's types are read ahead on the
// engine's loader thread. Asynchronous incubations wait for the window.
// `messenger` is the app's end of the channel pair shared with the host
// (appMessengerProvider hands it to the features); it must outlive the
// application. The host makes the root view while the window system's
// graphics set-up runs on another thread: nothing here may touch a window
// or the scene graph.
PreparedRootView prepareApp(QQmlEngine &engine, BinaryMessenger &messenger);

// Shows `rootView` in `view` (whose engine made it): the view's colour set to
// the theme's page background (so no frame is black), the root sized to the
// view, the view's incubation controller made the engine's, then the glass
// shader's background preload (one console line when it is done).
void showRootView(QQuickView &view, const PreparedRootView &rootView);

// Takes, on the engine's thread, the requests that a QML engine's loader
// thread is waiting for: reading a document's imports, the loader hands the
// set-up of each QML plug-in for the engine (its initializeEngine) to the
// engine's thread and waits until that thread has done it. Work on that
// thread while the loader reads the first page's types calls this between
// its steps, so that the loader waits one step at most instead of until the
// work is over. Only the loader's posted requests (QEvent::User) are
// delivered; nothing else of the start-up's queued work runs ahead of time.
void answerQmlLoader();

// Whether the media library (libmpv) has been loaded into the process. The
// host's start-up measurement reports it: nothing on the way to the first
// frame may load it.
bool mediaLibraryLoaded();

}  // namespace moravine
