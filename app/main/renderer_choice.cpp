/*
 * Picks the scene graph in two steps that share no state: chooseRenderer turns an override text
 * and a driver name into a choice, and applyRenderer puts it into effect through process-wide
 * settings. The driver name can come from probeGlRenderer, whose failures all yield an empty name,
 * which matches no rasteriser and so leaves the default.
 */
#include "main/renderer_choice.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace moravine {

RendererChoice rendererOverride(const QString &value) {
    // " GL " becomes "gl" here and selects openGl.
    const QString name = value.trimmed().toLower();
    if (name == QLatin1String("gl") || name == QLatin1String("opengl")) return RendererChoice::openGl;
    if (name == QLatin1String("software")) return RendererChoice::software;
    return RendererChoice::keepDefault;
}

bool isSoftwareRasteriser(const QByteArray &glRenderer) {
    // Mesa's gallium rasterisers ("llvmpipe (LLVM 15.0.6, 256 bits)",
    // "softpipe"), its classic one ("Software Rasterizer", the swrast
    // driver), Google's SwiftShader and Windows' fallback adapter.
    static const char *const names[] = {"llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader",
                                        "microsoft basic render"};
    // The table is in lower case, so the name must be too; a substring match then ignores version
    // details around it.
    const QByteArray lower = glRenderer.toLower();
    for (const char *name : names)
        if (lower.contains(name)) return true;
    return false;
}

RendererChoice chooseRenderer(const QString &overrideValue, const QByteArray &glRenderer) {
    // An explicit "gl" wins even when the driver is llvmpipe.
    const RendererChoice asked = rendererOverride(overrideValue);
    if (asked != RendererChoice::keepDefault) return asked;
    return isSoftwareRasteriser(glRenderer) ? RendererChoice::software : RendererChoice::keepDefault;
}

QByteArray probeGlRenderer() {
    QOffscreenSurface surface;
    surface.create();
    if (!surface.isValid()) return {};
    // Declared after the surface, so it is destroyed before it.
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface)) return {};
    const auto *name = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    // Copies the driver's string while the context is still current; a null result becomes an
    // empty name.
    const QByteArray renderer = name ? QByteArray(name) : QByteArray();
    context.doneCurrent();
    return renderer;
}

void applyRenderer(RendererChoice choice) {
    switch (choice) {
    case RendererChoice::keepDefault:
        return;
    case RendererChoice::openGl:
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        return;
    case RendererChoice::software:
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        // Read by the platform once, at the first frame asked for.
        if (!qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME")) qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
        return;
    }
}

}  // namespace moravine
