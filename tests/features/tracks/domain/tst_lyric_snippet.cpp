// The lyric-search snippets: cleaning the raw lyrics the server sends, and
// splitting the cleaned text at the server's <mark> tags into plain and
// highlighted pieces.

#include "features/tracks/domain/lyric_snippet.h"

#include <QtTest>

using namespace moravine;

Q_DECLARE_METATYPE(QList<moravine::LyricSnippetPiece>)

namespace {

// Highlighted pieces are set between asterisks and pieces are joined with a bar, so one string
// shows the text, the flags and the borders: "a |*b*| c" is three pieces with their blanks kept.
QString describe(const QList<LyricSnippetPiece> &pieces) {
    QStringList parts;
    for (const LyricSnippetPiece &piece : pieces) parts << (piece.highlighted ? "*" + piece.text + "*" : piece.text);
    return parts.join(QLatin1Char('|'));
}

}  // namespace

class LyricSnippetTest : public QObject {
    Q_OBJECT
private slots:
    void cleaning_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("timed lines") << "[00:12.34]Hello\n[01:05]World" << "Hello / World";
        QTest::newRow("metadata tags keep their value") << "[ti: Song title]" << "Song title";
        QTest::newRow("tag name in any case") << "[AR:Singer]" << "Singer";
        // Two ellipses with only blanks between them become one, set off by a single space on each
        // side.
        QTest::newRow("ellipses collapse") << "word...   ...more" << "word ... more";
        QTest::newRow("only slashes and blanks") << " / / " << "";
        // Not being a time tag, the text between the brackets is kept and just the brackets go.
        QTest::newRow("three-digit minutes are no time tag") << "[100:00]x" << "100:00x";
        QTest::newRow("line-break runs and CRLF") << "a\r\n\r\nb\rc" << "a / b / c";
        // A run that mixes blanks and a tab shrinks to one space, while a lone tab between letters
        // stays a tab.
        QTest::newRow("blank runs and tabs") << "a  \t b\tc" << "a b\tc";
        QTest::newRow("leading and trailing separators") << "\n[00:01]x\n" << "x";
        // The mark tags have to survive cleaning, since the highlighting splits the text at them.
        QTest::newRow("marks untouched") << "[00:01.5]<mark>Hi</mark> there" << "<mark>Hi</mark> there";
    }
    void cleaning() {
        QFETCH(QString, raw);
        QFETCH(QString, shown);
        QCOMPARE(cleanLyricSnippet(raw), shown);
    }

    void highlighting_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pieces");
        QTest::newRow("one mark") << "a <mark>b</mark> c" << "a |*b*| c";
        QTest::newRow("two marks") << "<mark>x</mark> and <mark>y</mark>" << "*x*| and |*y*";
        // The empty pair still parts the text: "a" and "b" stay two plain pieces.
        QTest::newRow("empty pair gives no piece") << "a<mark></mark>b" << "a|b";
        QTest::newRow("capital tags") << "<MARK>Up</Mark>!" << "*Up*|!";
        // The first closing tag ends the highlight, so the inner opening tag is highlighted text
        // and the second closing tag is plain text.
        QTest::newRow("nested opening stays inside") << "<mark>a<mark>b</mark>c</mark>" << "*a<mark>b*|c</mark>";
        QTest::newRow("unclosed opening stays text") << "a <mark>b" << "a <mark>b";
        QTest::newRow("other markup is text") << "<b>bold</b> <mark>hit</mark>" << "<b>bold</b> |*hit*";
        QTest::newRow("line breaks inside a mark") << "<mark>a\nb</mark>" << "*a\nb*";
        QTest::newRow("no marks") << "plain" << "plain";
        QTest::newRow("empty") << "" << "";
    }
    void highlighting() {
        QFETCH(QString, text);
        QFETCH(QString, pieces);
        QCOMPARE(describe(highlightedLyricPieces(text)), pieces);
    }
};

QTEST_MAIN(LyricSnippetTest)
#include "tst_lyric_snippet.moc"
