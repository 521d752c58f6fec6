#pragma once
// TextLineHeight: a line height for the text of a TextEdit (which has none
// of its own), as a multiple of the font's: every paragraph of the edit's
// document gets it, again whenever the text changes.
//
//   TextEdit { id: edit; text: lyrics }
//   TextLineHeight { document: edit.textDocument; factor: 1.7 }

#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QtQml/qqmlregistration.h>

namespace moravine {

class TextLineHeight : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument *document READ document WRITE setDocument NOTIFY documentChanged)
    Q_PROPERTY(double factor READ factor WRITE setFactor NOTIFY factorChanged)

public:
    explicit TextLineHeight(QObject *parent = nullptr) : QObject(parent) {}

    QQuickTextDocument *document() const { return _document; }
    void setDocument(QQuickTextDocument *document);
    double factor() const { return _factor; }
    void setFactor(double factor);

Q_SIGNALS:
    void documentChanged();
    void factorChanged();

private:
    void apply();

    QPointer<QQuickTextDocument> _document;
    QMetaObject::Connection _contents;
    double _factor = 1;
    bool _applying = false;
};

}  // namespace moravine
