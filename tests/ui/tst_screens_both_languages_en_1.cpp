// The screens in English, route group 1 of 6 (see ui/language_scan.h).

#include "ui/language_scan.h"

using namespace moravine;
using namespace moravine::test::language;

// Makes English the active locale once, then scans the first of six route groups, once for each
// data row.
class ScreensInEn1Test : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }
    void cleanupTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }

    void routesSpeakTheLanguage_data() { addScanRows(); }
    // The group index counts from zero, so group 1 passes 0.
    void routesSpeakTheLanguage() { scanRouteGroup(1 - 1, 6); }
};

MORAVINE_TEST_MAIN(ScreensInEn1Test)
#include "tst_screens_both_languages_en_1.moc"
