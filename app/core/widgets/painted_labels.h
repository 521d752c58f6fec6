#pragma once
// PaintedLabels: a few one-line plain texts drawn by one item, as the Text
// items they stand for would draw them (the same font, design metrics, an
// ellipsis where a line is cut). A list row of a position, a title and an
// artist is then one item and one node instead of three of each: every frame
// of the software scene graph walks every node of the shown items.
//
// `lines` is a list of { text, x, y, width, pixelSize, weight, color,
// align }: the box of each line (top left, and the width it is cut to, or 0
// for no cut), its font's pixel size and weight (Font.Normal, Font.DemiBold,
// ...), its colour, and "center" to centre it in its width (as a Text of its
// natural width centred in a box of that width). `lineHeight()` is the height
// a Text of that font and text has, to stack lines as Text items stack. The text is
// never parsed as markup.
//
// `glyphs` adds one-colour outlines drawn as PathGlyph draws them, each
// { path, x, y, width, height, size, color, filled, strokeWidth }: SVG path
// data on a 24 × 24 grid drawn `size` wide, centred in the box (x, y, width,
// height) where a glyph item of that size anchored in its centre would
// stand; filled, or stroked with round caps and joins. A row's icons are then
// drawn by the same item and node as its texts.
//
//   PaintedLabels {
//       anchors.fill: parent
//       lines: [{ text: title, x: 60, y: 10, width: 200, pixelSize: 14, weight: Font.DemiBold, color: "black" }]
//   }

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QPainterPath>
#include <QPen>
#include <QTransform>
#include <QBrush>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace moravine {

class PaintedLabels : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList lines READ lines WRITE setLines NOTIFY linesChanged)
    Q_PROPERTY(QVariantList glyphs READ glyphs WRITE setGlyphs NOTIFY glyphsChanged)
    // The texts drawn, as cut (for tests and assistive tools).
    Q_PROPERTY(QStringList shownTexts READ shownTexts NOTIFY linesChanged)

public:
    explicit PaintedLabels(QQuickItem *parent = nullptr);

    QVariantList lines() const { return _given; }
    void setLines(const QVariantList &lines);
    QVariantList glyphs() const { return _givenGlyphs; }
    void setGlyphs(const QVariantList &glyphs);
    QStringList shownTexts() const;

    // The height of a one-line Text of this font and text (its implicit
    // height: a text in a fallback font, Chinese say, may stand taller).
    Q_INVOKABLE qreal lineHeight(qreal pixelSize, int weight = 400, const QString &text = QString()) const;

    struct Line {
        QString text;   // as drawn (cut with an ellipsis)
        QFont font;
        QColor color;
        QPointF origin;  // the top left of its layout
        QList<QGlyphRun> runs;
        QRectF box;      // what the line may cover, in the item's coordinates
        bool operator==(const Line &) const = default;
    };
    struct Glyph {
        QPainterPath outline;  // in the grid's units
        QPen pen = Qt::NoPen;
        QBrush brush = Qt::NoBrush;
        QTransform toItem;     // the grid's units to the item's
        QRectF box;            // what the ink may cover, in the item's coordinates
        bool operator==(const Glyph &) const = default;
    };

Q_SIGNALS:
    void linesChanged();
    void glyphsChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    QVariantList _given;
    QList<Line> _lines;
    QVariantList _givenGlyphs;
    QList<Glyph> _glyphs;
    bool _dirty = true;
};

}  // namespace moravine
