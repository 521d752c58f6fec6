/*
 * Turns a text into a cached one-pixel-per-module image and scales that image when painting.
 * Encoding happens only when the text changes, so a repaint or resize reuses _modules. A null
 * image stands for "nothing to draw" throughout: painting then leaves a plain white area and
 * moduleCount is 0.
 */
#include "features/auth/presentation/qr_code_view.h"

#include <QPainter>

#include <qrencode.h>

namespace moravine {

QrCodeView::QrCodeView(QQuickItem *parent) : QQuickPaintedItem(parent) { setAntialiasing(false); }

void QrCodeView::setText(const QString &text) {
    if (_text == text) return;
    _text = text;
    _modules = encode(text);
    Q_EMIT textChanged();
    update();
}

QImage QrCodeView::encode(const QString &text) {
    if (text.isEmpty()) return {};
    const QByteArray data = text.toUtf8();
    QRcode *code = QRcode_encodeData(int(data.size()), reinterpret_cast<const unsigned char *>(data.constData()), 0,
                                     QR_ECLEVEL_M);
    if (!code) return {};
    // moduleCount subtracts 8, twice this margin, so both must change together. A 21-module code
    // gives a 29-pixel image.
    constexpr int quiet = 4;
    const int side = code->width + 2 * quiet;
    QImage image(side, side, QImage::Format_Mono);
    image.setColor(0, qRgb(255, 255, 255));
    image.setColor(1, qRgb(0, 0, 0));
    image.fill(0);
    // Only the lowest bit of a libqrencode module byte is its colour; the other bits carry other
    // information.
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1) image.setPixel(x + quiet, y + quiet, 1);
    QRcode_free(code);
    return image;
}

void QrCodeView::paint(QPainter *painter) {
    const QRectF area = boundingRect();
    painter->fillRect(area, Qt::white);
    if (_modules.isNull()) return;
    // Whole pixels per module keep the modules sharp.
    const qreal extent = qMin(area.width(), area.height());
    // With 29 modules in a 220-pixel square, this gives 7 pixels each, a 203-pixel code and 8.5
    // pixels of margin per side.
    const qreal module = qMax<qreal>(1, std::floor(extent / _modules.width()));
    const qreal size = module * _modules.width();
    const QRectF target(area.x() + (area.width() - size) / 2, area.y() + (area.height() - size) / 2, size, size);
    painter->drawImage(target, _modules);
}

}  // namespace moravine
