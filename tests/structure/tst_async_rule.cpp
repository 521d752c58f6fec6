// The await rule of docs/ASYNC.md, checked on the sources: the operand of
// every `co_await` in app/, embedding/ and host/ is a plain name, or
// std::move of one, followed by `;`, `)` or `,`. Anything else (a call, a
// member, a subscript, a dereference) builds or reaches a temporary inside
// the awaited expression, which the compiler of our build machines may
// destroy twice.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#ifndef MORAVINE_SOURCE_ROOT
#error "MORAVINE_SOURCE_ROOT names the source tree to check"
#endif

namespace {

// Underscore counts as a word character, so identifiers are walked as one piece. The letter test
// is Unicode-wide, not ASCII.
bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// Whether the quote at `at` stands inside a number (1'000, 0xFF'FF) rather
// than opening a character literal (u'x').
bool inNumber(const QString &source, qsizetype at) {
    // Walks back over the whole token, earlier separators included: for the second quote of
    // 1'000'000 it passes the first one and stops at the 1. In u'x' it stops at the u, which is no
    // digit, and a quote after a space has no token before it, so both open a literal.
    qsizetype start = at;
    while (start > 0 && (isWordChar(source[start - 1]) || source[start - 1] == u'\'')) --start;
    return start < at && source[start].isDigit();
}

// The text with comments, string and character literals blanked out. Line
// breaks stay where they are, so offsets keep their line numbers.
QString codeOnly(const QString &source) {
    // The copy keeps the length of the source, so an offset in one is valid in the other. The scan
    // reads the source and writes to the copy, which means blanks already made cannot influence
    // later decisions.
    QString out = source;
    const qsizetype n = source.size();
    // Blanks from `from` up to but not including `to`. Ends beyond the text are tolerated, which
    // the unclosed-literal cases below rely on.
    auto blank = [&](qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to && k < n; ++k)
            if (out[k] != u'\n') out[k] = u' ';
    };
    // One pass in which each branch moves i past what it recognised. That is why a // inside a
    // string, or a quote inside a comment, is not taken for the start of something new.
    qsizetype i = 0;
    while (i < n) {
        const QChar c = source[i];
        const QChar next = i + 1 < n ? source[i + 1] : QChar();
        if (c == u'/' && next == u'/') {
            qsizetype end = source.indexOf(u'\n', i);
            if (end < 0) end = n;
            blank(i, end);
            i = end;
        } else if (c == u'/' && next == u'*') {
            qsizetype end = source.indexOf(QLatin1String("*/"), i + 2);
            end = end < 0 ? n : end + 2;
            blank(i, end);
            i = end;
        } else if (c == u'"' && i > 0 && source[i - 1] == u'R' && (i < 2 || !isWordChar(source[i - 2]) ||
                                                                   source.mid(i - 3, 2) == QLatin1String("u8") ||
                                                                   QStringLiteral("uUL").contains(source[i - 2]))) {
            // Raw strings must be tested before ordinary ones, since neither a backslash nor a
            // lone quote ends or escapes anything in them. In R"x(...)x" the text between the
            // quote and the parenthesis is x, which makes the closing mark )x" and lets a plain )"
            // occur inside.
            const qsizetype open = source.indexOf(u'(', i);
            if (open < 0) {
                blank(i, n);
                break;
            }
            const QString close = u')' + source.mid(i + 1, open - i - 1) + u'"';
            qsizetype end = source.indexOf(close, open);
            end = end < 0 ? n : end + close.size();
            blank(i, end);
            i = end;
        } else if (c == u'\'' && inNumber(source, i)) {
            // Must come before the literal branch: there the quote in 1'000 would open a character
            // literal and blank the rest of the line, hiding an await behind it.
            ++i;  // a digit separator: 1'000
        } else if (c == u'"' || c == u'\'') {
            // A backslash skips the character after it, so \" does not close the literal. The scan
            // also stops at a line break, which limits an unclosed quote to its own line. After a
            // trailing backslash `end` can pass n; the min below and the loop condition absorb
            // that.
            qsizetype end = i + 1;
            while (end < n && source[end] != c && source[end] != u'\n') end += source[end] == u'\\' ? 2 : 1;
            blank(i, std::min(end + 1, n));
            i = end + 1;
        } else {
            ++i;
        }
    }
    return out;
}

// The lines (1-based) of the awaits in `source` whose operand is not a plain
// name or std::move(name) followed by `;`, `)` or `,`.
QList<int> brokenAwaitLines(const QString &source) {
    // The word boundaries keep my_co_await and co_await_all out, because an underscore is a word
    // character.
    static const QRegularExpression await(QStringLiteral("\\bco_await\\b"));
    // \G ties the match to the offset given to match(). Without it the search would run on, and a
    // correct await further down would excuse a broken one. The closing [;),] rejects a name that
    // goes on, as in checks[i] or self->pending.
    static const QRegularExpression plain(
        QStringLiteral("\\Gco_await\\s+(?:std::move\\(\\s*[A-Za-z_]\\w*\\s*\\)|[A-Za-z_]\\w*)\\s*[;),]"));
    const QString code = codeOnly(source);
    QList<int> lines;
    for (auto it = await.globalMatch(code); it.hasNext();) {
        const qsizetype at = it.next().capturedStart();
        if (plain.match(code, at).hasMatch()) continue;
        // Counts the line breaks before the keyword, so an operand on the next line is reported
        // where co_await stands. Two broken awaits on one line give that line twice.
        lines << int(code.left(at).count(u'\n')) + 1;
    }
    return lines;
}

}  // namespace

class TestAsyncRule : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs a snippet with the lines expected to be reported, in order; Qt Test runs
    // grammar() once per row.
    void grammar_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QList<int>>("broken");
        const QList<int> none;
        const QList<int> first{1};

        QTest::newRow("name") << "co_await task;" << none;
        QTest::newRow("moved name") << "co_await std::move(task);" << none;
        QTest::newRow("moved name, spaced") << "co_await std::move( task ) ;" << none;
        QTest::newRow("declaration") << "const Reply reply = co_await std::move(send);" << none;
        QTest::newRow("co_return") << "co_return co_await std::move(load);" << none;
        QTest::newRow("parenthesised condition") << "if (!(co_await owns)) co_return;" << none;
        QTest::newRow("condition") << "if (co_await std::move(owns)) clear();" << none;
        QTest::newRow("argument") << "use(co_await first, co_await std::move(second));" << none;
        QTest::newRow("line comment") << "// co_await client->send(request());" << none;
        QTest::newRow("block comment") << "/* co_await fetch(\n x); */ co_await task;" << none;
        QTest::newRow("string") << "log(\"co_await fetch(x)\"); co_await task;" << none;
        QTest::newRow("escaped quote") << "log(\"\\\" co_await f()\"); co_await task;" << none;
        QTest::newRow("raw string") << "auto s = R\"x(co_await f(\")x\"; co_await task;" << none;
        QTest::newRow("character") << "if (c == '\"') co_await task;" << none;
        QTest::newRow("digit separator") << "wait(1'000); co_await task;" << none;
        QTest::newRow("prefixed character") << "if (c == u'\"') co_await task;" << none;

        QTest::newRow("longer word") << "my_co_await(fetch(x)); co_await_all(tasks);" << none;

        QTest::newRow("call") << "co_await fetch(x);" << first;
        QTest::newRow("member call") << "co_await client->send(std::move(request));" << first;
        QTest::newRow("call on a temporary") << "co_await _store()->read();" << first;
        QTest::newRow("qualified call") << "co_await QCoro::sleepFor(10ms);" << first;
        QTest::newRow("signal") << "co_await qCoro(reply, &QNetworkReply::finished);" << first;
        QTest::newRow("call in a condition") << "if (!co_await owns(session)) co_return;" << first;
        QTest::newRow("co_return of a call") << "co_return co_await load();" << first;
        QTest::newRow("member") << "co_await self->pending;" << first;
        QTest::newRow("dereference") << "co_await std::move(*task);" << first;
        QTest::newRow("subscript") << "co_await checks[i];" << first;
        QTest::newRow("call on the result") << "co_await std::move(task).then(next);" << first;
        QTest::newRow("parenthesised operand") << "co_await (*hook)();" << first;
        QTest::newRow("operand on the next line") << "co_await\n    fetch(x);" << first;
        QTest::newRow("line numbers") << "int a;\n\nconst auto b = co_await f(a);\nco_await g();\nco_await ok;"
                                      << QList<int>{3, 4};
        QTest::newRow("after a comment") << "/* one\n two */ co_await f();" << QList<int>{2};
    }

    void grammar() {
        QFETCH(QString, source);
        QFETCH(QList<int>, broken);
        QCOMPARE(brokenAwaitLines(source), broken);
    }

    // Every break in the product's sources, as file:line.
    void tree() {
        const QDir root(QStringLiteral(MORAVINE_SOURCE_ROOT));
        QStringList breaks;
        int files = 0;
        for (const QString &folder : {QStringLiteral("app"), QStringLiteral("embedding"), QStringLiteral("host")}) {
            // A missing folder fails the test, so a renamed one cannot quietly drop out of the
            // check.
            QVERIFY2(root.exists(folder), qPrintable(root.filePath(folder)));
            QDirIterator it(root.filePath(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                QFile file(path);
                QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
                ++files;
                const QString source = QString::fromUtf8(file.readAll());
                // Split from the unblanked source, so the report shows the line as written. Line
                // numbers are 1-based, hence line - 1 below.
                const QStringList text = source.split(u'\n');
                for (const int line : brokenAwaitLines(source))
                    breaks << QStringLiteral("%1:%2: %3")
                                  .arg(root.relativeFilePath(path))
                                  .arg(line)
                                  .arg(text.value(line - 1).trimmed());
            }
        }
        QVERIFY(files > 0);
        breaks.sort();
        // One line each: a failure message would be cut short.
        for (const QString &where : std::as_const(breaks)) qWarning().noquote() << where;
        QVERIFY2(breaks.isEmpty(), qPrintable(QStringLiteral("%1 awaits, listed above, build their operand in the "
                                                             "awaited expression (see docs/ASYNC.md)")
                                                  .arg(breaks.size())));

    }
};

QTEST_GUILESS_MAIN(TestAsyncRule)
#include "tst_async_rule.moc"
