/*
 * Draws a single-colour outline, with optional stroke, fill, radial fade and rounded clip, as one
 * scene-graph node. Subclasses supply the outline and its mapping to the item; drawing() combines
 * these with the style into a self-contained description, which updatePaintNode gives to a
 * painter-based node or renders into a texture. Setters, size changes and pixel ratio changes all
 * set the same dirty flag, and the description is rebuilt only when that flag is set or no node
 * exists. An empty description removes the node.
 */
#include "core/widgets/path_glyph.h"

#include "core/widgets/svg_path_data.h"

#include <QImage>
#include <QPainter>
#include <QPainterPathStroker>
#include <QQuickWindow>
#include <QRadialGradient>
#include <QSGImageNode>
#include <QSGRenderNode>
#include <QSGRendererInterface>
#include <QtMath>

namespace moravine {

namespace {

// Expects the painter's transform to map outline units to the target already; both callers set
// that up first.
void paintDrawing(QPainter *painter, const GlyphItem::Drawing &drawing) {
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(drawing.pen);
    painter->setBrush(drawing.brush);
    painter->drawPath(drawing.outline);
}

// Under the software scene graph: paints the outline onto the window's
// painter, with the node's own transform and opacity.
class SoftwareGlyphNode : public QSGRenderNode {
public:
    explicit SoftwareGlyphNode(QQuickWindow *window) : _window(window) {}

    void setDrawing(GlyphItem::Drawing drawing) {
        _drawing = std::move(drawing);
        // Tells the renderer that the content changed; without it a reused node could keep its old
        // picture on screen.
        markDirty(QSGNode::DirtyMaterial);
    }

    void render(const RenderState *state) override {
        auto *painter = static_cast<QPainter *>(
            _window->rendererInterface()->getResource(_window, QSGRendererInterface::PainterResource));
        if (!painter) return;
        // The clip is in window coordinates: set before the transform. An
        // empty one is a glyph wholly outside what it may paint (scrolled out
        // of a list, say): nothing of it is drawn.
        const QRegion *clip = state->clipRegion();
        if (clip) {
            if (clip->isEmpty()) return;
            painter->setClipRegion(*clip, Qt::IntersectClip);
        }
        // The left factor acts first: outline units to item, then item to window.
        painter->setTransform(_drawing.toItem * matrix()->toTransform());
        painter->setOpacity(inheritedOpacity());
        paintDrawing(painter, _drawing);
    }
    StateFlags changedStates() const override { return {}; }
    // Holds the painting to rect(), so the bounds that drawing() computes must enclose all the
    // ink.
    RenderingFlags flags() const override { return BoundedRectRendering; }
    QRectF rect() const override { return _drawing.bounds; }

private:
    QQuickWindow *_window;
    GlyphItem::Drawing _drawing;
};

// Under a GPU scene graph: the outline drawn into an image of its bounds in
// device pixels, shown as a texture.
void updateTextureNode(QSGImageNode *node, QQuickWindow *window, const GlyphItem::Drawing &drawing) {
    const qreal ratio = window->effectiveDevicePixelRatio();
    const QSize pixels = (drawing.bounds.size() * ratio).toSize().expandedTo(QSize(1, 1));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        // Rounding makes the pixel size differ slightly from the bounds, so each axis is scaled to
        // fill the image exactly: 20.5 units at ratio 1 become 21 pixels, a scale of about 1.024.
        // Showing the texture over the same bounds undoes this. The division needs non-empty
        // bounds, which updatePaintNode checks beforehand.
        painter.scale(qreal(pixels.width()) / drawing.bounds.width(), qreal(pixels.height()) / drawing.bounds.height());
        painter.translate(-drawing.bounds.topLeft());
        // A point goes through toItem first, then the shift to the image's origin, then the scale
        // to pixels.
        painter.setTransform(drawing.toItem * painter.transform());
        paintDrawing(&painter, drawing);
    }
    node->setTexture(window->createTextureFromImage(image));
    node->setOwnsTexture(true);
    node->setFiltering(QSGTexture::Linear);
    node->setRect(drawing.bounds);
}

}  // namespace

GlyphItem::GlyphItem(QQuickItem *parent) : QQuickItem(parent) { setFlag(ItemHasContents); }

template <typename T>
bool GlyphItem::takeStyle(T &field, const T &value) {
    // An unchanged value neither repaints nor signals. The result tells the setter whether to
    // emit, since the signal differs from one property to the next.
    if (field == value) return false;
    field = value;
    _dirty = true;
    update();
    return true;
}

void GlyphItem::setColor(const QColor &color) {
    if (takeStyle(_color, color)) Q_EMIT colorChanged();
}

void GlyphItem::setStroked(bool stroked) {
    if (takeStyle(_stroked, stroked)) Q_EMIT strokedChanged();
}

void GlyphItem::setFilled(bool filled) {
    if (takeStyle(_filled, filled)) Q_EMIT filledChanged();
}

void GlyphItem::setRadialFade(bool fade) {
    if (takeStyle(_radialFade, fade)) Q_EMIT radialFadeChanged();
}

void GlyphItem::setStrokeWidth(qreal width) {
    if (takeStyle(_strokeWidth, width)) Q_EMIT strokeWidthChanged();
}

void GlyphItem::setCapStyle(Qt::PenCapStyle style) {
    if (takeStyle(_capStyle, style)) Q_EMIT capStyleChanged();
}

void GlyphItem::setJoinStyle(Qt::PenJoinStyle style) {
    if (takeStyle(_joinStyle, style)) Q_EMIT joinStyleChanged();
}

void GlyphItem::setFillRule(Qt::FillRule rule) {
    if (takeStyle(_fillRule, rule)) Q_EMIT fillRuleChanged();
}

void GlyphItem::setClipRect(const QRectF &rect) {
    if (takeStyle(_clipRect, rect)) Q_EMIT clipRectChanged();
}

void GlyphItem::setClipRadius(qreal radius) {
    // Shares the clip rectangle's signal, which the clipRadius property names as its notifier too.
    if (takeStyle(_clipRadius, radius)) Q_EMIT clipRectChanged();
}

void GlyphItem::outlineChanged() {
    // update() alone would not be enough: updatePaintNode returns the old node untouched while
    // this flag is clear.
    _dirty = true;
    update();
}

GlyphItem::Drawing GlyphItem::drawing() const {
    Drawing d;
    d.outline = outline();
    d.outline.setFillRule(_fillRule);
    d.toItem = outlineToItem();
    const bool stroke = _stroked && _strokeWidth > 0 && _color.alpha() > 0;
    const bool fill = _filled && _color.alpha() > 0;
    // Returns with null bounds, which is what empty() tests, so the caller drops the node.
    if (d.outline.isEmpty() || (!stroke && !fill)) return d;
    if (stroke) d.pen = QPen(_color, _strokeWidth, Qt::SolidLine, _capStyle, _joinStyle);
    const QRectF outlineBounds = d.outline.boundingRect();
    if (fill && _radialFade) {
        // Half the longer side, in outline units: a 24 × 12 outline fades over a radius of 12, so
        // its short sides are cut off before the fade is complete.
        const qreal radius = qMax(outlineBounds.width(), outlineBounds.height()) / 2;
        QRadialGradient gradient(outlineBounds.center(), radius);
        gradient.setColorAt(0, _color);
        gradient.setColorAt(1, Qt::transparent);
        d.brush = QBrush(gradient);
    } else if (fill) {
        d.brush = QBrush(_color);
    }
    // The stroke reaches half its width beyond the outline, a mitred corner
    // further: a whole width all round holds either; one pixel more for the
    // smoothed edge.
    const qreal ink = stroke ? _strokeWidth : 0;
    // The margin for the stroke is added in outline units and grows with the mapping; the last
    // pixel is in item units. An outline 12 wide with a 1.8 stroke at scale 2 gives (12 + 3.6) × 2
    // + 2 = 33.2.
    d.bounds = d.toItem.mapRect(outlineBounds.adjusted(-ink, -ink, ink, ink)).adjusted(-1, -1, 1, 1);
    if (_clipRect.isEmpty()) return d;
    // Cut to the clip: the ink as one filled shape in the item's
    // coordinates, intersected with the rounded rectangle, so that the cut
    // edge is smoothed like the glyph's own.
    QPainterPath shape;
    shape.setFillRule(Qt::WindingFill);
    if (stroke) {
        QPainterPathStroker stroker(d.pen);
        // The stroke is shaped in outline units and mapped afterwards, so its width scales with
        // the glyph just as it does unclipped.
        shape = d.toItem.map(stroker.createStroke(d.outline));
    }
    // Joining the fill to the stroke leaves one shape painted once, so a translucent colour does
    // not darken where the two overlap.
    if (fill) shape = shape.united(d.toItem.map(d.outline));
    QPainterPath clip;
    // Corners reach at most half the shorter side: a 40 × 20 clip with a radius of 15 gets 10. A
    // negative radius becomes 0.
    const qreal radius = qBound<qreal>(0, _clipRadius, qMin(_clipRect.width(), _clipRect.height()) / 2);
    clip.addRoundedRect(_clipRect, radius, radius);
    QBrush brush = fill ? d.brush : QBrush(_color);
    // The gradient was defined in outline units while the shape is now in the item's, so the brush
    // has to carry the mapping itself.
    if (fill) brush.setTransform(d.toItem);
    d.outline = shape.intersected(clip);
    d.pen = Qt::NoPen;
    d.brush = brush;
    // The shape is already mapped; leaving the old transform here would apply it twice.
    d.toItem = QTransform();
    // A clip that leaves no ink gives null bounds, and the node is removed as for any empty
    // drawing.
    d.bounds = d.outline.isEmpty() ? QRectF() : d.outline.boundingRect().adjusted(-1, -1, 1, 1);
    return d;
}

QSGNode *GlyphItem::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) {
    QQuickWindow *win = window();
    const bool software =
        win && win->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    if (oldNode && !_dirty) return oldNode;
    _dirty = false;
    Drawing d = drawing();
    // Without a window no node can be made. Deleting the old one before returning null keeps it
    // from outliving its use.
    if (!win || d.empty()) {
        delete oldNode;
        return nullptr;
    }
    if (software) {
        auto *node = static_cast<SoftwareGlyphNode *>(oldNode);
        // An existing node is reused and just given the new drawing.
        if (!node) node = new SoftwareGlyphNode(win);
        node->setDrawing(std::move(d));
        return node;
    }
    auto *node = static_cast<QSGImageNode *>(oldNode);
    if (!node) node = win->createImageNode();
    updateTextureNode(node, win, d);
    return node;
}

void GlyphItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A move alone keeps the drawing, as the node is drawn in the item's own coordinates; size
    // matters because outlines and mappings are derived from width() and height().
    if (newGeometry.size() != oldGeometry.size()) outlineChanged();
}

void GlyphItem::itemChange(ItemChange change, const ItemChangeData &value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemDevicePixelRatioHasChanged) outlineChanged();
}

PathGlyph::PathGlyph(QQuickItem *parent) : GlyphItem(parent) {}

void PathGlyph::setPath(const QString &path) {
    if (path == _path) return;
    _path = path;
    // Parsed once per change and kept, so that repaints for a new colour or size need not read the
    // text again.
    _outline = svgPathData(path);
    outlineChanged();
    Q_EMIT pathChanged();
}

void PathGlyph::setViewSize(qreal size) {
    if (size == _viewSize) return;
    _viewSize = size;
    outlineChanged();
    Q_EMIT viewSizeChanged();
}

void PathGlyph::setGlyphSize(qreal size) {
    if (size == _glyphSize) return;
    _glyphSize = size;
    outlineChanged();
    Q_EMIT glyphSizeChanged();
}

QTransform PathGlyph::outlineToItem() const {
    // The identity mapping draws the path in item units, and also keeps the divisions by _viewSize
    // below away from zero.
    if (_viewSize <= 0) return {};
    QTransform t;
    if (_glyphSize > 0) {
        // Where `anchors.centerIn` puts the centre of an extent (of the item
        // and of the glyph's square): on a whole pixel for an odd whole one.
        const auto anchoredCentre = [](qreal extent) {
            const int whole = int(extent);
            return whole % 2 ? (extent + 1) / 2 : extent / 2;
        };
        // An item 41 wide with a 24 glyph shifts by 21 - 12 = 9, a whole pixel where plain halving
        // would give 8.5.
        t.translate(anchoredCentre(width()) - anchoredCentre(_glyphSize),
                    anchoredCentre(height()) - anchoredCentre(_glyphSize));
        t.scale(_glyphSize / _viewSize, _glyphSize / _viewSize);
        return t;
    }
    // The smaller side sets the scale and the rest is shared out evenly: a 48 × 24 item with a 24
    // grid gets scale 1 and a shift of (12, 0).
    const qreal scale = qMin(width(), height()) / _viewSize;
    t.translate((width() - scale * _viewSize) / 2, (height() - scale * _viewSize) / 2);
    t.scale(scale, scale);
    return t;
}

ArcGlyph::ArcGlyph(QQuickItem *parent) : GlyphItem(parent) {
    // The radius that fits the item follows the stroke.
    const auto fitChanged = [this] {
        if (_radius < 0) outlineChanged();
    };
    connect(this, &GlyphItem::strokedChanged, this, fitChanged);
    connect(this, &GlyphItem::strokeWidthChanged, this, fitChanged);
}

// A negative _radius means automatic. A 40 × 24 item with a stroke of 2 gets 12 - 1 = 11, so the
// stroke's outer edge touches the item's edge; a stroke too wide for the item gives 0 and draws
// nothing.
qreal ArcGlyph::radius() const {
    if (_radius >= 0) return _radius;
    return qMax<qreal>(0, qMin(width(), height()) / 2 - (stroked() ? strokeWidth() / 2 : 0));
}

void ArcGlyph::setRadius(qreal radius) {
    // Compares with the stored value, not with radius(), so setting the number that the automatic
    // fit currently yields still pins it.
    if (radius == _radius) return;
    _radius = radius;
    outlineChanged();
    Q_EMIT radiusChanged();
}

void ArcGlyph::resetRadius() { setRadius(-1); }

void ArcGlyph::setStartAngle(qreal angle) {
    if (angle == _startAngle) return;
    _startAngle = angle;
    outlineChanged();
    Q_EMIT startAngleChanged();
}

void ArcGlyph::setSweepAngle(qreal angle) {
    if (angle == _sweepAngle) return;
    _sweepAngle = angle;
    outlineChanged();
    Q_EMIT sweepAngleChanged();
}

QPainterPath ArcGlyph::outline() const {
    QPainterPath path;
    const qreal r = radius();
    // An empty path makes drawing() come back empty, so a progress arc at 0 has no node at all.
    if (r <= 0 || _sweepAngle == 0) return path;
    const QRectF circle(width() / 2 - r, height() / 2 - r, 2 * r, 2 * r);
    // QPainterPath counts angles anticlockwise.
    path.arcMoveTo(circle, -_startAngle);
    // Both angles are negated to run clockwise: start 0 with sweep 90 goes from three o'clock to
    // six, and start -90 begins at twelve. The arcMoveTo before it puts the path at the arc's
    // start; otherwise arcTo would join the arc to the path's origin with a line.
    path.arcTo(circle, -_startAngle, -_sweepAngle);
    return path;
}

}  // namespace moravine
