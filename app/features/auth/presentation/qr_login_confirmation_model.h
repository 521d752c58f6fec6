#pragma once
// What QRLoginConfirmationPage shows and does: the signed-in user pastes a
// code text; a LAN offer of another device is answered with this device's
// session, a server's sign-in request is approved on the server. Every
// outcome ends in `message`; the page never changes the session.

#include "features/auth/presentation/qr_login_flow_model.h"

#include <QtQml/qqmlregistration.h>

namespace moravine {

class QrLoginConfirmationModel : public QrLoginFlowModel {
    Q_OBJECT
    QML_ELEMENT
    // The user name, or "未登录".
    Q_PROPERTY(QString accountName READ accountName NOTIFY changed)
    // "当前服务器：" + the session's server (or "-").
    Q_PROPERTY(QString serverLine READ serverLine NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)

public:
    explicit QrLoginConfirmationModel(QObject *parent = nullptr, ProviderContainer *container = nullptr);

    QString accountName() const;
    QString serverLine() const;
    QString message() const { return _message; }

    // "查看登录请求" on the field's text.
    Q_INVOKABLE void submit(const QString &text);

private:
    static QCoro::Task<void> run(QPointer<QrLoginConfirmationModel> self, QString text);
    void setMessage(const QString &message);

    QString _message;
};

}  // namespace moravine
