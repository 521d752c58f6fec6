// Every text a user can read comes from the catalogue (app/l10n), in English
// and Chinese. A Chinese string literal anywhere else in the product's QML,
// JavaScript or C++ would show Chinese in the English UI, so this check reads
// app/ (without app/l10n), host/ and embedding/ and fails naming each
// literal that holds CJK text.
//
// Data is not a text of ours: a literal that matches what a server or a
// device says, or a date format chosen under the Chinese locale, is marked
// with a comment "cjk: data" on its line (or on the line above).

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

bool isCjk(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF) || (u >= 0x3000 && u <= 0x303F) ||
           (u >= 0xFF00 && u <= 0xFFEF) || (u >= 0xF900 && u <= 0xFAFF);
}

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

struct Literal {
    int line = 0;
    QString text;
};

// The string literals of a C++ or QML/JavaScript source that hold CJK text,
// comments skipped. In C++ a quote starts a character literal (or a digit
// separator), in QML and JavaScript a string; raw strings and template
// literals are read whole.
QList<Literal> cjkLiterals(const QString &source, bool cpp) {
    QList<Literal> found;
    const qsizetype n = source.size();
    int line = 1;
    qsizetype i = 0;
    auto advanceTo = [&](qsizetype to) {
        for (qsizetype k = i; k < to && k < n; ++k)
            if (source[k] == u'\n') ++line;
        i = to;
    };
    auto take = [&](qsizetype from, qsizetype to, int startLine) {
        const QString text = source.mid(from, to - from);
        for (QChar c : text)
            if (isCjk(c)) {
                found.append({startLine, text.left(120)});
                break;
            }
    };
    while (i < n) {
        const QChar c = source[i];
        const QChar next = i + 1 < n ? source[i + 1] : QChar();
        if (c == u'\n') {
            ++line;
            ++i;
        } else if (c == u'/' && next == u'/') {
            qsizetype end = source.indexOf(u'\n', i);
            advanceTo(end < 0 ? n : end);
        } else if (c == u'/' && next == u'*') {
            const qsizetype end = source.indexOf(QLatin1String("*/"), i + 2);
            advanceTo(end < 0 ? n : end + 2);
        } else if (cpp && c == u'"' && i > 0 && source[i - 1] == u'R') {
            const qsizetype open = source.indexOf(u'(', i);
            if (open < 0) break;
            const QString close = u')' + source.mid(i + 1, open - i - 1) + u'"';
            qsizetype end = source.indexOf(close, open);
            end = end < 0 ? n : end + close.size();
            const int startLine = line;
            take(i, end, startLine);
            advanceTo(end);
        } else if (c == u'"' || (!cpp && (c == u'\'' || c == u'`'))) {
            const int startLine = line;
            qsizetype k = i + 1;
            while (k < n && source[k] != c) {
                if (source[k] == u'\\') ++k;
                else if (source[k] == u'\n' && c != u'`') break;  // unterminated: stop at the line
                ++k;
            }
            take(i, qMin(k + 1, n), startLine);
            advanceTo(qMin(k + 1, n));
        } else if (cpp && c == u'\'') {
            // A digit separator (1'000) or a character literal.
            if (i > 0 && isWordChar(source[i - 1]) && source[i - 1].isDigit()) {
                ++i;
                continue;
            }
            qsizetype k = i + 1;
            while (k < n && source[k] != u'\'' && source[k] != u'\n') {
                if (source[k] == u'\\') ++k;
                ++k;
            }
            advanceTo(qMin(k + 1, n));
        } else {
            ++i;
        }
    }
    return found;
}

bool markedAsData(const QStringList &lines, int line) {
    auto marked = [&](int l) { return l >= 1 && l <= lines.size() && lines[l - 1].contains(QLatin1String("cjk: data")); };
    return marked(line) || marked(line - 1);
}

// "path:line: literal" for each CJK literal under `root`'s product folders.
QStringList scan(const QString &root) {
    QStringList hits;
    for (const QString &top : {QStringLiteral("app"), QStringLiteral("host"), QStringLiteral("embedding")}) {
        const QString folder = root + u'/' + top;
        if (!QDir(folder).exists()) continue;
        QDirIterator it(folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.qml"),
                                 QStringLiteral("*.js")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = QDir(root).relativeFilePath(path);
            if (relative.startsWith(QLatin1String("app/l10n/"))) continue;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                hits << relative + QStringLiteral(": cannot be read");
                continue;
            }
            const QString source = QString::fromUtf8(file.readAll());
            const bool cpp = path.endsWith(QLatin1String(".cpp")) || path.endsWith(QLatin1String(".h"));
            const QStringList lines = source.split(u'\n');
            for (const Literal &literal : cjkLiterals(source, cpp)) {
                if (markedAsData(lines, literal.line)) continue;
                hits << QStringLiteral("%1:%2: %3").arg(relative).arg(literal.line).arg(literal.text);
            }
        }
    }
    hits.sort();
    return hits;
}

void write(const QString &path, const QByteArray &content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

}  // namespace

class TextsInCatalogueTest : public QObject {
    Q_OBJECT

private slots:
    void findsChineseLiterals_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("hits");
        QTest::newRow("qml double quotes") << "app/a/A.qml" << QByteArray("Text { text: \"播放\" }\n") << 1;
        QTest::newRow("qml single quotes") << "app/a/A.qml" << QByteArray("Text { text: '播放' }\n") << 1;
        QTest::newRow("js template") << "app/a/a.js" << QByteArray("var t = `第 ${n} 章`\n") << 1;
        QTest::newRow("qml comment") << "app/a/A.qml" << QByteArray("// 播放\nText { text: \"x\" }\n") << 0;
        QTest::newRow("cpp literal") << "app/a/a.cpp" << QByteArray("auto s = QStringLiteral(\"暂停\");\n") << 1;
        QTest::newRow("cpp raw string") << "app/a/a.cpp" << QByteArray("auto s = R\"x(下一章)x\";\n") << 1;
        QTest::newRow("cpp block comment") << "app/a/a.cpp" << QByteArray("/* 暂停 */ int a = 1'000;\n") << 0;
        QTest::newRow("cpp char then string") << "app/a/a.cpp" << QByteArray("char c = '\"'; auto s = \"章\";\n") << 1;
        QTest::newRow("marked as data") << "app/a/a.cpp"
                                        << QByteArray("// cjk: data (the server's own words)\nif (m == \"成功\") {}\n")
                                        << 0;
        QTest::newRow("the catalogue") << "app/l10n/catalog/a_texts.cpp" << QByteArray("{\"a.b\", \"A\", \"甲\"},\n")
                                       << 0;
        QTest::newRow("host") << "host/h.cpp" << QByteArray("tip(\"关闭\");\n") << 1;
        QTest::newRow("english only") << "app/a/A.qml" << QByteArray("Text { text: \"Play\" }\n") << 0;
    }

    void findsChineseLiterals() {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(int, hits);
        QTemporaryDir root;
        write(root.filePath(file), content);
        const QStringList found = scan(root.path());
        QVERIFY2(found.size() == hits, qPrintable(found.join(u'\n')));
        if (hits) QVERIFY(found.first().startsWith(file + u':'));
    }

    void productHoldsNoChineseOutsideTheCatalogue() {
        const QString source = qEnvironmentVariable("MORAVINE_SOURCE_DIR");
        QVERIFY2(!source.isEmpty(), "MORAVINE_SOURCE_DIR names the source tree (CTest sets it)");
        const QStringList found = scan(source);
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("%1 Chinese literal(s) outside the catalogue:\n").arg(found.size()) +
                                             found.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TextsInCatalogueTest)
#include "tst_texts_in_catalogue.moc"
