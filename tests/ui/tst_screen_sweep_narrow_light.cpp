// The sweep of every screen (see ui/screen_sweep.h) at 800 x 600, in the light theme.

#include "ui/screen_sweep.h"

using namespace moravine;
using namespace moravine::test::sweep;

class ScreenSweepNarrowLightTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }
    void everyScreen() { sweepEveryScreen(QSize(800, 600), false); }
};

MORAVINE_TEST_MAIN(ScreenSweepNarrowLightTest)
#include "tst_screen_sweep_narrow_light.moc"
