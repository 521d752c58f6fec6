/*
 * Puts a yes/no question to the user in the middle of a coroutine and goes on to the network only
 * after a yes. ask() parks the flow on a Completer held in _dialog; answerDialog(), called from
 * the page, completes it and lets the flow run on. grantOnConsent() and confirmOnConsent() build
 * on that and test their QPointer after waiting, because the page can go away before the user
 * answers. Busy and dialog state reach the page through the one changed() signal.
 */
#include "features/auth/presentation/qr_login_flow_model.h"

#include "core/config/server_config.h"
#include "core/config/server_config_controller.h"
#include "core/providers/provider_container.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/application/qr_lan_authorization_sender.h"
#include "features/auth/data/auth_api.h"
#include "features/auth/domain/qr_confirm_code.h"
#include "l10n/app_localizations.h"
#include "l10n/catalog_text.h"

namespace moravine {

namespace {

}  // namespace

QrLoginFlowModel::QrLoginFlowModel(QObject *parent, ProviderContainer *container)
    : QObject(parent), _container(container) {
    // What the pages show of the account follows the sign-in state.
    const auto controller = this->container().read(authControllerProvider);
    connect(controller.get(), &AuthController::stateChanged, this, &QrLoginFlowModel::changed);
}

QrLoginFlowModel::~QrLoginFlowModel() {
    // A flow waiting for an answer wakes up, sees the model gone and stops.
    if (_dialog) _dialog->complete(false);
}

ProviderContainer &QrLoginFlowModel::container() const {
    // _container is a QPointer, so a container deleted before the model also leads back to the
    // process-wide one.
    return _container ? *_container : ProviderContainer::instance();
}

std::optional<AuthSession> QrLoginFlowModel::currentSession() const {
    const auto controller = container().read(authControllerProvider);
    if (!controller->state()) return std::nullopt;
    return controller->state()->session;
}

std::optional<ServerConfig> QrLoginFlowModel::currentConfig() const {
    return container().read(serverConfigControllerProvider)->current();
}

void QrLoginFlowModel::setBusy(bool busy) {
    if (_busy == busy) return;
    _busy = busy;
    Q_EMIT changed();
}

QVariantMap QrLoginFlowModel::line(const QString &text, bool emphasis) {
    return {{QStringLiteral("text"), text}, {QStringLiteral("emphasis"), emphasis}};
}

void QrLoginFlowModel::answerDialog(bool yes) {
    // The first answer empties _dialog, so a later one, such as a no from the dialog closing after
    // a yes, does nothing.
    if (!_dialog) return;
    const auto dialog = std::move(_dialog);
    _dialog.reset();
    Q_EMIT changed();
    // Comes last, since the waiting flow may run on from here and open its next question, which
    // needs the slot empty; the local pointer keeps the completer alive meanwhile.
    dialog->complete(yes);
}

QCoro::Task<bool> QrLoginFlowModel::ask(QString title, QVariantList lines, QString cancelText, QString confirmText) {
    QPointer<QrLoginFlowModel> self(this);
    // There is one dialog slot: an older question still open is answered no, so its flow does not
    // wait for ever.
    if (_dialog) _dialog->complete(false);
    auto dialog = std::make_shared<Completer<bool>>();
    _dialog = dialog;
    _dialogTitle = std::move(title);
    _dialogLines = std::move(lines);
    _dialogCancel = std::move(cancelText);
    _dialogConfirm = std::move(confirmText);
    Q_EMIT changed();
    auto answer = dialog->future();
    const bool yes = co_await std::move(answer);
    co_return yes && self;
}

QCoro::Task<bool> QrLoginFlowModel::askToGrant(AuthLanQrPayload offer, AuthSession session) {
    // A missing or empty device name gets the default one. The code below comes from the offer's
    // challenge by the same function QrLoginOffer uses, so the user can compare the two screens.
    const QString device =
        offer.deviceName && !offer.deviceName->isEmpty() ? *offer.deviceName : catalogText("qr.grantDefaultDevice");
    QVariantList lines{
        line(catalogText("qr.grantDevice", {{QStringLiteral("name"), device}})),
        line(catalogText("qr.confirmCodeLabel") + confirmCodeForChallenge(offer.challenge), true),
        line(catalogText("qr.grantTarget", {{QStringLiteral("url"), session.serverBaseUrl}})),
        line(catalogText("qr.grantAccount", {{QStringLiteral("name"), session.username}})),
    };
    auto asking = ask(catalogText("qr.grantTitle"), lines, catalogText("qr.cancel"), catalogText("qr.grantConfirm"));
    co_return co_await std::move(asking);
}

QCoro::Task<void> QrLoginFlowModel::grant(AuthSession session, AuthLanQrPayload offer) {
    const QrCallbackPolicy policy = *container().read(qrCallbackPolicyProvider);
    auto sending = sendLanQrAuthorization(std::move(session), std::move(offer), currentConfig(), policy);
    co_await std::move(sending);
}

QCoro::Task<bool> QrLoginFlowModel::grantOnConsent(QPointer<QrLoginFlowModel> self, AuthLanQrPayload offer,
                                                   AuthSession session) {
    auto asking = self->askToGrant(offer, session);
    const bool yes = co_await std::move(asking);
    if (!self || !yes) co_return false;
    auto granting = self->grant(std::move(session), std::move(offer));
    co_await std::move(granting);
    // The session has been sent by now; false here only means that no model is left to report it.
    co_return !self.isNull();
}

QCoro::Task<bool> QrLoginFlowModel::confirmOnConsent(QPointer<QrLoginFlowModel> self, std::shared_ptr<AuthApi> api,
                                                     QString sessionId, QString title, QVariantList lines,
                                                     QString confirmText) {
    auto asking = self->ask(std::move(title), std::move(lines), catalogText("qr.cancel"), std::move(confirmText));
    const bool yes = co_await std::move(asking);
    if (!self || !yes) co_return false;
    // This coroutine holds its own shared_ptr to api, so the request does not depend on the model
    // staying alive.
    auto confirming = api->confirmQRLogin(sessionId);
    co_await std::move(confirming);
    co_return !self.isNull();
}

}  // namespace moravine
