#include "main/app_entry.h"

#include "core/artwork/artwork_image_provider.h"
#include "core/widgets/liquid_glass_shader.h"
#include "embedding/binary_messenger.h"

#include <QDebug>
#include <QQmlEngine>
#include <QQuickView>
#include <QUrl>

namespace moravine {

namespace {
BinaryMessenger *g_messenger = nullptr;

// Loads the glass shader in the background and reports what the renderer
// offers once that is known. Never awaited.
QCoro::Task<void> preloadGlassShader() {
    try {
        co_await LiquidGlassShader::preload();
    } catch (...) {
        // The loader records its own failures; describeSupport() shows them.
    }
    qDebug().noquote() << QStringLiteral("Moravine liquid glass: ") + LiquidGlassShader::describeSupport();
}
}  // namespace

BinaryMessenger *appMessenger() { return g_messenger; }

void runApp(QQuickView &view, BinaryMessenger &messenger) {
    g_messenger = &messenger;
    preloadGlassShader();
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Every server image a view shows goes through the artwork cache.
    view.engine()->addImageProvider(QLatin1String(ArtworkImageProvider::providerName), new ArtworkImageProvider);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Moravine/main/Main.qml")));
}

}  // namespace moravine
