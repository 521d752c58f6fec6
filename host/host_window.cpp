#include "host_window.h"

#include "desktop_lyrics/desktop_lyrics_window_plugin.h"
#include "global_shortcut_plugin.h"
#include "taskbar_lyrics/taskbar_lyrics_plugin.h"
#include "graphics_warm_up.h"
#include "session_bus_warm_up.h"
#include "main/app_entry.h"
#include "main/renderer_choice.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QScreen>

#include <optional>

namespace moravine {

// What is made before the window: the messengers, the registry, the engine
// and the app's root view.
struct MainHostWindow::Start {
    std::unique_ptr<BinaryMessenger> appMessenger;
    std::unique_ptr<BinaryMessenger> hostMessenger;
    std::unique_ptr<PluginRegistry> registry;
    std::unique_ptr<QQmlEngine> engine;
    PreparedRootView rootView;
    std::vector<std::unique_ptr<QObject>> nativePlugins;
};

// The app makes its root view while the window system's graphics set-up
// (on X11: loading the GL driver and making a probe context, most of the
// way to a first frame) runs on a thread of its own; the window, made after
// both, finds the set-up done. While the set-up still runs, the event loop
// runs the start-up's queued work (the sign-in state, the first page), so
// the host's plug-ins are registered before it: the app's first requests
// to the host are among that work. That work makes no window drawing with
// OpenGL (the lyric panel and the tray icon are raster windows).
// The set-up also learns the driver's name: on a driver that rasterises on
// the CPU the window draws with the software scene graph, which repaints
// only what changed (MORAVINE_RENDERER=gl|software decides instead).
MainHostWindow::Start MainHostWindow::_prepareStart() {
    // Both before the driver load: the bus's threads, then the plug-ins'
    // loading, need the dynamic loader, which the driver load holds.
    SessionBusWarmUp sessionBus;
    preloadStartModules();
    const QString rendererAsked = qEnvironmentVariable(kRendererVariable);
    const RendererChoice asked = rendererOverride(rendererAsked);
    // Software drawing needs no GL set-up; a renderer named needs no probe.
    std::optional<GraphicsWarmUp> warmUp;
    if (asked != RendererChoice::software) warmUp.emplace(asked == RendererChoice::keepDefault);
    Start start;
    start.engine = std::make_unique<QQmlEngine>();

    auto [app, host] = BinaryMessenger::createPair(QStringLiteral("app"), QStringLiteral("host"));
    start.appMessenger = std::move(app);
    start.hostMessenger = std::move(host);
    start.registry = std::make_unique<PluginRegistry>(start.hostMessenger.get());
    start.rootView = prepareApp(*start.engine, *start.appMessenger);

    registerGeneratedPlugins(*start.registry);
    // The native plug-ins, each on the host's end of the messenger.
    start.nativePlugins.push_back(std::make_unique<TaskbarLyricsPlugin>(start.hostMessenger.get()));
    start.nativePlugins.push_back(std::make_unique<DesktopLyricsWindowPlugin>(start.hostMessenger.get()));
    start.nativePlugins.push_back(std::make_unique<GlobalShortcutPlugin>(start.hostMessenger.get()));

    QByteArray glRenderer;
    if (warmUp) {
        warmUp->waitRunningEvents();
        glRenderer = warmUp->glRenderer();
    }
    applyRenderer(chooseRenderer(rendererAsked, glRenderer));
    return start;
}

MainHostWindow::MainHostWindow() : MainHostWindow(_prepareStart()) {}

MainHostWindow::MainHostWindow(Start &&start)
    : QQuickView(start.engine.get(), nullptr),
      _appMessenger(std::move(start.appMessenger)),
      _hostMessenger(std::move(start.hostMessenger)),
      _registry(std::move(start.registry)),
      _nativePlugins(std::move(start.nativePlugins)) {
    // The engine goes with the window, as a view's own engine does.
    start.engine.release()->setParent(this);

    setTitle(QStringLiteral("Moravine"));
    setMinimumSize(QSize(480, 360));
    // The frame is ours: keep it after the app's view is shown. It fits the
    // screen's available area (an 800 x 600 screen shows the whole window).
    // The window's frame counts where the platform knows it once the
    // window exists.
    create();
    const QRect available = screen() ? screen()->availableGeometry().marginsRemoved(frameMargins()) : QRect();
    const QRect frame = initialGeometry(available);
    setGeometry(frame);
    showRootView(*this, start.rootView);
    setGeometry(frame);
}

QRect MainHostWindow::initialGeometry(const QRect &available) {
    QRect frame(QPoint(0, 0), QSize(kInitialWidth, kInitialHeight));
    if (available.isEmpty()) return frame;
    frame.setSize(frame.size().boundedTo(available.size()));
    frame.moveCenter(available.center());
    // An odd leftover would put the centre half a pixel off: keep the frame
    // inside the area.
    frame.moveLeft(qMax(frame.left(), available.left()));
    frame.moveTop(qMax(frame.top(), available.top()));
    return frame;
}

MainHostWindow::~MainHostWindow() {
    // The view's QML may still refer to app objects: drop it first.
    setSource(QUrl());
    // Plug-ins go before the messengers they are registered on.
    _nativePlugins.clear();
}

bool MainHostWindow::event(QEvent *event) {
    const bool handled = QQuickView::event(event);
    // Closing the main window ends the program. The lyric panel is a
    // top-level window too and would otherwise keep it running.
    if (event->type() == QEvent::Close && event->isAccepted()) QCoreApplication::quit();
    return handled;
}

void registerGeneratedPlugins(PluginRegistry &registry) {
    // Platform facilities (file dialogs, secure store, preferences, URL
    // launcher) are linked into the app directly in this build; the
    // registry holds the host's own plug-ins, added as they are built.
    Q_UNUSED(registry);
}

}  // namespace moravine
