#pragma once
// LegalDocumentPageModel: the legal page's document. Each page has its own
// loader, so a kind is parsed at most once per page; the asset is read and
// parsed off the GUI thread. A failed load can be retried.

#include "features/settings/domain/legal_document.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include <qcoro/qcorotask.h>

namespace moravine {

class LegalDocumentPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // "userNotice" or "privacyPolicy".
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // "loading", "data" or "error".
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString documentTitle READ documentTitle NOTIFY changed)
    Q_PROPERTY(QStringList meta READ meta NOTIFY changed)
    // Each block as {type, level, text, items, header, rows}.
    Q_PROPERTY(QVariantList blocks READ blocks NOTIFY changed)

public:
    explicit LegalDocumentPageModel(QObject *parent = nullptr);
    ~LegalDocumentPageModel() override;

    QString kind() const;
    void setKind(const QString &kind);
    QString title() const;
    QString status() const { return _status; }
    QString errorText() const { return _errorText; }
    QString documentTitle() const { return _document.title; }
    QStringList meta() const { return _document.meta; }
    QVariantList blocks() const;

    Q_INVOKABLE void retry();

    // Where the assets are read from (tests point it at a folder).
    static void setAssetRootForTesting(const QString &root);

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<void> _load(QPointer<LegalDocumentPageModel> self);

    std::optional<LegalDocKind> _kind;
    std::shared_ptr<LegalDocumentLoader> _loader;
    QString _status = QStringLiteral("loading");
    QString _errorText;
    LegalDocument _document;
    int _generation = 0;
};

}  // namespace moravine
