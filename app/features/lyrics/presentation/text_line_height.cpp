/*
 * Gives all paragraphs of a text document a proportional line height. A new document, a new factor
 * and each change of the contents lead to apply(), where `_applying` stops the call that its own
 * format change triggers.
 */
#include "features/lyrics/presentation/text_line_height.h"

#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace moravine {

void TextLineHeight::setDocument(QQuickTextDocument *document) {
    if (document == _document) return;
    disconnect(_contents);
    _document = document;
    if (QTextDocument *text = _document ? _document->textDocument() : nullptr)
        _contents = connect(text, &QTextDocument::contentsChanged, this, &TextLineHeight::apply);
    Q_EMIT documentChanged();
    apply();
}

void TextLineHeight::setFactor(double factor) {
    // Zero, negative, infinite and NaN factors are ignored, and the old factor stays.
    if (!std::isfinite(factor) || factor <= 0 || factor == _factor) return;
    _factor = factor;
    Q_EMIT factorChanged();
    apply();
}

void TextLineHeight::apply() {
    QTextDocument *text = _document ? _document->textDocument() : nullptr;
    if (!text || _applying) return;
    // Setting the format changes the document's contents once more.
    _applying = true;
    QTextCursor cursor(text);
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    // ProportionalHeight is in percent: a factor of 1.7 becomes 170.
    format.setLineHeight(_factor * 100, QTextBlockFormat::ProportionalHeight);
    cursor.mergeBlockFormat(format);
    _applying = false;
}

}  // namespace moravine
