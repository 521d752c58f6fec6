// Which scene graph the windows draw with: the software one where the
// OpenGL driver rasterises on the CPU, OpenGL (Qt Quick's default) for any
// other driver, and either when MORAVINE_RENDERER names it. The host's own
// start is checked in a child process of this test (a process draws with
// one scene graph only), on the X11 display the test script provides.

#include "host_window.h"
#include "main/renderer_choice.h"
#include "support/frame_counter.h"
#include "support/test_env.h"

#include <QProcess>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <cstdio>

using namespace moravine;

namespace {

constexpr char kChildVariable[] = "MORAVINE_RENDERER_TEST_CHILD";

// The child: starts the host's window, waits for its first frame and prints
// the scene graph it drew with and when it draws a frame asked for.
int runChild(int argc, char *argv[]) {
    test::prepareIsolatedEnvironment();
    test::preferX11Platform();
    QGuiApplication app(argc, argv);
    MainHostWindow window;
    test::FrameCounter swapped(&window);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 2;
    if (swapped.isEmpty() && !swapped.wait(20000)) return 3;
    std::printf("graphics-api %d\n", int(window.rendererInterface()->graphicsApi()));
    std::printf("update-idle-time [%s]\n", qgetenv("QT_QPA_UPDATE_IDLE_TIME").constData());
    std::fflush(stdout);
    return 0;
}

}  // namespace

Q_DECLARE_METATYPE(RendererChoice)

class GraphicsRendererChoiceTest : public QObject {
    Q_OBJECT
private slots:
    void choosesByDriverAndOverride_data() {
        QTest::addColumn<QString>("override");
        QTest::addColumn<QByteArray>("glRenderer");
        QTest::addColumn<RendererChoice>("expected");
        const auto keep = RendererChoice::keepDefault;
        const auto soft = RendererChoice::software;
        const auto gl = RendererChoice::openGl;
        // Drivers that rasterise on the CPU.
        QTest::newRow("llvmpipe") << QString() << QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)") << soft;
        QTest::newRow("softpipe") << QString() << QByteArray("softpipe") << soft;
        QTest::newRow("classic swrast") << QString() << QByteArray("Software Rasterizer") << soft;
        QTest::newRow("SwiftShader") << QString()
                                     << QByteArray("ANGLE (Google, Vulkan 1.1.0 (SwiftShader Device (Subzero)))")
                                     << soft;
        // GPU drivers, one of them built with LLVM too.
        QTest::newRow("radeonsi") << QString()
                                  << QByteArray("AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0)")
                                  << keep;
        QTest::newRow("intel") << QString() << QByteArray("Mesa Intel(R) UHD Graphics 620 (KBL GT2)") << keep;
        QTest::newRow("nvidia") << QString() << QByteArray("NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2") << keep;
        QTest::newRow("no driver known") << QString() << QByteArray() << keep;
        // The override wins either way; a value it does not know is none.
        QTest::newRow("gl over llvmpipe") << QStringLiteral("gl") << QByteArray("llvmpipe (LLVM 15.0.6)") << gl;
        QTest::newRow("opengl, any case") << QStringLiteral(" OpenGL ") << QByteArray("llvmpipe") << gl;
        QTest::newRow("software over a GPU") << QStringLiteral("software") << QByteArray("NVIDIA GeForce GTX 1060")
                                             << soft;
        QTest::newRow("software, no driver") << QStringLiteral("SOFTWARE") << QByteArray() << soft;
        QTest::newRow("unknown value, llvmpipe") << QStringLiteral("vulkan") << QByteArray("llvmpipe") << soft;
        QTest::newRow("unknown value, GPU") << QStringLiteral("fast") << QByteArray("Mesa Intel(R) Iris(R) Xe") << keep;
    }
    void choosesByDriverAndOverride() {
        QFETCH(QString, override);
        QFETCH(QByteArray, glRenderer);
        QFETCH(RendererChoice, expected);
        QCOMPARE(chooseRenderer(override, glRenderer), expected);
    }

    // The host's window, started with MORAVINE_RENDERER as given, draws its
    // first frame with the scene graph chosen: without the variable, the
    // one the display's driver asks for (the driver's name read here the
    // way the host's start reads it; on Xvfb, Mesa's software rasteriser).
    void hostWindowDrawsWithTheChosenRenderer_data() {
        QTest::addColumn<QString>("override");
        QTest::newRow("by the driver") << QString();
        QTest::newRow("gl") << QStringLiteral("gl");
        QTest::newRow("software") << QStringLiteral("software");
    }
    void hostWindowDrawsWithTheChosenRenderer() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs an X11 display");
        QFETCH(QString, override);
        const QByteArray driver = probeGlRenderer();
        QVERIFY2(!driver.isEmpty(), "no OpenGL context could be made on the display");
        const auto expected = chooseRenderer(override, driver) == RendererChoice::software ? QSGRendererInterface::Software
                                                                 : QSGRendererInterface::OpenGL;

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
        env.remove(QStringLiteral("QT_QPA_UPDATE_IDLE_TIME"));
        if (override.isEmpty()) env.remove(QString::fromLatin1(kRendererVariable));
        else env.insert(QString::fromLatin1(kRendererVariable), override);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(120000));
        const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(errors));
        for (const QRegularExpression &warning : test::failingQmlWarnings())
            QVERIFY2(!warning.match(errors).hasMatch(), qPrintable(errors));
        const QByteArray out = child.readAllStandardOutput();
        QVERIFY2(out.contains(QByteArray("graphics-api ") + QByteArray::number(int(expected))),
                 qPrintable(QStringLiteral("driver %1, expected api %2, child said: %3")
                                .arg(QString::fromUtf8(driver))
                                .arg(int(expected))
                                .arg(QString::fromUtf8(out))));
        // A software frame is drawn at the loop's next turn; OpenGL keeps
        // the platform's pacing.
        const QByteArray idle = expected == QSGRendererInterface::Software ? "0" : "";
        QVERIFY2(out.contains("update-idle-time [" + idle + "]"), out.constData());
    }
};

int main(int argc, char *argv[]) {
    if (qEnvironmentVariableIsSet(kChildVariable)) return runChild(argc, argv);
    ::moravine::test::prepareIsolatedEnvironment();
    ::moravine::test::preferX11Platform();
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi, true);
    QGuiApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("MoravineTest"));
    GraphicsRendererChoiceTest tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return ::moravine::test::runTests(&tc, argc, argv);
}

#include "tst_graphics_renderer_choice.moc"
