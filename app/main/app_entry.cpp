#include "main/app_entry.h"

#include "embedding/binary_messenger.h"

#include <QQmlEngine>
#include <QQuickView>
#include <QUrl>

namespace moravine {

namespace {
BinaryMessenger *g_messenger = nullptr;
}  // namespace

BinaryMessenger *appMessenger() { return g_messenger; }

void runApp(QQuickView &view, BinaryMessenger &messenger) {
    g_messenger = &messenger;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Moravine/main/Main.qml")));
}

}  // namespace moravine
