#pragma once
// LyricSnippetText: a lyric snippet drawn as plain text in two styles. The
// pieces ({text, highlighted}) are laid out as one paragraph with format
// ranges over the plain text (never parsed as markup, so whatever the
// server puts in a snippet shows literally), wrapped at the item's width,
// cut after `maximumLineCount` lines with an ellipsis.

#include <QColor>
#include <QFont>
#include <QQuickPaintedItem>
#include <QTextLayout>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace moravine {

class LyricSnippetText : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList pieces READ pieces WRITE setPieces NOTIFY layoutChanged)
    Q_PROPERTY(QString text READ text NOTIFY layoutChanged)
    Q_PROPERTY(QStringList highlightedTexts READ highlightedTexts NOTIFY layoutChanged)
    Q_PROPERTY(qreal pixelSize READ pixelSize WRITE setPixelSize NOTIFY layoutChanged)
    Q_PROPERTY(qreal lineHeight READ lineHeight WRITE setLineHeight NOTIFY layoutChanged)
    Q_PROPERTY(int maximumLineCount READ maximumLineCount WRITE setMaximumLineCount NOTIFY layoutChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY layoutChanged)
    Q_PROPERTY(QColor highlightColor READ highlightColor WRITE setHighlightColor NOTIFY layoutChanged)
    Q_PROPERTY(int lineCount READ lineCount NOTIFY layoutChanged)
    Q_PROPERTY(bool truncated READ truncated NOTIFY layoutChanged)

public:
    explicit LyricSnippetText(QQuickItem *parent = nullptr);

    QVariantList pieces() const { return _pieces; }
    void setPieces(const QVariantList &pieces);
    QString text() const { return _text; }
    QStringList highlightedTexts() const;
    qreal pixelSize() const { return _pixelSize; }
    void setPixelSize(qreal size);
    qreal lineHeight() const { return _lineHeight; }
    void setLineHeight(qreal factor);
    int maximumLineCount() const { return _maxLines; }
    void setMaximumLineCount(int lines);
    QColor color() const { return _color; }
    void setColor(const QColor &color);
    QColor highlightColor() const { return _highlightColor; }
    void setHighlightColor(const QColor &color);
    int lineCount() const { return _lineCount; }
    bool truncated() const { return _truncated; }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void layoutChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    struct Range {
        int start;
        int length;
    };
    QFont _font(bool bold) const;
    QList<QTextLayout::FormatRange> _formats(int from, int to) const;
    void _relayout();

    QVariantList _pieces;
    QString _text;
    QList<Range> _highlights;
    qreal _pixelSize = 12;
    qreal _lineHeight = 1.3;
    int _maxLines = 2;
    QColor _color = Qt::black;
    QColor _highlightColor = Qt::blue;
    int _lineCount = 0;
    bool _truncated = false;
};

}  // namespace moravine
