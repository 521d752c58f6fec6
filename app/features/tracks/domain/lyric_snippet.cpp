/*
 * Prepares lyric search fragments for display. One function reduces raw lyrics to a single
 * readable line, the other cuts a text at its mark tags into plain and highlighted pieces.
 * Cleaning keeps the tags, so its result can be passed on for splitting.
 */
#include "features/tracks/domain/lyric_snippet.h"

#include <QRegularExpression>

namespace moravine {

namespace {

bool isEdgeJunk(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char(' '); }

}  // namespace

QString cleanLyricSnippet(const QString &text) {
    if (text.isEmpty()) return {};
    static const QRegularExpression timeTag(QStringLiteral("\\[\\d{1,2}:\\d{2}(?:\\.\\d{1,3})?\\]"));
    static const QRegularExpression metaTag(QStringLiteral("\\[(ti|ar|al|by|offset|re|ve)\\s*:\\s*"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
    static const QRegularExpression blanks(QStringLiteral("[ \\t]{2,}"));
    static const QRegularExpression ellipses(QStringLiteral("(?:\\s*\\.\\.\\.\\s*)+"),
                                             QRegularExpression::UseUnicodePropertiesOption);

    QString s = text;
    // Tags must go while their brackets still stand, or the times would stay as text.
    // "[00:12.50]Hello [ar:Me]\nworld..." ends as "Hello Me / world ...".
    s.remove(timeTag);
    s.remove(metaTag);
    s.remove(QLatin1Char('['));
    s.remove(QLatin1Char(']'));
    s.replace(lineBreaks, QStringLiteral(" / "));
    // Runs after the line breaks, whose added spaces may double up: "a \n b" becomes "a / b".
    s.replace(blanks, QStringLiteral(" "));
    s.replace(ellipses, QStringLiteral(" ... "));
    s = s.trimmed();
    while (!s.isEmpty() && isEdgeJunk(s.front())) s = s.mid(1).trimmed();
    while (!s.isEmpty() && isEdgeJunk(s.back())) s = s.chopped(1).trimmed();
    return s;
}

QList<LyricSnippetPiece> highlightedLyricPieces(const QString &text) {
    static const QRegularExpression mark(QStringLiteral("<mark>(.*?)</mark>"),
                                         QRegularExpression::CaseInsensitiveOption |
                                             QRegularExpression::DotMatchesEverythingOption);
    QList<LyricSnippetPiece> pieces;
    // Marks the end of the last match. "a <mark>b</mark> c" gives "a " plain, "b" highlighted and
    // " c" plain; a text without marks comes back as one plain piece.
    qsizetype last = 0;
    for (auto it = mark.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedStart() > last) pieces.append({text.mid(last, match.capturedStart() - last), false});
        const QString inner = match.captured(1);
        if (!inner.isEmpty()) pieces.append({inner, true});
        last = match.capturedEnd();
    }
    if (last < text.size()) pieces.append({text.mid(last), false});
    return pieces;
}

}  // namespace moravine
