#pragma once
// QrCodeView: draws the QR code of `text` (byte mode, error correction level
// M, a quiet zone of four modules), black on white, as large as fits.
//
//   QrCodeView { text: offer.qrText; width: 220; height: 220 }

#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace moravine {

class QrCodeView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // Modules per side without the quiet zone; 0 when nothing is drawn.
    Q_PROPERTY(int moduleCount READ moduleCount NOTIFY textChanged)

public:
    explicit QrCodeView(QQuickItem *parent = nullptr);

    QString text() const { return _text; }
    void setText(const QString &text);
    int moduleCount() const { return _modules.isNull() ? 0 : _modules.width() - 8; }

    void paint(QPainter *painter) override;

    // One pixel per module, quiet zone included; null for empty text or text
    // too long for a QR code.
    static QImage encode(const QString &text);

Q_SIGNALS:
    void textChanged();

private:
    QString _text;
    QImage _modules;
};

}  // namespace moravine
