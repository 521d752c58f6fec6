#include "host_window.h"

#include "desktop_lyrics/desktop_lyrics_window_plugin.h"
#include "global_shortcut_plugin.h"
#include "taskbar_lyrics/taskbar_lyrics_plugin.h"
#include "main/app_entry.h"

#include <QCoreApplication>

namespace moravine {

MainHostWindow::MainHostWindow() {
    auto [app, host] = BinaryMessenger::createPair(QStringLiteral("app"), QStringLiteral("host"));
    _appMessenger = std::move(app);
    _hostMessenger = std::move(host);
    _registry = std::make_unique<PluginRegistry>(_hostMessenger.get());

    setTitle(QStringLiteral("Moravine"));
    setMinimumSize(QSize(480, 360));
    // The frame is ours: keep it after the app's view is loaded.
    const QSize frame(kInitialWidth, kInitialHeight);
    resize(frame);
    runApp(*this, *_appMessenger);
    resize(frame);

    registerGeneratedPlugins(*_registry);

    // The native plug-ins, each on the host's end of the messenger.
    _nativePlugins.push_back(std::make_unique<TaskbarLyricsPlugin>(_hostMessenger.get()));
    _nativePlugins.push_back(std::make_unique<DesktopLyricsWindowPlugin>(_hostMessenger.get()));
    _nativePlugins.push_back(std::make_unique<GlobalShortcutPlugin>(_hostMessenger.get()));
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
