// The screens in Chinese, route group 6 of 6 (see ui/language_scan.h).

#include "ui/language_scan.h"

using namespace moravine;
using namespace moravine::test::language;

// Scans the last of six route groups with Chinese as the active locale, set once before all rows.
class ScreensInZh6Test : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("zh")); }
    // Switches to English, not back to zh, which would otherwise stay active after the last row.
    void cleanupTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }

    void routesSpeakTheLanguage_data() { addScanRows(); }
    void routesSpeakTheLanguage() { scanRouteGroup(6 - 1, 6); }
};

MORAVINE_TEST_MAIN(ScreensInZh6Test)
#include "tst_screens_both_languages_zh_6.moc"
