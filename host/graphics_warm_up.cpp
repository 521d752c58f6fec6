#include "graphics_warm_up.h"

#include "main/renderer_choice.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QThread>

namespace moravine {

GraphicsWarmUp::GraphicsWarmUp(bool probeRenderer) {
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return;
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    if (QQuickWindow::graphicsApi() != QSGRendererInterface::OpenGL) return;
    // The question the first window asks (whether GL can render on its own
    // thread) is the one that loads the driver and makes a probe context;
    // the answer is kept for the window.
    // The thread says when it is done through the receiver, which lives on
    // this thread (a queued call to a receiver deleted first is dropped).
    _receiver = std::make_unique<QObject>();
    _thread.reset(QThread::create([this, probeRenderer, receiver = _receiver.get()] {
        QOpenGLContext::supportsThreadedOpenGL();
        // The driver is loaded now: one more small context tells its name.
        if (probeRenderer) _glRenderer = probeGlRenderer();
        _done.store(true);
        QMetaObject::invokeMethod(receiver, [this] {
            if (_loop) _loop->quit();
        }, Qt::QueuedConnection);
    }));
    _thread->setObjectName(QStringLiteral("graphics warm-up"));
    _thread->start();
}

GraphicsWarmUp::~GraphicsWarmUp() {
    if (_thread) _thread->wait();
}

void GraphicsWarmUp::waitRunningEvents() {
    if (!_thread) return;
    // The flag is set before the quit is posted: seen unset here, the quit
    // comes after this loop is in place.
    if (!_done.load()) {
        QEventLoop loop;
        _loop = &loop;
        loop.exec();
        _loop = nullptr;
    }
    _thread->wait();
}

}  // namespace moravine
