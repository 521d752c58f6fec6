// The sweep of every screen (see ui/screen_sweep.h) at 800 x 600, in the dark theme.

#include "ui/screen_sweep.h"

using namespace moravine;
using namespace moravine::test::sweep;

class ScreenSweepNarrowDarkTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }
    void everyScreen() { sweepEveryScreen(QSize(800, 600), true); }
};

// Controls show hover (and so their tooltips) under the offscreen platform too.
MORAVINE_TEST_GUI_MAIN(ScreenSweepNarrowDarkTest, qputenv("QT_QUICK_CONTROLS_HOVER_ENABLED", "1"))
#include "tst_screen_sweep_narrow_dark.moc"
