#pragma once
// What QRLoginScannerPage does with a pasted code text: a mobile sign-in code
// signs in with its token, a code without a request id (or any code while
// signed out) hands its server address back to the login page, a server
// sign-in request is approved with the current session, and a LAN offer is
// answered with it. Failures end in `errorText`.
//
// The page closes itself on finished(result): result is the server address
// text for the login page's LAN field, or null. transientMessage() asks the
// host to show a short message (it may outlive the page);
// navigateRequested() asks for a location.

#include "features/auth/presentation/qr_login_flow_model.h"

#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace moravine {

class QrLoginScannerModel : public QrLoginFlowModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

public:
    // How long the transient messages stay.
    static constexpr int kMessageDurationMs = 4000;

    explicit QrLoginScannerModel(QObject *parent = nullptr, ProviderContainer *container = nullptr);

    QString errorText() const { return _errorText; }

    // "解析并登录" on the field's text (ignored while busy).
    Q_INVOKABLE void submit(const QString &text);

Q_SIGNALS:
    void finished(const QVariant &result);
    void transientMessage(const QString &text, int durationMs);
    void navigateRequested(const QString &location);

private:
    static QCoro::Task<void> run(QPointer<QrLoginScannerModel> self, QString text);
    void setErrorText(const QString &text);
    // The device was granted the session: the message, then the page closes.
    void finishGranted();

    QString _errorText;
};

}  // namespace moravine
