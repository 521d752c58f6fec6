// The shell's floating glass over what lies beneath it, drawn by Qt Quick's
// software renderer in a shown offscreen window (the cases are in
// shell_glass_cases.h; tst_shell_glass_xcb draws them with OpenGL).

#include "shell_glass_cases.h"

namespace cases = moravine::test::shell_glass;

class ShellGlassTest : public QObject {
    Q_OBJECT
private slots:
    void capsuleFrostsTheListScrollingBeneath() { cases::capsuleFrostsTheListScrollingBeneath(); }
    void railFrostsWhatLiesBeneathIt() { cases::railFrostsWhatLiesBeneathIt(); }
    void noCaptureWithoutGlass_data() { cases::noCaptureWithoutGlass_data(); }
    void noCaptureWithoutGlass() { cases::noCaptureWithoutGlass(); }
};

MORAVINE_TEST_MAIN(ShellGlassTest)
#include "tst_shell_glass.moc"
