// The scan of the English screens (see support/english_screens_test.h):
// the login page speaks English, and the scan sees the Chinese page and
// reaches the entries of closed menus and the tool tips of shown buttons.

#include "support/english_screens_test.h"

using namespace moravine;
using namespace moravine::test;

class EnglishScreensScanTest : public EnglishScreensTest {
    Q_OBJECT

private slots:
    void loginPageIsEnglish() {
        RouterScene scene;
        QVERIFY(scene.show(1100, 800));
        scene.router().go(QStringLiteral("/auth/login"));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("login-card")), 20000);
        scene.settle(800);
        const QStringList found = untranslatedTexts(scene, {});
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/english_login.png")));
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }

    // The scan sees the page: in Chinese the same page is full of Han.
    void loginPageScanSeesChinese() {
        AppLocalizations::setActiveLocaleName(QStringLiteral("zh"));
        RouterScene scene;
        QVERIFY(scene.show(1100, 800));
        scene.router().go(QStringLiteral("/auth/login"));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("login-card")), 20000);
        scene.settle(800);
        const QStringList found = untranslatedTexts(scene, {});
        QVERIFY2(found.size() >= 5, qPrintable(found.join(QLatin1Char('\n'))));
    }

    // The scan reaches what is behind a click: the entries of a closed popup
    // menu (the view style's "详细") and the tool tips of shown buttons
    // (checked on the albums of the Chinese tracks page, where both hold Han).
    void scanReachesMenusAndToolTips() {
        AppLocalizations::setActiveLocaleName(QStringLiteral("zh"));
        RouterScene scene;
        QVERIFY(prepare(scene));
        QVERIFY(scene.show(1280, 860));
        open(scene, Page{QStringLiteral("/tracks"), QStringLiteral("tracks-page"), QStringLiteral("albums")});
        const QString found = untranslatedTexts(scene, userDataOf(*_library)).join(QLatin1Char('\n'));
        QVERIFY2(found.contains(QStringLiteral(": 详细")), qPrintable(found));
        QVERIFY2(found.contains(QStringLiteral("QQuickToolTipAttached")), qPrintable(found));
    }
};

MORAVINE_TEST_MAIN(EnglishScreensScanTest)
#include "tst_english_screens_scan.moc"
