// A line's text laid out and painted: its layout, the boxes of a range of
// its characters, and the line drawn with the effect's colours (the word
// under way is drawn by its own part, see word_by_word_sung_part.h).

#include "features/lyrics/presentation/word_by_word_lyrics_text.h"
#include "features/lyrics/presentation/word_by_word_sung_part.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace moravine {

// Prepares what paint() draws from: the shown text, its layout and its glyph runs, and the item's
// implicit size. It has to run again when the text, font, width, alignment, line height or row
// limit changes, since painting only reuses these results.
void WordByWordLyricsText::_relayout() {
    const QString full = _line.text();
    // An item without a width yet is laid out as if it were very wide, so the implicit width below
    // is that of the unwrapped text.
    const double width = this->width() > 0 ? this->width() : 1e6;
    QTextOption option(Qt::Alignment(_align) | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const QFontMetricsF metrics(_font);
    // Rows are never closer than the font's own height. With a height of 24, a 20 px font at 1.5
    // gives 30, and at 1.0 it gives 24, not 20. A font set in points has no pixel size (Qt returns
    // -1), so its points are converted at 96 dpi.
    const double spacing = std::max(metrics.height(), _font.pixelSize() > 0 ? _font.pixelSize() * _lineHeight
                                                                            : _font.pointSizeF() * 1.333 * _lineHeight);
    auto build = [&](const QString &text) {
        auto layout = std::make_unique<QTextLayout>(text, _font);
        layout->setTextOption(option);
        layout->beginLayout();
        // The extra space is split evenly above and below each row: with a spacing of 30 and a
        // height of 24 the rows start at 3, 33, 63.
        double y = (spacing - metrics.height()) / 2;
        for (;;) {
            QTextLine line = layout->createLine();
            if (!line.isValid()) break;
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += spacing;
        }
        layout->endLayout();
        return layout;
    };
    _shownText = full;
    _layout = build(full);
    if (_maxLines > 0 && _layout->lineCount() > _maxLines) {
        const QTextLine last = _layout->lineAt(_maxLines - 1);
        // Everything from the start of the last allowed row is elided to one row's width, and the
        // shortened text is laid out afresh. `_shownText` then differs from the line's full text,
        // so character positions from the timing can lie beyond its end.
        const QString rest = full.mid(last.textStart());
        _shownText = full.left(last.textStart()) + metrics.elidedText(rest, Qt::ElideRight, width);
        _layout = build(_shownText);
    }
    _glyphs = _layout->glyphRuns();
    // These were derived from the previous layout and are rebuilt when next needed.
    _characterGlyphs.clear();
    _characterGlyphsKept = false;
    _fadeWordsKept = false;
    // The natural width is what the text really takes up, not the width the rows were given.
    double natural = 0;
    for (int i = 0; i < _layout->lineCount(); ++i) natural = std::max(natural, _layout->lineAt(i).naturalTextWidth());
    setImplicitWidth(std::ceil(natural));
    setImplicitHeight(std::ceil(std::max(1, _layout->lineCount()) * spacing));
    _redraw();
}

// Boxes of the half-open range from `start` to `end`, one for each row it touches. With rows of
// characters 0 to 10 and 10 to 18, the range 8 to 12 gives 8 to 10 on the first and 10 to 12 on
// the second.
QList<QRectF> WordByWordLyricsText::_rangeBoxes(int start, int end) const {
    QList<QRectF> boxes;
    if (!_layout || start >= end) return boxes;
    for (int i = 0; i < _layout->lineCount(); ++i) {
        const QTextLine line = _layout->lineAt(i);
        const int a = std::max(start, line.textStart());
        const int b = std::min(end, line.textStart() + line.textLength());
        if (a >= b) continue;
        const double x1 = line.cursorToX(a);
        const double x2 = line.cursorToX(b);
        // In right-to-left text the later character has the smaller x, hence the minimum and the
        // absolute difference.
        boxes.append(QRectF(std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height()));
    }
    return boxes;
}

void WordByWordLyricsText::_drawText(QPainter *painter, const QColor &color) const {
    painter->setPen(color);
    for (const QGlyphRun &run : _glyphs) painter->drawGlyphRun(QPointF(0, 0), run);
}

// Each character in its own colour: its glyphs drawn once, in that colour
// (an invalid colour: the base), the text not shaped again.
void WordByWordLyricsText::_drawFade(QPainter *painter, const QList<QColor> &colors, const QColor &base, int from,
                                     int to) {
    // Split into characters only at the first fade painting after a layout, so the other effects
    // do not pay for it.
    if (!_characterGlyphsKept) {
        _characterGlyphsKept = true;
        _characterGlyphs.clear();
        for (const auto &[start, end] : lyricCharacters(_shownText))
            _characterGlyphs.push_back({start, _layout->glyphRuns(start, end - start)});
    }
    // Characters of one colour in a row are drawn as one run per font: most
    // of a line is either sung or not yet, and only the few characters being
    // sung differ. A run is drawn when the colour or the font changes.
    QColor pen;
    QGlyphRun pending;
    QList<quint32> indexes;
    QList<QPointF> positions;
    const auto flush = [&] {
        if (indexes.isEmpty()) return;
        pending.setGlyphIndexes(indexes);
        pending.setPositions(positions);
        painter->drawGlyphRun(QPointF(0, 0), pending);
        indexes.clear();
        positions.clear();
    };
    for (const CharacterGlyphs &character : _characterGlyphs) {
        // Characters from `from` up to but not including `to` are left to the sung part; a
        // negative `from` leaves none out.
        if (from >= 0 && character.start >= from && character.start < to) continue;
        const QColor &wanted =
            character.start < colors.size() && colors[character.start].isValid() ? colors[character.start] : base;
        // What is gathered must be drawn before the pen changes, or it would come out in the new
        // colour. The pen starts invalid, so the first character sets it in any case.
        if (wanted != pen || !pen.isValid()) {
            flush();
            pen = wanted;
            painter->setPen(pen);
        }
        for (const QGlyphRun &run : character.glyphs) {
            // A glyph run has a single font and a single set of flags, so glyphs that differ in
            // either cannot share one.
            if (!indexes.isEmpty() && (run.rawFont() != pending.rawFont() || run.flags() != pending.flags())) flush();
            // The first run lends its font and flags to the batch; flush() then puts in the glyphs
            // gathered from all of them.
            if (indexes.isEmpty()) pending = run;
            else pending.setBoundingRect(pending.boundingRect().united(run.boundingRect()));
            indexes += run.glyphIndexes();
            positions += run.positions();
        }
    }
    // No change of colour follows the last batch, so it is drawn here.
    flush();
}

void WordByWordLyricsText::paint(QPainter *painter) {
    if (!_layout) return;
    const Effect mode = _effect();
    painter->setRenderHint(QPainter::TextAntialiasing);
    if (mode == Effect::plain) {
        _drawText(painter, _color);
        return;
    }
    const QColor base = _preferences->lyricsColor();
    const QColor highlight = _preferences->wordColor();
    // Read only past the plain case, so _effect() has to answer plain for a line without timing.
    const LyricSyllableList &syllables = *_timing();
    const LyricDuration position = lyric_words::fromMs(_displayedMs);
    const int textLength = int(_shownText.size());

    if (mode == Effect::fade) {
        // The syllables under way are the sung part's.
        _drawFade(painter, fadeColors(base, position, _fadeTiming(syllables), _shownText.size(), highlight), base,
                  _sungStart, _sungEnd);
        return;
    }

    // The whole line goes down in the base colour first; the highlight is the same text drawn over
    // it through a clip, which can end in the middle of a glyph.
    _drawText(painter, base);
    auto paintClipped = [&](const QPainterPath &path) {
        if (path.boundingRect().isEmpty()) return;
        painter->save();
        painter->setClipPath(path);
        _drawText(painter, highlight);
        painter->restore();
    };
    auto pathOf = [&](int a, int b) {
        QPainterPath path;
        if (a < 0 || a >= b) return path;
        // The end is cut to the shown text, which may have been elided to fewer characters than
        // the timing covers.
        for (const QRectF &box : _rangeBoxes(a, std::min(b, textLength))) path.addRect(box);
        return path;
    };

    if (mode == Effect::fill) {
        const WordByWordFillState state = wordByWordFillState(position, syllables, _shownText);
        if (state.completedTextEnd < 1 && state.activeProgress <= 0) return;
        QPainterPath path = pathOf(0, state.completedTextEnd);
        // A word being filled is the sung part's.
        if (_sungStart < 0 && state.activeProgress > 0 && state.activeTextStart < state.activeTextEnd) {
            // Reached only when no sung part is set (`_sungStart` below 0), so the word is not
            // drawn twice.
            const QList<QRectF> boxes = _rangeBoxes(state.activeTextStart, std::min(state.activeTextEnd, textLength));
            for (const QRectF &box : lyric_words::filledBoxes(boxes, state.activeProgress)) path.addRect(box);
        }
        paintClipped(path);
        return;
    }

    // Bounce.
    const WordBounceFrame frame = wordBounceFrame(position, syllables, _shownText);
    if (frame.activeStart < frame.activeEnd) {
        // The words before the active one are highlighted in place; only the active word moves.
        paintClipped(pathOf(0, frame.activeStart));
        const QList<QRectF> boxes = _rangeBoxes(frame.activeStart, std::min(frame.activeEnd, textLength));
        if (!boxes.isEmpty() && frame.isAnimating()) {
            // The first box sets the pivot, also for a word that wraps onto a second row.
            const QRectF box = boxes.first();
            const double cx = (box.left() + box.right()) / 2;
            const double fontSize = _font.pixelSize() > 0 ? _font.pixelSize() : 22;
            painter->save();
            // The three calls scale the word about the middle of its bottom edge, so it grows from
            // its foot while the lift raises it. The lift is a share of the font size: 0.1 at 20
            // px is 2 px up.
            painter->translate(cx, box.bottom() - frame.lift * fontSize);
            painter->scale(frame.scaleX, frame.scaleY);
            painter->translate(-cx, -box.bottom());
            // The clip is set under the same transform and so moves with the glyphs.
            paintClipped(pathOf(frame.activeStart, frame.activeEnd));
            painter->restore();
        } else {
            paintClipped(pathOf(frame.activeStart, frame.activeEnd));
        }
        return;
    }
    // No word is active at this position, so the highlight simply covers what has been sung.
    paintClipped(pathOf(0, frame.highlightEnd));
}

}  // namespace moravine
