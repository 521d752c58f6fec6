// Screenshots of the main pages in both languages and themes, at the
// smallest and a large window, to look at: group 1 of 4 of them (see
// support/english_screens_test.h).

#include "support/english_screens_test.h"

using namespace moravine;
using namespace moravine::test;

class EnglishScreensShots1Test : public EnglishScreensTest {
    Q_OBJECT

private slots:
    void screenshots_data() { addScreenshotRows(1 - 1, 4); }
    void screenshots() { takeScreenshots(); }
};

MORAVINE_TEST_MAIN(EnglishScreensShots1Test)
#include "tst_english_screens_shots_1.moc"
