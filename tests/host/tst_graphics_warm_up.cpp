// The GL set-up run ahead of the first window: under X11 (Xvfb) it runs on a
// thread of its own and a window made afterwards draws with it; elsewhere it
// does nothing and its wait returns at once, running no events.

#include "graphics_warm_up.h"
#include "support/frame_counter.h"
#include "support/test_env.h"

#include <QOpenGLContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>

using namespace moravine;

namespace {
// Whether a GL vendor library (loaded by the GL dispatch library once the
// display's driver is known) is mapped into this process.
bool glDriverLoaded() { return test::libraryMapped("libGLX_"); }
}  // namespace

class GraphicsWarmUpTest : public QObject {
    Q_OBJECT
private slots:
    // Under X11 the set-up runs on a thread of its own and a window made
    // afterwards draws with it (the set-up must not have run in this process
    // before). Elsewhere nothing runs: the wait returns at once, running no
    // events.
    void setUpRunsAheadUnderX11AndNowhereElse() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            bool ran = false;
            QMetaObject::invokeMethod(this, [&] { ran = true; }, Qt::QueuedConnection);
            GraphicsWarmUp warmUp;
            warmUp.waitRunningEvents();
            QVERIFY(!ran);
            QCoreApplication::processEvents();
            QVERIFY(ran);
            return;
        }

        QVERIFY(!glDriverLoaded());
        {
            GraphicsWarmUp warmUp;
            warmUp.waitRunningEvents();
        }
        // The driver was loaded ahead of any window; the answer is kept.
        QVERIFY(glDriverLoaded());
        QVERIFY(QOpenGLContext::supportsThreadedOpenGL());

        QQuickWindow window;
        window.resize(320, 200);
        window.setColor(Qt::darkBlue);
        test::FrameCounter swapped(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY_WITH_TIMEOUT(swapped.count() > 0, 20000);
        QCOMPARE(window.rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
        const QImage shot = window.grabWindow();
        QVERIFY(!shot.isNull());
        QCOMPARE(shot.pixelColor(160, 100), QColor(Qt::darkBlue));
    }
};

MORAVINE_TEST_MAIN_XCB(GraphicsWarmUpTest)
#include "tst_graphics_warm_up.moc"
