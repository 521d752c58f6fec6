/*
 * Takes the text of a QR code and, once the user consents, either grants a LAN offer or confirms a
 * web sign-in with the current session. submit() starts the run coroutine, which picks the branch
 * by the form of the text. Both branches report through one message, and every failure thrown in
 * them is turned into such a message. The busy flag spans the whole run, and the model may be
 * destroyed during any wait.
 */
#include "features/auth/presentation/qr_login_confirmation_model.h"

#include "core/config/server_config.h"
#include "core/network/api_error.h"
#include "core/providers/provider_container.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/data/auth_api.h"
#include "features/auth/domain/qr_login_payload.h"
#include "features/auth/presentation/qr_login_offer.h"
#include "l10n/app_localizations.h"
#include "l10n/catalog_text.h"

#include <QDateTime>

namespace moravine {

namespace {

// A refusal whose text is shown as it is.
class ShownAsIs : public std::runtime_error {
public:
    // Keeps the QString next to the runtime_error text, so the handler shows the message without
    // converting it back.
    explicit ShownAsIs(const QString &message) : std::runtime_error(message.toStdString()), shown(message) {}
    QString shown;
};

}  // namespace

QrLoginConfirmationModel::QrLoginConfirmationModel(QObject *parent, ProviderContainer *container)
    : QrLoginFlowModel(parent, container) {}

QString QrLoginConfirmationModel::accountName() const {
    const auto session = currentSession();
    return session ? session->username : catalogText("qr.notSignedIn");
}

QString QrLoginConfirmationModel::serverLine() const {
    const auto session = currentSession();
    return catalogText("qr.currentServer",
                       {{QStringLiteral("url"), session ? session->serverBaseUrl : QStringLiteral("-")}});
}

void QrLoginConfirmationModel::setMessage(const QString &message) {
    _message = message;
    Q_EMIT changed();
}

// The returned task is dropped because QCoro starts it at once. The busy flag is therefore set
// before the first suspension, and a second submit during a run is ignored.
void QrLoginConfirmationModel::submit(const QString &input) {
    if (isBusy()) return;
    run(this, input);
}

// The parameters are copies, so they stay valid in the coroutine after submit() has returned.
// `self` becomes null when the model is destroyed, hence the check after each co_await before it
// is used again.
QCoro::Task<void> QrLoginConfirmationModel::run(QPointer<QrLoginConfirmationModel> self, QString input) {
    const std::optional<AuthSession> session = self->currentSession();
    // Returns before the busy flag is set, so there is nothing to reset on this path.
    if (!session) {
        self->setMessage(catalogText("qr.confirmNoSession"));
        co_return;
    }
    self->setBusy(true);
    // Clears the previous result. If the user declines, no new message is set and the text stays
    // empty.
    self->setMessage(QString());
    try {
        if (isLanQrOfferText(input)) {
            const AuthLanQrPayload offer = AuthLanQrPayload::parse(input, QDateTime::currentMSecsSinceEpoch());
            auto granting = grantOnConsent(self.data(), offer, *session);
            const bool granted = co_await std::move(granting);
            if (!self) co_return;
            if (granted) self->setMessage(catalogText("qr.grantSucceeded"));
        } else {
            const QRLoginPayload code = QRLoginPayload::parse(input);
            const std::optional<ServerConfig> config = self->currentConfig();
            // Checked before any request goes out, so a code for another server never reaches this
            // server's API. Without a stored configuration the list is empty and the session's own
            // address is the one left to compare.
            if (!qrLoginServerMatches(config ? config->endpointUrls() : QStringList(), code.serverUrl,
                                      session->serverBaseUrl))
                throw ShownAsIs(catalogText("qr.otherServer"));
            // A code without a request id cannot be confirmed; nothing is asked.
            if (code.sessionId.trimmed().isEmpty()) throw ShownAsIs(catalogText("qr.missingRequestId"));

            // The local handle keeps the API object available across both waits, even if the model
            // goes away meanwhile.
            const auto api = self->container().read(authApiProvider);
            auto fetching = api->fetchQRLoginConfirmation(code.sessionId);
            const QRLoginConfirmation request = co_await std::move(fetching);
            if (!self) co_return;
            // What the user sees before consenting. Where the server's answer leaves its name or
            // address empty, the address from the code fills in.
            QVariantList lines{
                QrLoginFlowModel::line(catalogText(
                    "qr.webTargetServer",
                    {{QStringLiteral("name"), request.serverName.isEmpty() ? code.serverUrl : request.serverName}})),
                QrLoginFlowModel::line(request.serverUrl.isEmpty() ? code.serverUrl : request.serverUrl),
                QrLoginFlowModel::line(
                    catalogText("qr.webCurrentAccount", {{QStringLiteral("name"), session->username}})),
            };
            if (session->role && !session->role->isEmpty())
                lines.append(
                    QrLoginFlowModel::line(catalogText("qr.webRole", {{QStringLiteral("role"), *session->role}})));
            auto confirming = confirmOnConsent(self.data(), api, code.sessionId, catalogText("qr.webLoginTitle"), lines,
                                               catalogText("qr.webConfirm"));
            const bool confirmed = co_await std::move(confirming);
            if (!self) co_return;
            if (confirmed) self->setMessage(catalogText("qr.webAllowed"));
        }
    } catch (const ShownAsIs &refusal) {
        if (self) self->setMessage(refusal.shown);
    } catch (const ApiError &error) {
        if (self) self->setMessage(error.message());
    } catch (...) {
        // The specific handlers above must come first, or their messages would be wrapped in the
        // general "invalid content" text.
        if (self)
            self->setMessage(catalogText("qr.invalidContent",
                                         {{QStringLiteral("error"), qrErrorMessage(std::current_exception())}}));
    }
    // Success, refusal and handled errors all meet here; only a destroyed model skips it.
    if (self) self->setBusy(false);
}

}  // namespace moravine
