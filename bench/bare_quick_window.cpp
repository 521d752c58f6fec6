// A bare Qt Quick window: the baseline of the start-up benchmark. It shows a
// coloured rectangle with a line of text, prints "first-frame" once the first
// frame is on screen and exits.
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <cstdio>

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    QQmlComponent component(view.engine());
    component.setData("import QtQuick\nRectangle { color: '#090B13'; Text { anchors.centerIn: parent; text: 'Hello'; color: 'white' } }",
                      QUrl());
    auto *root = qobject_cast<QQuickItem *>(component.create());
    view.setContent(QUrl(), &component, root);
    view.resize(1200, 780);
    QObject::connect(&view, &QQuickWindow::frameSwapped, &app, [] {
        std::printf("first-frame\n");
        std::fflush(stdout);
        QCoreApplication::exit(0);
    }, Qt::SingleShotConnection);
    view.show();
    return app.exec();
}
