#pragma once
// Which scene graph draws the Qt Quick windows.
//
// Qt Quick's OpenGL path redraws the whole window for every frame. Where the
// OpenGL driver is a rasteriser running on the CPU (Mesa's llvmpipe,
// softpipe or swrast: a machine without a GPU, a virtual display), a frame
// of the player page costs tens of milliseconds of CPU however little of
// it changed. Qt Quick's software scene graph paints with QPainter and
// repaints only the parts of the window that changed, which on such a
// machine is far cheaper. With a GPU driver OpenGL stays.
//
// MORAVINE_RENDERER=gl or MORAVINE_RENDERER=software chooses either way,
// whatever the driver.

#include <QByteArray>
#include <QString>

namespace moravine {

enum class RendererChoice {
    // Leave Qt Quick's own choice (OpenGL unless the environment names
    // another, such as QT_QUICK_BACKEND).
    keepDefault,
    openGl,
    software,
};

// The variable that overrides the choice.
inline constexpr char kRendererVariable[] = "MORAVINE_RENDERER";

// What MORAVINE_RENDERER's value asks for: "gl" (or "opengl") and
// "software", in any case; keepDefault for anything else, empty included.
RendererChoice rendererOverride(const QString &value);

// Whether an OpenGL driver's renderer name (GL_RENDERER) is a rasteriser
// that runs on the CPU.
bool isSoftwareRasteriser(const QByteArray &glRenderer);

// The override when it names a renderer; otherwise software for a driver
// that rasterises on the CPU, and Qt Quick's default for any other driver
// or none known (an empty name).
RendererChoice chooseRenderer(const QString &overrideValue, const QByteArray &glRenderer);

// The renderer name of the OpenGL driver the platform gives, read from a
// context made current on an offscreen surface; empty when none can be
// made. On X11 it may run on a thread other than the GUI thread (the
// platform's own probe context is made the same way).
QByteArray probeGlRenderer();

// Sets the scene graph for the Qt Quick windows made from now on; call it
// before the first one. keepDefault changes nothing.
//
// With the software scene graph, a frame asked for is also drawn at the
// event loop's next turn instead of 5 ms later (QT_QPA_UPDATE_IDLE_TIME 0,
// unless the environment gives a value): a small repaint, such as a step of
// the sung word, then costs one wake-up of the GUI thread instead of two.
// The scene graph still draws one frame for all that changed by then.
void applyRenderer(RendererChoice choice);

}  // namespace moravine
