// Every signed-in page of the English UI speaks English, group 3 of 3 of
// the pages (see support/english_screens_test.h).

#include "support/english_screens_test.h"

using namespace moravine;
using namespace moravine::test;

class EnglishScreensPages3Test : public EnglishScreensTest {
    Q_OBJECT

private slots:
    void everySignedInPageIsEnglish_data() { addPageRows(3 - 1, 3); }
    void everySignedInPageIsEnglish() { scanPage(); }
};

MORAVINE_TEST_MAIN(EnglishScreensPages3Test)
#include "tst_english_screens_pages_3.moc"
