#include "file_dialog_fallback.h"
#include "first_view_probe.h"
#include "host_window.h"
#include "single_instance.h"

#include "main/app_entry.h"

#include <QFile>
#include <QIcon>
#include <QApplication>
#include <QQuickWindow>
#include <cstdio>
#include <cstring>

namespace {
// The libraries mapped into this process (empty if unreadable).
QByteArray mappedFiles() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}
}  // namespace

// Start-up: the Qt application (platform binding, event loop) first; the main
// window then hands its view to the app library, which sets up the media
// engine (LC_NUMERIC "C" now that the application exists; libmpv is opened
// by the first player, never on the way to the first frame), preloads the
// glass shader, installs the log sink and loads the root view.
int main(int argc, char *argv[]) {
    moravine::prepareProcessHeap();
    // The terminal shows only what is really wrong; `--verbose` (or a
    // developer's QT_LOGGING_RULES) shows everything. The diagnostic log keeps
    // every line either way.
    bool verbose = qEnvironmentVariableIsSet("QT_LOGGING_RULES");
    for (int i = 1; i < argc; ++i) {
        verbose = verbose || std::strcmp(argv[i], "--verbose") == 0;
        // The program's name and version, and nothing else started.
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Moravine %s\n", moravine::appVersion().toUtf8().constData());
            return 0;
        }
    }
    moravine::installLogOutput(verbose);

    // The widget application: the tray lyric's icon and menu are widgets.
    QApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Moravine"));
    QGuiApplication::setOrganizationName(QStringLiteral("Moravine"));
    // The installed desktop entry (app.moravine.moravine.desktop) and its
    // icon: launchers, the task bar and the media panel show the program by
    // them. The application name is the class of the window under X11, the
    // entry's StartupWMClass.
    QGuiApplication::setDesktopFileName(QStringLiteral("app.moravine.moravine"));
    QGuiApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("moravine")));
    QGuiApplication::setQuitOnLastWindowClosed(true);
    // The page index and the font database, on threads of their own while
    // the window is being made.
    const moravine::StartPreparation preparation;
    // Without the desktop portal, files are chosen in Qt's own dialog.
    moravine::installFileDialogFallback();

    // One copy per user: a second start raises the running window and ends.
    moravine::SingleInstance instance;
    if (instance.claim() != moravine::SingleInstance::Claim::first) return 0;

    moravine::MainHostWindow window;
    QObject::connect(&instance, &moravine::SingleInstance::activationRequested, &window, [&window] {
        window.show();
        window.raise();
        window.requestActivate();
    });
    // The start-up benchmark measures launch to the first frame and to the
    // first complete view (the login form or the shell): it sets this
    // variable and reads the two lines; the program ends after the second.
    // The first line also says whether that frame was already complete and
    // whether libmpv or OpenSSL's libcrypto was loaded on the way (neither
    // may be: both are opened on first use).
    if (qEnvironmentVariableIsSet("MORAVINE_BENCH_FIRST_FRAME")) {
        auto *probe = new moravine::FirstViewProbe(window);
        // Both on the thread that presented the frame: print at once.
        QObject::connect(probe, &moravine::FirstViewProbe::firstFrame, probe, [](bool complete) {
            const QByteArray maps = mappedFiles();
            const bool mpv = moravine::mediaLibraryLoaded() || maps.contains("libmpv");
            const bool crypto = maps.contains("libcrypto.so");
            std::printf("first-frame%s%s%s\n", complete ? " complete" : "", mpv ? " libmpv-loaded" : "",
                        crypto ? " libcrypto-loaded" : "");
            std::fflush(stdout);
        }, Qt::DirectConnection);
        QObject::connect(probe, &moravine::FirstViewProbe::firstCompleteFrame, probe, [] {
            std::printf("first-complete-view\n");
            std::fflush(stdout);
            QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); },
                                      Qt::QueuedConnection);
        }, Qt::DirectConnection);
    }
    window.show();
    return app.exec();
}
