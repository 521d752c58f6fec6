// The shell's floating glass over what lies beneath it, drawn through X11
// with OpenGL (Xvfb, which the test script provides), where the glass
// refracts a texture of what lies beneath (the cases are in
// shell_glass_cases.h; tst_shell_glass draws them with the software
// renderer). Skipped when there is no display.

#include "core/widgets/liquid_glass_shader.h"
#include "shell_glass_cases.h"

namespace cases = moravine::test::shell_glass;

class ShellGlassXcbTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("no X display (DISPLAY is not set): the OpenGL path cannot be drawn here");
        moravine::test::awaitTask(moravine::LiquidGlassShader::preload());
        QVERIFY(moravine::LiquidGlassShader::isLoaded());
    }
    void capsuleFrostsTheListScrollingBeneath() { cases::capsuleFrostsTheListScrollingBeneath(); }
    void railFrostsWhatLiesBeneathIt() { cases::railFrostsWhatLiesBeneathIt(); }
    void noCaptureWithoutGlass_data() { cases::noCaptureWithoutGlass_data(); }
    void noCaptureWithoutGlass() { cases::noCaptureWithoutGlass(); }
};

MORAVINE_TEST_MAIN_XCB(ShellGlassXcbTest)
#include "tst_shell_glass_xcb.moc"
