#pragma once
// QrLoginOffer: "二维码登录" on the login page. start() picks this machine's
// LAN address, starts the hand-over server on it (port 48765), makes a
// one-time X25519 key pair, a random challenge and an id valid for 120 s, and
// opens the dialog with the QR text and the confirmation code. When another
// device hands its session over, the dialog closes and the session is
// restored through the sign-in controller; a failure of the start or of the
// restore is reported with failed() for the login page's error box.
//
//   QrLoginDialog { id: qrLogin; onFailed: (message) => errorText = message }
//   Button { text: "二维码登录"; onClicked: { errorText = ""; qrLogin.start() } }

#include "features/auth/application/qr_handover_server.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace moravine {

class AuthController;
class ProviderContainer;

class QrLoginOffer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The dialog is shown.
    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    // The text the QR code carries.
    Q_PROPERTY(QString qrText READ qrText NOTIFY changed)
    Q_PROPERTY(QString confirmCode READ confirmCode NOTIFY changed)
    // "回调地址：<address>（<interface>）"
    Q_PROPERTY(QString callbackAddress READ callbackAddress NOTIFY changed)
    // A received session is being restored.
    Q_PROPERTY(bool restoring READ isRestoring NOTIFY changed)

public:
    explicit QrLoginOffer(QObject *parent = nullptr);
    ~QrLoginOffer() override;

    bool isOpen() const { return _open; }
    QString qrText() const { return _qrText; }
    QString confirmCode() const { return _confirmCode; }
    QString callbackAddress() const { return _callbackAddress; }
    bool isRestoring() const { return _restoring; }

    // Starts a new offer and opens the dialog (failed() when it cannot).
    Q_INVOKABLE void start();
    // The dialog was closed ("关闭" or outside it): the offer ends.
    Q_INVOKABLE void close();

    // The container to work in (tests; the process-wide one by default).
    void setContainer(ProviderContainer *container) { _container = container; }
    // The offer's server (tests).
    QrHandoverServer &server() { return *_server; }

Q_SIGNALS:
    void changed();
    // A message for the login page's error box.
    void failed(const QString &message);
    // A received session was restored (ok) or could not be.
    void restoreFinished(bool ok);

private:
    ProviderContainer &container() const;
    static QCoro::Task<void> runStart(QPointer<QrLoginOffer> self);
    static QCoro::Task<void> runRestore(QPointer<QrLoginOffer> self, std::shared_ptr<AuthController> controller,
                                        QVariantMap session);
    void onHandoverReceived(const QVariantMap &session);
    void stopServer();

    QPointer<ProviderContainer> _container;
    QrHandoverServer *_server;
    bool _open = false;
    bool _restoring = false;
    QString _qrText;
    QString _confirmCode;
    QString _callbackAddress;
};

// The text a failure shows: a format error's own message, an ApiError's
// localised message, else the error's text form.
QString qrErrorMessage(const std::exception_ptr &error);

}  // namespace moravine
