/*
 * Turns the given lists of text and outline maps into measured, positioned drawing data, then
 * paints all of it through one scene-graph node. The setters do the costly work (layout, eliding,
 * path parsing, bounds), compare the result with what is held, and mark the item dirty if it
 * differs. The next updatePaintNode hands the stored lists to a painter-based node under the
 * software renderer, or draws them into a texture otherwise. Both routes share paintLines,
 * paintGlyphs and inkBounds, so a change to those reaches both.
 */
#include "core/widgets/painted_labels.h"

#include "core/widgets/svg_path_data.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRenderNode>
#include <QSGRendererInterface>
#include <QTextLayout>
#include <QtMath>

namespace moravine {

namespace {

// The clamps keep values within what QFont accepts: a pixel size of 0.3 rounds to 0 and becomes 1,
// and a weight of 0 becomes 1. Sizes go to whole pixels, so 13.6 is laid out as 14.
QFont labelFont(qreal pixelSize, int weight) {
    QFont font;
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setWeight(QFont::Weight(qBound(1, weight, 1000)));
    return font;
}

// One line laid out as a Text item lays it out (design metrics, no wrap).
struct LaidLine {
    qreal width = 0;
    qreal ascent = 0;
    qreal height = 0;
    QList<QGlyphRun> runs;
};

LaidLine layOut(const QString &text, const QFont &font) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setUseDesignMetrics(true);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    LaidLine laid;
    if (line.isValid()) {
        line.setLeadingIncluded(true);
        // A width far beyond a label's leaves the line unconstrained; its real extent is read back
        // below through naturalTextWidth().
        line.setLineWidth(1e6);
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
    // Without a valid line the font's own metrics still give a height to stack by, while the width
    // stays 0 and the run list empty.
    if (!line.isValid()) {
        const QFontMetricsF metrics(font);
        laid.ascent = metrics.ascent();
        laid.height = metrics.height();
        return laid;
    }
    laid.width = line.naturalTextWidth();
    laid.ascent = line.ascent();
    laid.height = line.height();
    laid.runs = layout.glyphRuns();
    return laid;
}

void paintLines(QPainter *painter, const QList<PaintedLabels::Line> &lines) {
    for (const PaintedLabels::Line &line : lines) {
        // updatePaintNode uses this same test to decide whether there is anything to draw, so the
        // two must change together.
        if (line.text.isEmpty() || line.color.alpha() == 0) continue;
        painter->setPen(line.color);
        painter->setBrush(QBrush());
        // The positions inside a run already include the baseline offset, which is why the
        // layout's top left is passed and not a baseline point.
        for (const QGlyphRun &run : line.runs) painter->drawGlyphRun(line.origin, run);
    }
}

// The outlines, each in its own grid's units on the given transform, as
// PathGlyph paints one.
void paintGlyphs(QPainter *painter, const QList<PaintedLabels::Glyph> &glyphs) {
    if (glyphs.isEmpty()) return;
    // Each glyph starts from this transform, not from the one its predecessor left. In `toItem *
    // base` the left factor acts first: grid to item, then item to device.
    const QTransform base = painter->transform();
    const bool smooth = painter->testRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::Antialiasing);
    for (const PaintedLabels::Glyph &glyph : glyphs) {
        painter->setTransform(glyph.toItem * base);
        painter->setPen(glyph.pen);
        painter->setBrush(glyph.brush);
        painter->drawPath(glyph.outline);
    }
    painter->setTransform(base);
    painter->setRenderHint(QPainter::Antialiasing, smooth);
}

QRectF inkBounds(const QList<PaintedLabels::Line> &lines, const QList<PaintedLabels::Glyph> &glyphs) {
    // Starts null, which adds nothing to a union, so the first box is taken as it is.
    QRectF bounds;
    for (const PaintedLabels::Line &line : lines) bounds |= line.box;
    for (const PaintedLabels::Glyph &glyph : glyphs) bounds |= glyph.box;
    return bounds;
}

// Where `anchors.centerIn` puts the centre of an extent: on a whole pixel
// for an odd whole one.
qreal anchoredCentre(qreal extent) {
    // 25 gives 13 and 24 gives 12; a fraction is ignored by the parity test but kept in the
    // result, so 25.5 gives 13.25.
    const int whole = int(extent);
    return whole % 2 ? (extent + 1) / 2 : extent / 2;
}

// Under the software scene graph: the texts painted onto the window's
// painter, with the node's transform, opacity and clip.
class SoftwareLabelsNode : public QSGRenderNode {
public:
    explicit SoftwareLabelsNode(QQuickWindow *window) : _window(window) {}

    void setContent(QList<PaintedLabels::Line> lines, QList<PaintedLabels::Glyph> glyphs) {
        _lines = std::move(lines);
        _glyphs = std::move(glyphs);
        // Kept in step with the content here, because rect() reports it to the renderer as the
        // area this node paints.
        _bounds = inkBounds(_lines, _glyphs);
        markDirty(QSGNode::DirtyMaterial);
    }

    void render(const RenderState *state) override {
        auto *painter = static_cast<QPainter *>(
            _window->rendererInterface()->getResource(_window, QSGRendererInterface::PainterResource));
        if (!painter) return;
        const QRegion *clip = state->clipRegion();
        if (clip) {
            if (clip->isEmpty()) return;
            // The clip is in window coordinates, so it has to be applied before the node's
            // transform is set.
            painter->setClipRegion(*clip, Qt::IntersectClip);
        }
        painter->setTransform(matrix()->toTransform());
        // The node paints directly, so the opacity gathered from its ancestors has to be applied
        // by hand.
        painter->setOpacity(inheritedOpacity());
        paintLines(painter, _lines);
        paintGlyphs(painter, _glyphs);
    }
    StateFlags changedStates() const override { return {}; }
    // Promises that render() stays inside rect(); ink outside the boxes could be left stale or
    // missing on a partial repaint.
    RenderingFlags flags() const override { return BoundedRectRendering; }
    QRectF rect() const override { return _bounds; }

private:
    QQuickWindow *_window;
    QList<PaintedLabels::Line> _lines;
    QList<PaintedLabels::Glyph> _glyphs;
    QRectF _bounds;
};

// Under a GPU scene graph: the texts drawn into an image of their bounds in
// device pixels, shown as a texture.
void updateLabelsTextureNode(QSGImageNode *node, QQuickWindow *window, const QList<PaintedLabels::Line> &lines,
                             const QList<PaintedLabels::Glyph> &glyphs) {
    const QRectF bounds = inkBounds(lines, glyphs);
    const qreal ratio = window->effectiveDevicePixelRatio();
    // Bounds of 100.4 × 20 at a ratio of 1.5 give 151 × 30 pixels. The floor of one pixel a side
    // keeps the image from being null.
    const QSize pixels = (bounds.size() * ratio).toSize().expandedTo(QSize(1, 1));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // Lets the painter below work in item units while the image holds device pixels.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is turned into a texture.
        QPainter painter(&image);
        painter.translate(-bounds.topLeft());
        paintLines(&painter, lines);
        paintGlyphs(&painter, glyphs);
    }
    node->setTexture(window->createTextureFromImage(image));
    node->setOwnsTexture(true);
    node->setFiltering(QSGTexture::Linear);
    node->setRect(bounds);
}

}  // namespace

PaintedLabels::PaintedLabels(QQuickItem *parent) : QQuickItem(parent) { setFlag(ItemHasContents); }

void PaintedLabels::setLines(const QVariantList &given) {
    QList<Line> lines;
    lines.reserve(given.size());
    for (const QVariant &entry : given) {
        const QVariantMap map = entry.toMap();
        const QString text = map.value(QStringLiteral("text")).toString();
        const QFont font = labelFont(map.value(QStringLiteral("pixelSize"), 12).toReal(),
                                     map.value(QStringLiteral("weight"), int(QFont::Normal)).toInt());
        const qreal x = map.value(QStringLiteral("x")).toReal();
        const qreal y = map.value(QStringLiteral("y")).toReal();
        const qreal width = map.value(QStringLiteral("width")).toReal();
        const bool centred = map.value(QStringLiteral("align")).toString() == QLatin1String("center");
        LaidLine laid = layOut(text, font);
        QString shown = text;
        // Only lines that are not centred are cut. The shortened text is laid out again so that
        // the runs, width and height belong to what is shown.
        if (!centred && width > 0 && laid.width > width) {
            shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
            laid = layOut(shown, font);
        }
        // As a Text of its natural width centred in the box.
        const qreal drawnWidth = laid.width;
        // A centred text wider than its box overhangs both sides equally: 120 in a box of 100
        // starts at x - 10.
        const qreal left = centred ? x + (width - drawnWidth) / 2 : x;
        Line line;
        line.text = shown;
        line.font = font;
        line.color = map.value(QStringLiteral("color")).value<QColor>();
        line.origin = QPointF(left, y);
        line.runs = laid.runs;
        // Room for ink beyond the advance (italic overhangs, smoothing).
        const qreal boxWidth = centred || width <= 0 ? qCeil(drawnWidth) : width;
        // At left 60, y 10, width 200 and a height of 16.4 the box is (58, 8, 204, 21).
        line.box = QRectF(left - 2, y - 2, boxWidth + 4, qCeil(laid.height) + 4);
        lines << line;
    }
    // Stored even when the drawing turns out the same, so the property reads back what was last
    // set; the signal and repaint follow only a visible difference.
    _given = given;
    if (lines == _lines) return;
    _lines = std::move(lines);
    _dirty = true;
    update();
    Q_EMIT linesChanged();
}

void PaintedLabels::setGlyphs(const QVariantList &given) {
    QList<Glyph> glyphs;
    for (const QVariant &entry : given) {
        const QVariantMap map = entry.toMap();
        const QColor color = map.value(QStringLiteral("color")).value<QColor>();
        const qreal size = map.value(QStringLiteral("size"), 24).toReal();
        Glyph glyph;
        glyph.outline = svgPathData(map.value(QStringLiteral("path")).toString());
        // Entries without ink are dropped, so a non-empty _glyphs means there is something to
        // draw.
        if (glyph.outline.isEmpty() || color.alpha() == 0 || size <= 0) continue;
        glyph.outline.setFillRule(Qt::OddEvenFill);
        const bool filled = map.value(QStringLiteral("filled")).toBool();
        const qreal strokeWidth = map.value(QStringLiteral("strokeWidth"), 1.8).toReal();
        if (filled) glyph.brush = QBrush(color);
        else glyph.pen = QPen(color, strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        const qreal x = map.value(QStringLiteral("x")).toReal();
        const qreal y = map.value(QStringLiteral("y")).toReal();
        const qreal width = map.value(QStringLiteral("width"), size).toReal();
        const qreal height = map.value(QStringLiteral("height"), size).toReal();
        // As a glyph item of the box with its glyph `size` wide: the box's
        // place, then the grid centred in it as anchors centre a child.
        glyph.toItem.translate(x, y);
        // Widths default to `size`, which makes this offset 0. A box 25 wide with a 24 glyph
        // shifts by 13 - 12 = 1, not 0.5.
        glyph.toItem.translate(anchoredCentre(width) - anchoredCentre(size), anchoredCentre(height) - anchoredCentre(size));
        // Added last, so it acts on the points first: the offsets above stay in item units. At
        // size 48 the scale is 2, and a 1.8 stroke comes out 3.6 wide.
        glyph.toItem.scale(size / 24, size / 24);
        // A whole stroke width on each side, in grid units, covers the half that lies outside the
        // outline; the extra 1 is added after mapping, in item units.
        const qreal ink = filled ? 0 : strokeWidth;
        glyph.box = glyph.toItem.mapRect(glyph.outline.boundingRect().adjusted(-ink, -ink, ink, ink)).adjusted(-1, -1, 1, 1);
        glyphs << glyph;
    }
    _givenGlyphs = given;
    if (glyphs == _glyphs) return;
    _glyphs = std::move(glyphs);
    _dirty = true;
    update();
    Q_EMIT glyphsChanged();
}

QStringList PaintedLabels::shownTexts() const {
    QStringList texts;
    for (const Line &line : _lines) texts << line.text;
    return texts;
}

qreal PaintedLabels::lineHeight(qreal pixelSize, int weight, const QString &text) const {
    return qCeil(layOut(text, labelFont(pixelSize, weight)).height);
}

QSGNode *PaintedLabels::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) {
    QQuickWindow *win = window();
    // A null oldNode is rebuilt even when nothing is dirty, since there is no node left to reuse.
    if (oldNode && !_dirty) return oldNode;
    _dirty = false;
    bool empty = true;
    for (const Line &line : _lines) empty = empty && (line.text.isEmpty() || line.color.alpha() == 0);
    empty = empty && _glyphs.isEmpty();
    // Returning null gives up the node, so the old one is deleted here first.
    if (!win || empty) {
        delete oldNode;
        return nullptr;
    }
    // The graphics API picks the node type, and each branch casts an old node to the type that the
    // same branch creates.
    if (win->rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
        auto *node = static_cast<SoftwareLabelsNode *>(oldNode);
        if (!node) node = new SoftwareLabelsNode(win);
        node->setContent(_lines, _glyphs);
        return node;
    }
    auto *node = static_cast<QSGImageNode *>(oldNode);
    if (!node) node = win->createImageNode();
    updateLabelsTextureNode(node, win, _lines, _glyphs);
    return node;
}

void PaintedLabels::itemChange(ItemChange change, const ItemChangeData &value) {
    QQuickItem::itemChange(change, value);
    // The texture is sized in device pixels, so a new pixel ratio needs a redraw even though the
    // lines and glyphs are unchanged.
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange) {
        _dirty = true;
        update();
    }
}

}  // namespace moravine
