#pragma once
// What the two pages that read a pasted QR code share: the busy flag, the
// line of text under the form, the question dialog the flow waits on, and
// the offer dialog ("确认授权新设备登录") that precedes answering a LAN offer.
//
// The page binds a QrConfirmDialog to `dialog*` and answers with
// answerDialog(); closing the dialog otherwise answers no.

#include "core/async/completer.h"
#include "features/auth/domain/auth_session.h"
#include "features/auth/domain/qr_lan_payload.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace moravine {

class AuthApi;
class ProviderContainer;
class ServerConfig;

class QrLoginFlowModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool busy READ isBusy NOTIFY changed)
    Q_PROPERTY(bool dialogOpen READ isDialogOpen NOTIFY changed)
    Q_PROPERTY(QString dialogTitle READ dialogTitle NOTIFY changed)
    // Each line: {text, emphasis (bold and larger)}.
    Q_PROPERTY(QVariantList dialogLines READ dialogLines NOTIFY changed)
    Q_PROPERTY(QString dialogCancelText READ dialogCancelText NOTIFY changed)
    Q_PROPERTY(QString dialogConfirmText READ dialogConfirmText NOTIFY changed)

public:
    // Works in `container` (tests), else in the process-wide one.
    explicit QrLoginFlowModel(QObject *parent = nullptr, ProviderContainer *container = nullptr);
    ~QrLoginFlowModel() override;

    bool isBusy() const { return _busy; }
    bool isDialogOpen() const { return _dialog != nullptr; }
    QString dialogTitle() const { return _dialogTitle; }
    QVariantList dialogLines() const { return _dialogLines; }
    QString dialogCancelText() const { return _dialogCancel; }
    QString dialogConfirmText() const { return _dialogConfirm; }

    // The user's answer to the open dialog (closing it answers no).
    Q_INVOKABLE void answerDialog(bool yes);

Q_SIGNALS:
    void changed();

protected:
    ProviderContainer &container() const;
    std::optional<AuthSession> currentSession() const;
    std::optional<ServerConfig> currentConfig() const;
    void setBusy(bool busy);

    // Opens a dialog and waits for the answer; false when the model goes
    // away meanwhile.
    QCoro::Task<bool> ask(QString title, QVariantList lines, QString cancelText, QString confirmText);
    // The offer dialog for answering `offer` with `session`.
    QCoro::Task<bool> askToGrant(AuthLanQrPayload offer, AuthSession session);
    // Sends the session to the offering device (refused callbacks throw).
    QCoro::Task<void> grant(AuthSession session, AuthLanQrPayload offer);

    // Asks to answer `offer` with `session` and sends the session on yes:
    // true once sent, false when declined or when the model went away.
    static QCoro::Task<bool> grantOnConsent(QPointer<QrLoginFlowModel> self, AuthLanQrPayload offer,
                                            AuthSession session);
    // Asks with a dialog of `title` and `lines` and confirms the login
    // `sessionId` through `api` on yes: true once confirmed.
    static QCoro::Task<bool> confirmOnConsent(QPointer<QrLoginFlowModel> self, std::shared_ptr<AuthApi> api,
                                              QString sessionId, QString title, QVariantList lines,
                                              QString confirmText);

    static QVariantMap line(const QString &text, bool emphasis = false);

private:
    QPointer<ProviderContainer> _container;
    bool _busy = false;
    std::shared_ptr<Completer<bool>> _dialog;
    QString _dialogTitle;
    QVariantList _dialogLines;
    QString _dialogCancel;
    QString _dialogConfirm;
};

}  // namespace moravine
