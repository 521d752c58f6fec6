#pragma once
// The window system's graphics set-up, started ahead of the first window.
//
// On X11 the first Qt Quick window spends most of its way to a first frame
// in the GL set-up: loading the driver (with a software renderer, its whole
// compiler) and making a first context to learn whether rendering can run
// on a thread of its own. Nothing of that needs the window. A warm-up runs
// it on a thread of its own while the GUI thread makes the view's content;
// the window, made after the wait, then finds it done. It can also learn
// the driver's renderer name on the way (the choice between OpenGL and the
// software scene graph needs it before the window is made).

#include <QByteArray>

#include <atomic>
#include <memory>

class QEventLoop;
class QObject;
class QThread;

namespace moravine {

class GraphicsWarmUp {
public:
    // Starts the set-up when the window will render with OpenGL through X11
    // (the platform the set-up is known to be safe to run off the GUI
    // thread); otherwise does nothing. Needs the GUI application. With
    // `probeRenderer` it also makes a context and reads the driver's
    // renderer name.
    explicit GraphicsWarmUp(bool probeRenderer = false);
    // Waits for the set-up.
    ~GraphicsWarmUp();
    GraphicsWarmUp(const GraphicsWarmUp &) = delete;
    GraphicsWarmUp &operator=(const GraphicsWarmUp &) = delete;

    // Returns once the set-up has finished, running the event loop
    // meanwhile: queued start-up work goes on while the set-up runs. Call it
    // before the first window that draws with OpenGL (a Qt Quick window) is
    // made: the set-up and the making of such a window must not run at once,
    // so none of the work run meanwhile may make a Qt Quick window or a GL
    // context. Raster windows (the lyric panel, the tray's) do not take part
    // in the set-up.
    void waitRunningEvents();

    // The driver's renderer name (GL_RENDERER) after the wait; empty when
    // it was not asked for, the set-up did not run or no context could be
    // made.
    QByteArray glRenderer() const { return _glRenderer; }

private:
    std::unique_ptr<QObject> _receiver;
    std::unique_ptr<QThread> _thread;
    std::atomic<bool> _done{false};
    // Written by the thread before _done is set.
    QByteArray _glRenderer;
    QEventLoop *_loop = nullptr;
};

}  // namespace moravine
