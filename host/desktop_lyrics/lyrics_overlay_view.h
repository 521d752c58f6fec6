#pragma once
// The content of the floating desktop lyric panel: the lyric text and style
// the panel plug-in hands over, how large the panel must be for it, and how
// it is drawn on a transparent window: a dark rounded backing, one or two
// bold lines with a dark outline and, in word-by-word mode, the sung part in
// a second colour (a left-to-right wipe, or character by character with the
// character being sung blended between the two colours).
//
// Sizes are logical pixels; y grows downwards, so the primary line is above
// the secondary line. The view keeps no window of its own: the panel window
// paints through it, and a new panel after a release reuses it.

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class QPainter;
class QPainterPath;

namespace moravine {

class LyricsOverlayView {
public:
    struct WordFrame {
        QString text;
        QString secondaryText;
        QColor baseColor;
        QColor wordColor;
        double progress = 0;
        bool leftToRightFill = false;
    };

    QString text;
    QString secondaryText;
    double backgroundOpacity = 0.35;
    QColor textColor = Qt::white;
    double fontSize = 22;
    QString alignment = QStringLiteral("center");
    std::optional<WordFrame> wordFrame;
    bool isLocked = false;

    // Derived from the font size.
    static int horizontalInset(double s);
    static int verticalInset(double s);
    static int lineHeight(double s);
    static double secondaryFontSize(double s);

    // (primary, secondary): a non-blank secondary text goes under the first
    // line of `text`; otherwise `text`'s first two lines (line feeds only).
    std::pair<QString, QString> resolvedLines() const;
    static QString firstLine(const QString &text);
    bool hasContent() const;
    // The panel size the content needs within `maximumWidth`; empty when
    // there is nothing to show.
    QSizeF measure(double maximumWidth) const;
    // Draws the whole view into a `size` area at the painter's origin.
    void draw(QPainter &painter, const QSizeF &size) const;

    QFont font(bool primary) const;
    // One rectangle per user-perceived character of `line` as drawn in
    // `rect`; empty rectangles for the characters the tail cut hides.
    QList<QRectF> characterRects(const QString &line, const QRectF &rect, bool primary) const;
    static QColor blend(const QColor &from, const QColor &to, double ratio);

    // Drag tracking, in global logical pixels; `onDragged` gets each step.
    std::function<void(QPointF delta)> onDragged;
    void mouseDown(QPointF global);
    void mouseDragged(QPointF global);
    void mouseUp();

private:
    void drawLine(QPainter &painter, const QSizeF &size, const QString &line, double y, bool primary) const;
    void drawOutline(QPainter &painter, const QPainterPath &path, const QColor &alphaSource, bool primary) const;
    // The line as drawn: the elided text and where its baseline starts.
    struct Placed {
        QString shown;
        QPointF origin;
    };
    Placed place(const QString &line, const QRectF &rect, bool primary) const;

    std::optional<QPointF> _dragStartMouse;
};

}  // namespace moravine
