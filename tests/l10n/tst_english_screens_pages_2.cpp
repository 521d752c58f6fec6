// Every signed-in page of the English UI speaks English, group 2 of 3 of
// the pages (see support/english_screens_test.h).

#include "support/english_screens_test.h"

using namespace moravine;
using namespace moravine::test;

class EnglishScreensPages2Test : public EnglishScreensTest {
    Q_OBJECT

private slots:
    void everySignedInPageIsEnglish_data() { addPageRows(2 - 1, 3); }
    void everySignedInPageIsEnglish() { scanPage(); }
};

MORAVINE_TEST_MAIN(EnglishScreensPages2Test)
#include "tst_english_screens_pages_2.moc"
