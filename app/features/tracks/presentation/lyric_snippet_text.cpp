/*
 * Lays out a text joined from plain and highlighted pieces as one wrapped paragraph and paints it,
 * with the highlighted ranges bold and in their own colour. Setters that can move a line go
 * through _relayout(), which counts the lines, decides whether the text is cut and sets the
 * implicit height. paint() builds a second layout from the same text, font, formats and wrap mode
 * and trusts the truncation flag left by _relayout(), so the two layouts must stay in step.
 */
#include "features/tracks/presentation/lyric_snippet_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

#include <cmath>

namespace moravine {

LyricSnippetText::LyricSnippetText(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void LyricSnippetText::setPieces(const QVariantList &pieces) {
    _pieces = pieces;
    _text.clear();
    _highlights.clear();
    for (const QVariant &value : pieces) {
        const QVariantMap piece = value.toMap();
        const QString text = piece.value(QStringLiteral("text")).toString();
        if (text.isEmpty()) continue;
        // The range is recorded before its text is appended, so the current length is its start. A
        // plain "ab" followed by a highlighted "cd" gives the range {2, 2}.
        if (piece.value(QStringLiteral("highlighted")).toBool()) _highlights.append({int(_text.size()), int(text.size())});
        _text += text;
    }
    _relayout();
}

QStringList LyricSnippetText::highlightedTexts() const {
    QStringList list;
    for (const Range &range : _highlights) list.append(_text.mid(range.start, range.length));
    return list;
}

void LyricSnippetText::setPixelSize(qreal size) {
    if (qFuzzyCompare(size, _pixelSize)) return;
    _pixelSize = size;
    _relayout();
}

void LyricSnippetText::setLineHeight(qreal factor) {
    if (qFuzzyCompare(factor, _lineHeight)) return;
    _lineHeight = factor;
    _relayout();
}

void LyricSnippetText::setMaximumLineCount(int lines) {
    if (lines == _maxLines) return;
    _maxLines = lines;
    _relayout();
}

void LyricSnippetText::setColor(const QColor &color) {
    if (color == _color) return;
    _color = color;
    // Colour moves no line, so a repaint is enough. layoutChanged is the notify signal of every
    // property here, which is why it is sent as well.
    emit layoutChanged();
    update();
}

void LyricSnippetText::setHighlightColor(const QColor &color) {
    if (color == _highlightColor) return;
    _highlightColor = color;
    emit layoutChanged();
    update();
}

void LyricSnippetText::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // Only the width affects wrapping. Reacting to height too would lay out again whenever the
    // implicit height set by _relayout() changed the item's height.
    if (!qFuzzyCompare(newGeometry.width(), oldGeometry.width())) _relayout();
}

QFont LyricSnippetText::_font(bool bold) const {
    QFont font;
    // QFont needs a pixel size above zero, so a size that rounds to 0, such as 0.4, becomes 1.
    font.setPixelSize(std::max(1, int(std::lround(_pixelSize))));
    font.setBold(bold);
    return font;
}

// The highlight formats that fall into [from, to), relative to `from`.
QList<QTextLayout::FormatRange> LyricSnippetText::_formats(int from, int to) const {
    QList<QTextLayout::FormatRange> formats;
    for (const Range &range : _highlights) {
        // Clips the highlight to the asked span and then shifts it. A range at 2 of length 4 asked
        // for [3, 10) runs from 3 to 6, which gives start 0 and length 3.
        const int start = std::max(range.start, from);
        const int end = std::min(range.start + range.length, to);
        if (end <= start) continue;
        QTextLayout::FormatRange format;
        format.start = start - from;
        format.length = end - start;
        format.format.setFontWeight(QFont::Bold);
        format.format.setForeground(_highlightColor);
        formats.append(format);
    }
    return formats;
}

void LyricSnippetText::_relayout() {
    // Only the line count matters here; paint() lays out again for drawing.
    const qreal width = std::max<qreal>(1, this->width());
    QTextLayout layout(_text, _font(false));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // The formats are needed even for counting, since bold text is usually wider and can push a
    // word onto the next line.
    layout.setFormats(_formats(0, int(_text.size())));
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    // A limit of 0 or below means no limit. With a limit of 2, five lines give a count of 2 and
    // truncated, while two lines are shown whole.
    _truncated = _maxLines > 0 && lines > _maxLines;
    _lineCount = _truncated ? _maxLines : lines;
    const qreal lineSpacing = QFontMetricsF(_font(false)).height() * _lineHeight;
    setImplicitHeight(std::ceil(_lineCount * lineSpacing));
    emit layoutChanged();
    update();
}

void LyricSnippetText::paint(QPainter *painter) {
    if (_text.isEmpty() || width() <= 0) return;
    const qreal width = this->width();
    const qreal lineSpacing = QFontMetricsF(_font(false)).height() * _lineHeight;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);

    QTextLayout layout(_text, _font(false));
    layout.setTextOption(option);
    layout.setFormats(_formats(0, int(_text.size())));
    layout.beginLayout();
    QList<QTextLine> lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // Lines are stacked by the same spacing that _relayout() uses for the implicit height, so
        // the drawn text fits the height it asked for.
        line.setPosition(QPointF(0, lines.size() * lineSpacing));
        lines.append(line);
    }
    layout.endLayout();

    painter->setPen(_color);
    // When the text is cut, the last allowed line is left out here and built separately below: a
    // limit of 2 draws one ordinary line first.
    const int shown = _truncated ? _maxLines - 1 : int(lines.size());
    for (int i = 0; i < shown; ++i) lines[i].draw(painter, QPointF(0, 0));
    if (!_truncated) return;

    // The last shown line takes the rest of the text, cut with an ellipsis.
    const int from = lines.at(_maxLines - 1).textStart();
    const QString ellipsis(QChar(0x2026));
    const QFontMetricsF metrics(_font(false));
    const qreal available = width - metrics.horizontalAdvance(ellipsis);
    QTextOption single;
    single.setWrapMode(QTextOption::NoWrap);
    int to = int(_text.size());
    QTextLayout last;
    last.setFont(_font(false));
    last.setTextOption(single);
    // Each pass lays out the remaining text plus ellipsis again, because the highlights inside it
    // change its width. The end moves back by at least one character per pass and stops at `from`,
    // so the loop ends at the latest with the ellipsis alone.
    for (;;) {
        last.setText(_text.mid(from, to - from) + ellipsis);
        last.setFormats(_formats(from, to));
        last.beginLayout();
        QTextLine line = last.createLine();
        line.setLineWidth(width * 4);
        line.setPosition(QPointF(0, (_maxLines - 1) * lineSpacing));
        last.endLayout();
        if (line.naturalTextWidth() <= width || to <= from) break;
        // Shorten by the overflow's worth of characters (at least one).
        const qreal over = line.naturalTextWidth() - std::max<qreal>(available, 0) ;
        // With a width of 100, an ellipsis of 10, a text of 160 and an average character of 6, the
        // overflow is 160 - 90 = 70 and the step is 11 characters.
        const int step = std::max(1, int(over / std::max<qreal>(1, metrics.averageCharWidth())));
        to = std::max(from, to - step);
    }
    last.draw(painter, QPointF(0, 0));
}

}  // namespace moravine
