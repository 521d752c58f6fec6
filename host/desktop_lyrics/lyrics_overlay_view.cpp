/*
 * Turns lyric text and style into a panel size and a picture. Measuring and drawing both start
 * from resolvedLines() and the same insets, so the measured window fits what is painted into it.
 * Each line is cut and aligned by place(), and the karaoke highlight refills that same glyph path
 * through clip rectangles, so highlighted and plain letters coincide. The mouse methods only turn
 * global positions into steps for onDragged; moving the window is left to the callback.
 */
#include "desktop_lyrics/lyrics_overlay_view.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace moravine {

namespace {

// White space here is spaces and tabs; only a line feed separates lines.
QString trimBlanks(const QString &text) {
    qsizetype from = 0;
    qsizetype to = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (from < to && blank(text[from])) ++from;
    while (to > from && blank(text[to - 1])) --to;
    return text.mid(from, to - from);
}

long nearest(double v) { return std::lround(v); }

}  // namespace

// The minimums matter for small fonts: at size 20 the side inset would be 17 and becomes 18, while
// at 36 it is 30.6, rounded to 31.
int LyricsOverlayView::horizontalInset(double s) { return int(std::max<long>(nearest(0.85 * s), 18)); }
int LyricsOverlayView::verticalInset(double s) { return int(std::max<long>(nearest(0.55 * s), 10)); }
int LyricsOverlayView::lineHeight(double s) { return int(std::ceil(1.45 * s)); }
// At size 14 the second line would be 11.2 and is raised to 12.
double LyricsOverlayView::secondaryFontSize(double s) { return std::max(0.8 * s, 12.0); }

QString LyricsOverlayView::firstLine(const QString &text) { return trimBlanks(text.section(QLatin1Char('\n'), 0, 0)); }

std::pair<QString, QString> LyricsOverlayView::resolvedLines() const {
    // A non-blank secondary text wins over further rows of the main text. Without it, "A\nB\nC"
    // yields A and B, and the third row is dropped.
    const QString secondary = secondaryText.trimmed();
    if (!secondary.isEmpty()) return {firstLine(text), secondary};
    const QStringList pieces = text.split(QLatin1Char('\n'));
    return {trimBlanks(pieces.value(0)), pieces.size() > 1 ? trimBlanks(pieces[1]) : QString()};
}

bool LyricsOverlayView::hasContent() const {
    const auto [primary, secondary] = resolvedLines();
    return !primary.isEmpty() || !secondary.isEmpty();
}

QFont LyricsOverlayView::font(bool primary) const {
    QFont f;
    f.setBold(true);
    // Qt refuses a pixel size of zero or less, hence the minimum of 1.
    f.setPixelSize(std::max(1, int(std::lround(primary ? fontSize : secondaryFontSize(fontSize)))));
    return f;
}

QSizeF LyricsOverlayView::measure(double maximumWidth) const {
    const auto [primary, secondary] = resolvedLines();
    // A zero size tells applyLayout() to hide the panel.
    if (primary.isEmpty() && secondary.isEmpty()) return {0, 0};
    const double h = horizontalInset(fontSize);
    const double v = verticalInset(fontSize);
    // The text keeps at least 120 pixels, so on a very narrow area the result can exceed
    // maximumWidth.
    const double available = std::max(maximumWidth - 2 * h, 120.0);
    // Both lines are measured in the primary font.
    const QFontMetricsF metrics(font(true));
    double width = 0;
    int lines = 1;
    if (!primary.isEmpty()) width = std::max(0.0, std::min(available, metrics.horizontalAdvance(primary)));
    if (!secondary.isEmpty()) {
        width = std::max(width, std::min(available, metrics.horizontalAdvance(secondary)));
        // Two rows are counted even if the first is empty, because draw() always puts the second
        // line in the second row. At size 20 that makes 2 * 11 + 2 * 29 = 80 pixels.
        lines = 2;
    }
    return {std::ceil(2 * h + width), std::ceil(2 * v + lineHeight(fontSize) * lines)};
}

LyricsOverlayView::Placed LyricsOverlayView::place(const QString &line, const QRectF &rect, bool primary) const {
    const QFont f = font(primary);
    const QFontMetricsF metrics(f);
    const QString shown = metrics.elidedText(line, Qt::ElideRight, rect.width());
    const double width = metrics.horizontalAdvance(shown);
    // Centring also covers alignment values not matched below; "split" puts the first line left
    // and the second right.
    Qt::Alignment align = Qt::AlignHCenter;
    if (alignment == QLatin1String("left")) align = Qt::AlignLeft;
    else if (alignment == QLatin1String("right")) align = Qt::AlignRight;
    else if (alignment == QLatin1String("split")) align = primary ? Qt::AlignLeft : Qt::AlignRight;
    double x = rect.left();
    if (align == Qt::AlignRight) x = rect.right() - width;
    else if (align == Qt::AlignHCenter) x = rect.left() + (rect.width() - width) / 2;
    // The origin is the baseline, which is what addText() expects, not the top of the line.
    return {shown, QPointF(x, rect.top() + metrics.ascent())};
}

QList<QRectF> LyricsOverlayView::characterRects(const QString &line, const QRectF &rect, bool primary) const {
    QList<QRectF> rects;
    const Placed placed = place(line, rect, primary);
    const QFontMetricsF metrics(font(primary));
    // The part of `line` that is drawn before the ellipsis (all of it when
    // nothing was cut).
    qsizetype visible = line.size();
    if (placed.shown != line) {
        visible = 0;
        while (visible < line.size() && visible < placed.shown.size() && line[visible] == placed.shown[visible])
            ++visible;
    }
    // Steps by grapheme, so a letter with its combining accent, or a surrogate pair, is
    // highlighted as one unit.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
    qsizetype start = 0;
    while (start < line.size()) {
        finder.setPosition(start);
        qsizetype end = finder.toNextBoundary();
        // Guards against the finder reporting no further boundary, which would otherwise loop for
        // ever.
        if (end <= start) end = start + 1;
        if (end > visible) {
            // Characters cut off by the ellipsis keep an empty entry, so progress is still spread
            // over the full line.
            rects.append(QRectF(rect.topLeft(), QSizeF(0, 0)));
        } else {
            // Edges come from the widths of whole prefixes rather than single characters, so
            // kerning is taken into account.
            const double left = metrics.horizontalAdvance(line.left(start));
            const double right = metrics.horizontalAdvance(line.left(end));
            rects.append(QRectF(placed.origin.x() + left, rect.top(), right - left, rect.height()));
        }
        start = end;
    }
    return rects;
}

QColor LyricsOverlayView::blend(const QColor &from, const QColor &to, double ratio) {
    const double r = std::clamp(ratio, 0.0, 1.0);
    const auto mix = [r](double a, double b) { return a + (b - a) * r; };
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor::fromRgbF(float(mix(a.redF(), b.redF())), float(mix(a.greenF(), b.greenF())),
                            float(mix(a.blueF(), b.blueF())), float(mix(a.alphaF(), b.alphaF())));
}

void LyricsOverlayView::draw(QPainter &painter, const QSizeF &size) const {
    const auto [primary, secondary] = resolvedLines();
    if (primary.isEmpty() && secondary.isEmpty()) return;
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (backgroundOpacity > 0) {
        QColor backing(Qt::black);
        backing.setAlphaF(float(std::min(backgroundOpacity, 1.0)));
        painter.setPen(Qt::NoPen);
        painter.setBrush(backing);
        painter.drawRoundedRect(QRectF(QPointF(0, 0), size), 12, 12);
    }
    const double v = verticalInset(fontSize);
    drawLine(painter, size, primary, v, true);
    if (!secondary.isEmpty()) drawLine(painter, size, secondary, v + lineHeight(fontSize), false);
}

void LyricsOverlayView::drawOutline(QPainter &painter, const QPainterPath &path, const QColor &alphaSource,
                                    bool primary) const {
    // The outline fades with the text: an opaque colour gives an alpha of 224 / 255, about 0.88.
    const double alpha = alphaSource.alphaF() * 224.0 / 255.0;
    if (alpha <= 0) return;
    const double s = primary ? fontSize : secondaryFontSize(fontSize);
    QColor outline(Qt::black);
    outline.setAlphaF(float(alpha));
    painter.save();
    painter.setBrush(Qt::NoBrush);
    // The stroke is 5 pixels wide at size 36 and never thinner than 1.
    painter.setPen(QPen(outline, std::max(5 * s / 36, 1.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
    painter.restore();
}

void LyricsOverlayView::drawLine(QPainter &painter, const QSizeF &size, const QString &line, double y,
                                 bool primary) const {
    if (line.isEmpty()) return;
    const double h = horizontalInset(fontSize);
    const QRectF rect(h, y, std::max(size.width() - 2 * h, 1.0), lineHeight(fontSize));
    // The second line starts in textColor even during a word frame, though the progress fill below
    // applies to both lines.
    const QColor base = (primary && wordFrame) ? wordFrame->baseColor : textColor;
    const Placed placed = place(line, rect, primary);
    QPainterPath path;
    path.addText(placed.origin, font(primary), placed.shown);

    // Drawn before the fill, which then covers the inner half of the stroke and keeps the letters
    // at full weight.
    drawOutline(painter, path, base, primary);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.fillPath(path, base);
    painter.restore();

    if (!wordFrame || wordFrame->progress <= 0) return;
    if (wordFrame->leftToRightFill) {
        // Measured across the line's whole rectangle, not the text: at 0.25 a 400-pixel row is
        // filled for 100 pixels, which may not yet reach a short centred line.
        const double fill = rect.width() * std::min(wordFrame->progress, 1.0);
        if (fill <= 0) return;
        painter.save();
        painter.setClipRect(QRectF(rect.left(), rect.top(), fill, rect.height()));
        painter.fillPath(path, wordFrame->wordColor);
        painter.restore();
        return;
    }
    const QList<QRectF> rects = characterRects(line, rect, primary);
    const qsizetype n = rects.size();
    if (n == 0) return;
    // With five characters and progress 0.5 this is 2.5: the first two get the full word colour,
    // the third a half blend, and the rest keep their base colour.
    const double filled = wordFrame->progress * double(n);
    for (qsizetype i = 0; i < n; ++i) {
        const double ratio = std::min(std::max(filled - double(i), 0.0), 1.0);
        if (ratio <= 0 || rects[i].isEmpty()) continue;
        painter.save();
        painter.setClipRect(rects[i]);
        painter.fillPath(path, blend(wordFrame->baseColor, wordFrame->wordColor, ratio));
        painter.restore();
    }
}

void LyricsOverlayView::mouseDown(QPointF global) { _dragStartMouse = global; }

void LyricsOverlayView::mouseDragged(QPointF global) {
    // A press is recorded even while locked, but moves are ignored until the lock is off.
    if (isLocked || !_dragStartMouse) return;
    const QPointF delta = global - *_dragStartMouse;
    if (onDragged) onDragged(delta);
    // Moves the reference point along, so each delta is one step; otherwise the receiver, which
    // adds it to the current position, would count earlier movement again.
    _dragStartMouse = global;
}

void LyricsOverlayView::mouseUp() { _dragStartMouse.reset(); }

}  // namespace moravine
