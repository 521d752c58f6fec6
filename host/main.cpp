#include "host_window.h"

#include "main/app_entry.h"

#include <QFile>
#include <QApplication>
#include <QQuickWindow>
#include <cstdio>

namespace {
// Whether libmpv is mapped into this process.
bool libmpvMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libmpv");
}
}  // namespace

// Start-up: the Qt application (platform binding, event loop) first; the main
// window then hands its view to the app library, which sets up the media
// engine (LC_NUMERIC "C" now that the application exists; libmpv is opened
// by the first player, never on the way to the first frame), preloads the
// glass shader, installs the log sink and loads the root view.
int main(int argc, char *argv[]) {
    // The widget application: the tray lyric's icon and menu are widgets.
    QApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Moravine"));
    QGuiApplication::setOrganizationName(QStringLiteral("Moravine"));
    QGuiApplication::setQuitOnLastWindowClosed(true);

    moravine::MainHostWindow window;
    // The start-up benchmark measures launch to first frame: it sets this
    // variable, reads the line and the program ends right away. The line
    // also says whether libmpv was loaded on the way (it must not be).
    if (qEnvironmentVariableIsSet("MORAVINE_BENCH_FIRST_FRAME")) {
        QObject::connect(&window, &QQuickWindow::frameSwapped, &app, [] {
            const bool loaded = moravine::mediaLibraryLoaded() || libmpvMapped();
            std::printf("first-frame%s\n", loaded ? " libmpv-loaded" : "");
            std::fflush(stdout);
            QCoreApplication::exit(0);
        }, Qt::SingleShotConnection);
    }
    window.show();
    return app.exec();
}
