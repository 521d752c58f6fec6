#pragma once
// The glass shader program, loaded once per process in the background.
//
// preload() starts the load (or joins the one running, or returns at once
// when the program is already there); a failed load is tried again by the
// next preload(). Nothing is loaded when the renderer cannot run shader
// filters (the software scene graph, as on the offscreen platform).
//
// In Qt Quick a shader instance is a ShaderEffect item whose fragment
// shader is programUrl(); configureLiquidGlassShader() sets its uniforms.

#include "core/widgets/liquid_glass_optics.h"

#include <QObject>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

class LiquidGlassShader {
public:
    static QCoro::Task<void> preload();

    // The renderer runs shader filters and the program is loaded.
    static bool isSupported();
    // The same for a renderer using `graphicsApi` (a QSGRendererInterface::GraphicsApi).
    static bool isSupportedFor(int graphicsApi);
    static bool isLoaded();
    // The program to give a new ShaderEffect, or an empty URL when none is
    // loaded.
    static QUrl create();
    // Records why a shader instance could not be made (shown by describeSupport).
    static void recordFailure(const QString &error);

    // "isShaderFilterSupported=<bool> loaded=<bool>[ error=<failure>]".
    static QString describeSupport();

    // Whether the renderer supports shader filters. Uses an existing Qt Quick
    // window's renderer when there is one, else predicts what a new window
    // would use. Fills `error` and answers false when it cannot tell.
    static bool rendererSupportsShaderFilters(QString *error = nullptr);

    // The compiled program's resource (tests point it elsewhere). Changing
    // it forgets a loaded program.
    static QString programPath();
    static void setProgramPath(const QString &path);

    // Emits changed() whenever the loaded program or the failure changes.
    static QObject *notifier();

private:
    static QCoro::Task<void> _load();
};

class LiquidGlassShaderNotifier : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void changed();
};

// Sets the uniforms of the ShaderEffect `shader` for the given optics, size
// (logical pixels) and device pixel ratio (not positive counts as 1).
// Answers false when a uniform cannot be set (the item lacks it).
bool configureLiquidGlassShader(QObject *shader, const LiquidGlassOptics &optics, const QSizeF &size,
                                qreal devicePixelRatio);

// The corner radius the shader gets: 0 when the corners differ; the radius
// unchanged when the size is empty; else bounded to half the shorter side.
qreal liquidGlassUniformRadius(qreal topLeft, qreal topRight, qreal bottomRight, qreal bottomLeft,
                               const QSizeF &size);

}  // namespace moravine
