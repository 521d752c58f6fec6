// The sweep of every screen (see ui/screen_sweep.h) at 1400 x 900, in the dark theme.

#include "ui/screen_sweep.h"

using namespace moravine;
using namespace moravine::test::sweep;

class ScreenSweepWideDarkTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }
    void everyScreen() { sweepEveryScreen(QSize(1400, 900), true); }
};

// Controls show hover (and so their tooltips) under the offscreen platform too.
MORAVINE_TEST_GUI_MAIN(ScreenSweepWideDarkTest, qputenv("QT_QUICK_CONTROLS_HOVER_ENABLED", "1"))
#include "tst_screen_sweep_wide_dark.moc"
