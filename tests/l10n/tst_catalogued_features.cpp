// Features whose every user-visible text comes from the catalogue: no Han
// character, CJK punctuation or full-width form appears in their QML or C++
// sources outside comments (the Chinese texts live in app/l10n/catalog).
// A feature joins the list once its texts are all catalogued.

#include "support/test_env.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

// The source without its comments ("//" to the end of the line and
// "/* ... */"), string literals kept.
QString withoutComments(const QString &source) {
    QString out;
    out.reserve(source.size());
    // One pass with a single character of lookahead. Only the code state can open a comment, so
    // "//" inside a literal, as in a URL, stays text.
    enum class State { code, string, lineComment, blockComment } state = State::code;
    QChar quote;
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source.at(i);
        // Null at the last character, so no two-character mark can match past the end.
        const QChar next = i + 1 < source.size() ? source.at(i + 1) : QChar();
        switch (state) {
        case State::code:
            if (c == u'/' && next == u'/') {
                state = State::lineComment;
                ++i;
            } else if (c == u'/' && next == u'*') {
                state = State::blockComment;
                ++i;
            } else {
                if (c == u'"' || c == u'\'') {
                    state = State::string;
                    // Remembers which mark opened the literal, so the apostrophe in "don't" does
                    // not end it.
                    quote = c;
                }
                out += c;
            }
            break;
        case State::string:
            out += c;
            // An escaped character is copied along with its backslash, so \" does not close the
            // literal.
            if (c == u'\\' && !next.isNull()) {
                out += next;
                // A newline also ends the literal: a lone apostrophe, as in 1'000, affects no more
                // than the rest of its line.
                ++i;
            } else if (c == quote || c == u'\n') {
                state = State::code;
            }
            break;
        case State::lineComment:
            // The newline is kept, as the line numbers reported below depend on it.
            if (c == u'\n') {
                state = State::code;
                out += c;
            }
            break;
        case State::blockComment:
            if (c == u'\n') out += c;  // lines keep their numbers
            if (c == u'*' && next == u'/') {
                state = State::code;
                ++i;
            }
            break;
        }
    }
    return out;
}

}  // namespace

class CataloguedFeaturesTest : public QObject {
    Q_OBJECT

private slots:
    void commentsAreLeftOut() {
        // The blanks on both sides of the block comment remain, hence two spaces between b and c.
        QCOMPARE(withoutComments(QStringLiteral("a // 中\nb /* 文 */ c \"// 字\"")), QStringLiteral("a \nb  c \"// 字\""));
    }

    void noChineseOutsideTheCatalogue_data() {
        QTest::addColumn<QString>("folder");
        for (const char *folder : {"app/features/music_videos", "app/features/settings", "app/features/updates",
                                   "app/features/sponsor"})
            QTest::newRow(folder) << QString::fromLatin1(folder);
    }
    void noChineseOutsideTheCatalogue() {
        QFETCH(QString, folder);
        const QString root = qEnvironmentVariable("MORAVINE_SOURCE_DIR");
        // With an empty root the scan would look under "/app/features" instead.
        QVERIFY2(!root.isEmpty(), "MORAVINE_SOURCE_DIR is not set");
        // U+3000, the ideographic space, counts too; the ellipsis U+2026 and curly quotes lie
        // outside these ranges and pass.
        static const QRegularExpression cjk(QStringLiteral("[\\x{3000}-\\x{303F}\\x{3400}-\\x{4DBF}\\x{4E00}-\\x{9FFF}"
                                                           "\\x{F900}-\\x{FAFF}\\x{FF00}-\\x{FFEF}]"));
        // Collected over the whole folder, so one failure lists every offending line.
        QStringList offenders;
        int files = 0;
        QDirIterator it(root + u'/' + folder, {QStringLiteral("*.qml"), QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            ++files;
            // Split after stripping: index i is still source line i + 1.
            const QStringList lines = withoutComments(QString::fromUtf8(file.readAll())).split(u'\n');
            for (qsizetype i = 0; i < lines.size(); ++i)
                if (cjk.match(lines.at(i)).hasMatch())
                    offenders << QStringLiteral("%1:%2: %3").arg(path.mid(root.size() + 1)).arg(i + 1).arg(lines.at(i).trimmed());
        }
        // A misspelt or moved folder yields no files and so no offenders; without this check it
        // would pass.
        QVERIFY(files > 3);
        QVERIFY2(offenders.isEmpty(), qPrintable(offenders.join(u'\n')));
    }
};

MORAVINE_TEST_CORE_MAIN(CataloguedFeaturesTest)
#include "tst_catalogued_features.moc"
