#pragma once
// AboutPageModel: the actions of the About page: the update check (the
// update dialog runs it), the export of the diagnostic log through the save
// dialog, the support dialog, and the fixed addresses of the project.
//
// Owned by its QML page: asynchronous steps hold a QPointer.

#include <QObject>
#include <QUrl>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

namespace moravine {

// The project's addresses (settings of the build).
struct AboutLinks {
    static QString repositoryUri();
    static QString authorUri();
    static QString contactUri();
    static QString contactAddress();
    static QString qqGroupUri();
    static QString qqGroupNumber();
};

class AboutPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool checkingUpdates READ checkingUpdates NOTIFY changed)
    Q_PROPERTY(bool exporting READ exporting NOTIFY changed)
    Q_PROPERTY(QString repositoryUri READ repositoryUri CONSTANT)
    Q_PROPERTY(QString authorUri READ authorUri CONSTANT)
    Q_PROPERTY(QString contactUri READ contactUri CONSTANT)
    Q_PROPERTY(QString contactAddress READ contactAddress CONSTANT)
    Q_PROPERTY(QString qqGroupUri READ qqGroupUri CONSTANT)
    Q_PROPERTY(QString qqGroupNumber READ qqGroupNumber CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)

public:
    explicit AboutPageModel(QObject *parent = nullptr);

    bool checkingUpdates() const { return _checking; }
    bool exporting() const { return _exporting; }
    QString repositoryUri() const { return AboutLinks::repositoryUri(); }
    QString authorUri() const { return AboutLinks::authorUri(); }
    QString contactUri() const { return AboutLinks::contactUri(); }
    QString contactAddress() const { return AboutLinks::contactAddress(); }
    QString qqGroupUri() const { return AboutLinks::qqGroupUri(); }
    QString qqGroupNumber() const { return AboutLinks::qqGroupNumber(); }
    QString version() const { return QStringLiteral("0.3.0"); }

    // Opens the update dialog over `context`; the row stays disabled until it closes.
    Q_INVOKABLE void checkForUpdates(QQuickItem *context);
    Q_INVOKABLE void exportDiagnostics();
    Q_INVOKABLE void openSponsorDialog(QQuickItem *context);
    // Opens the address through the desktop (its portal, else xdg-open or
    // a browser); when nothing can open it, it is copied and the message
    // says so.
    Q_INVOKABLE void openUri(const QString &uri);

Q_SIGNALS:
    void changed();
    // A message for the page's snack bar, shown for `durationMs`.
    void message(const QString &text, int durationMs);

private:
    static QCoro::Task<void> _check(QPointer<AboutPageModel> self, QPointer<QQuickItem> context);
    static QCoro::Task<void> _export(QPointer<AboutPageModel> self);
    static QCoro::Task<void> _openUri(QPointer<AboutPageModel> self, QUrl url);
    bool _checking = false;
    bool _exporting = false;
};

}  // namespace moravine
