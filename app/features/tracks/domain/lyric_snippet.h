#pragma once
// The lyric-search snippets as the library page shows them: the server sends
// a fragment of raw lyrics (LRC time and tag brackets, line breaks, runs of
// blanks) in which it wraps what matched in <mark>...</mark>. Cleaning
// leaves the marks alone; highlighting splits the text at them into plain
// and highlighted pieces, which the views draw as plain text. Only the
// server decides what is highlighted.

#include <QList>
#include <QString>

namespace moravine {

// One line of readable text: time tags and tag openings removed, brackets
// dropped, line breaks as " / ", blanks and ellipses collapsed, leading and
// trailing "/" and blanks gone. Not shortened.
QString cleanLyricSnippet(const QString &text);

struct LyricSnippetPiece {
    QString text;
    bool highlighted = false;

    friend bool operator==(const LyricSnippetPiece &, const LyricSnippetPiece &) = default;
};

// The pieces between and inside <mark>...</mark> pairs (any letter case, an
// opening tag closed by the first closing tag after it), tags dropped, empty
// pieces left out. An opening tag without a closing one stays as text.
QList<LyricSnippetPiece> highlightedLyricPieces(const QString &text);

}  // namespace moravine
