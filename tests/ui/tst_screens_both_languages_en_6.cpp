// The screens in English, route group 6 of 6 (see ui/language_scan.h).

#include "ui/language_scan.h"

using namespace moravine;
using namespace moravine::test::language;

// Scans the last of six route groups with English set before the first row and set again after the
// last.
class ScreensInEn6Test : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }
    void cleanupTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }

    void routesSpeakTheLanguage_data() { addScanRows(); }
    // With indexes from zero, 6 - 1 gives 5, the highest for six groups.
    void routesSpeakTheLanguage() { scanRouteGroup(6 - 1, 6); }
};

MORAVINE_TEST_MAIN(ScreensInEn6Test)
#include "tst_screens_both_languages_en_6.moc"
