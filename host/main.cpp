#include "host_window.h"

#include <QGuiApplication>

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Moravine"));
    QGuiApplication::setOrganizationName(QStringLiteral("Moravine"));
    QGuiApplication::setQuitOnLastWindowClosed(true);

    moravine::MainHostWindow window;
    window.show();
    return app.exec();
}
