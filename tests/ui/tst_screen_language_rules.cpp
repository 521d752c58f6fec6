// What the language scan of the screens takes for a text in the other
// language (see ui/language_scan.h).

#include "ui/language_scan.h"

using namespace moravine;
using namespace moravine::test;
using namespace moravine::test::language;

class ScreenLanguageRulesTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }

    // In the Chinese UI: an English text of the catalogue shown as it is.
    // In the English UI: any Han character or full-width punctuation. The
    // library's own strings never count.
    void textsInTheOtherLanguage_data() {
        QTest::addColumn<bool>("zh");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("wrong");
        const auto en = [](const char *key) { return AppLocalizations::english().text(QString::fromLatin1(key)); };
        const auto zh = [](const char *key) { return AppLocalizations::chinese().text(QString::fromLatin1(key)); };
        QTest::newRow("zh: an English catalogue text") << true << en("about.checkUpdates") << true;
        QTest::newRow("zh: with its placeholder filled")
            << true
            << AppLocalizations::english().text(QStringLiteral("about.version"),
                                                {{QStringLiteral("version"), QStringLiteral("9.9")}})
            << true;
        QTest::newRow("zh: the Chinese text") << true << zh("about.checkUpdates") << false;
        // The product's name is a catalogue text too: the Chinese UI writes
        // it in Chinese.
        QTest::newRow("zh: the product's English name") << true << en("core.appTitle") << true;
        QTest::newRow("zh: the product's Chinese name") << true << zh("core.appTitle") << false;
        // A text that reads the same in both languages.
        QTest::newRow("zh: a name the same in both") << true << en("login.https") << false;
        // A placeholder's name is not a word of the text ("{seconds}s").
        QTest::newRow("zh: only a placeholder's name") << true << QStringLiteral("1538 kbps") << false;
        QTest::newRow("zh: not a catalogue text") << true << QStringLiteral("Blue Monday") << false;
        QTest::newRow("zh: a library title") << true << QStringLiteral("Demo Album 1") << false;
        QTest::newRow("en: a Chinese catalogue text") << false << zh("about.checkUpdates") << true;
        QTest::newRow("en: full-width punctuation") << false << QStringLiteral("Version\uFF1A 1") << true;
        QTest::newRow("en: the English text") << false << en("about.checkUpdates") << false;
        QTest::newRow("en: a Chinese library title") << false << QStringLiteral("\u591C\u66F2") << false;
        QTest::newRow("en: Chinese beside a library title")
            << false << zh("about.checkUpdates") + QStringLiteral(" \u591C\u66F2") << true;
    }

    void textsInTheOtherLanguage() {
        QFETCH(bool, zh);
        QFETCH(QString, text);
        QFETCH(bool, wrong);
        const QStringList userData{QStringLiteral("\u591C\u66F2"), QStringLiteral("Demo Album 1")};
        QCOMPARE(inOtherLanguage(text, userData, zh), wrong);
    }
};

MORAVINE_TEST_MAIN(ScreenLanguageRulesTest)
#include "tst_screen_language_rules.moc"
