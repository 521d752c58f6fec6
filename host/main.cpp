#include "host_window.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <cstdio>

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Moravine"));
    QGuiApplication::setOrganizationName(QStringLiteral("Moravine"));
    QGuiApplication::setQuitOnLastWindowClosed(true);

    moravine::MainHostWindow window;
    // The start-up benchmark measures launch to first frame: it sets this
    // variable, reads the line and the program ends right away.
    if (qEnvironmentVariableIsSet("MORAVINE_BENCH_FIRST_FRAME")) {
        QObject::connect(&window, &QQuickWindow::frameSwapped, &app, [] {
            std::printf("first-frame\n");
            std::fflush(stdout);
            QCoreApplication::exit(0);
        }, Qt::SingleShotConnection);
    }
    window.show();
    return app.exec();
}
