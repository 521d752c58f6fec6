#pragma once
// Glyphs drawn from an outline, in one colour: PathGlyph draws SVG path data
// laid out on a square grid (24 × 24 unless `viewSize` says otherwise),
// scaled to the item's size and centred in it; ArcGlyph draws an arc of a
// circle centred in the item (a ring, a spinner, a progress arc, a round
// glow). The outline is stroked in `color` (`stroked`, `strokeWidth` in the
// outline's own units, round caps and joins unless told otherwise), filled
// in it (`filled`), or both; `radialFade` fills from `color` at the
// outline's centre to nothing at its rim. With a `clipRect` (in the item's
// coordinates) the ink is cut to that rectangle with corners of
// `clipRadius`, with smoothed edges: a glyph that overhangs a rounded box.
//
//   PathGlyph { width: 24; height: 24; path: "M6 6 L18 18 M18 6 L6 18"; color: Theme.onSurface }
//
// Every scene-graph node they make is drawn from the item's state alone, and
// nothing is kept of a node once the scene graph frees it: a glyph that
// leaves its window (a closed menu, a pooled delegate, a Loader that
// switched) and comes back is drawn afresh. (Qt 6.4's shape module, under
// the software scene graph, keeps a pointer to its freed node; a new node at
// the same address is taken for the old one, and the next change of the
// path writes past its empty list and crashes.) Under the software scene graph
// the outline is painted straight onto the window; under a GPU one it is
// drawn into a texture of its ink's bounds in device pixels.

#include <QBrush>
#include <QColor>
#include <QPainterPath>
#include <QPen>
#include <QQuickItem>
#include <QTransform>
#include <QtQml/qqmlregistration.h>

namespace moravine {

class GlyphItem : public QQuickItem {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool stroked READ stroked WRITE setStroked NOTIFY strokedChanged)
    Q_PROPERTY(bool filled READ filled WRITE setFilled NOTIFY filledChanged)
    Q_PROPERTY(bool radialFade READ radialFade WRITE setRadialFade NOTIFY radialFadeChanged)
    Q_PROPERTY(qreal strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY strokeWidthChanged)
    Q_PROPERTY(Qt::PenCapStyle capStyle READ capStyle WRITE setCapStyle NOTIFY capStyleChanged)
    Q_PROPERTY(Qt::PenJoinStyle joinStyle READ joinStyle WRITE setJoinStyle NOTIFY joinStyleChanged)
    Q_PROPERTY(Qt::FillRule fillRule READ fillRule WRITE setFillRule NOTIFY fillRuleChanged)
    Q_PROPERTY(QRectF clipRect READ clipRect WRITE setClipRect NOTIFY clipRectChanged)
    Q_PROPERTY(qreal clipRadius READ clipRadius WRITE setClipRadius NOTIFY clipRectChanged)

public:
    explicit GlyphItem(QQuickItem *parent = nullptr);

    QColor color() const { return _color; }
    void setColor(const QColor &color);
    bool stroked() const { return _stroked; }
    void setStroked(bool stroked);
    bool filled() const { return _filled; }
    void setFilled(bool filled);
    bool radialFade() const { return _radialFade; }
    void setRadialFade(bool fade);
    qreal strokeWidth() const { return _strokeWidth; }
    void setStrokeWidth(qreal width);
    Qt::PenCapStyle capStyle() const { return _capStyle; }
    void setCapStyle(Qt::PenCapStyle style);
    Qt::PenJoinStyle joinStyle() const { return _joinStyle; }
    void setJoinStyle(Qt::PenJoinStyle style);
    Qt::FillRule fillRule() const { return _fillRule; }
    void setFillRule(Qt::FillRule rule);
    QRectF clipRect() const { return _clipRect; }
    void setClipRect(const QRectF &rect);
    qreal clipRadius() const { return _clipRadius; }
    void setClipRadius(qreal radius);

    // What a node of this glyph draws now: the outline, the pen and brush in
    // the outline's units, the outline's units to the item's, and the
    // bounds of the ink in the item's coordinates.
    struct Drawing {
        QPainterPath outline;
        QPen pen = Qt::NoPen;
        QBrush brush = Qt::NoBrush;
        QTransform toItem;
        QRectF bounds;
        bool empty() const { return bounds.isEmpty(); }
    };
    Drawing drawing() const;

Q_SIGNALS:
    void colorChanged();
    void strokedChanged();
    void filledChanged();
    void radialFadeChanged();
    void strokeWidthChanged();
    void capStyleChanged();
    void joinStyleChanged();
    void fillRuleChanged();
    void clipRectChanged();

protected:
    // The outline in its own units, and how those map to the item's.
    virtual QPainterPath outline() const { return {}; }
    virtual QTransform outlineToItem() const { return {}; }
    // Asks for a new frame after the outline changed.
    void outlineChanged();

    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    // Takes a new value of a style property: false when it is the same.
    template <typename T>
    bool takeStyle(T &field, const T &value);

    QColor _color = Qt::black;
    bool _stroked = true;
    bool _filled = false;
    bool _radialFade = false;
    qreal _strokeWidth = 1.8;
    Qt::PenCapStyle _capStyle = Qt::RoundCap;
    Qt::PenJoinStyle _joinStyle = Qt::RoundJoin;
    Qt::FillRule _fillRule = Qt::OddEvenFill;
    QRectF _clipRect;
    qreal _clipRadius = 0;
    // The drawing changed since a node last took it.
    bool _dirty = true;
};

class PathGlyph : public GlyphItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    // The side of the square grid the path is laid out on; 0 draws it in
    // the item's own coordinates, unscaled.
    Q_PROPERTY(qreal viewSize READ viewSize WRITE setViewSize NOTIFY viewSizeChanged)
    // The side of the square the grid is drawn on, centred in the item where
    // a child of that side centred in it would stand (`anchors.centerIn`);
    // 0 (the default) fits the grid to the item. A glyph of a set then is
    // one item, however large the box it is centred in.
    Q_PROPERTY(qreal glyphSize READ glyphSize WRITE setGlyphSize NOTIFY glyphSizeChanged)

public:
    explicit PathGlyph(QQuickItem *parent = nullptr);

    QString path() const { return _path; }
    void setPath(const QString &path);
    qreal viewSize() const { return _viewSize; }
    void setViewSize(qreal size);
    qreal glyphSize() const { return _glyphSize; }
    void setGlyphSize(qreal size);

Q_SIGNALS:
    void pathChanged();
    void viewSizeChanged();
    void glyphSizeChanged();

protected:
    QPainterPath outline() const override { return _outline; }
    QTransform outlineToItem() const override;

private:
    QString _path;
    QPainterPath _outline;
    qreal _viewSize = 24;
    qreal _glyphSize = 0;
};

class ArcGlyph : public GlyphItem {
    Q_OBJECT
    QML_ELEMENT
    // The circle's radius in the item's units; by default half the item's
    // smaller side, less half the stroke.
    Q_PROPERTY(qreal radius READ radius WRITE setRadius RESET resetRadius NOTIFY radiusChanged)
    // Degrees clockwise from three o'clock.
    Q_PROPERTY(qreal startAngle READ startAngle WRITE setStartAngle NOTIFY startAngleChanged)
    Q_PROPERTY(qreal sweepAngle READ sweepAngle WRITE setSweepAngle NOTIFY sweepAngleChanged)

public:
    explicit ArcGlyph(QQuickItem *parent = nullptr);

    qreal radius() const;
    void setRadius(qreal radius);
    void resetRadius();
    qreal startAngle() const { return _startAngle; }
    void setStartAngle(qreal angle);
    qreal sweepAngle() const { return _sweepAngle; }
    void setSweepAngle(qreal angle);

Q_SIGNALS:
    void radiusChanged();
    void startAngleChanged();
    void sweepAngleChanged();

protected:
    QPainterPath outline() const override;

private:
    qreal _radius = -1;
    qreal _startAngle = 0;
    qreal _sweepAngle = 360;
};

}  // namespace moravine
