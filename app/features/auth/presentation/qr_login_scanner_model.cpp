/*
 * Takes one pasted code from text to result under the busy flag. submit() starts run(), which
 * first tries the text as a LAN offer and otherwise parses it as a server code, whose cases are
 * tested in order: mobile token, no request id, signed out, approval. The two cases that need
 * consent wait in the base class's dialog coroutines. Each wait is followed by a test of self, and
 * exceptions from any case meet in one handler that fills errorText.
 */
#include "features/auth/presentation/qr_login_scanner_model.h"

#include "core/json/json_reader.h"
#include "core/network/api_error.h"
#include "core/providers/provider_container.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/data/auth_api.h"
#include "features/auth/domain/auth_errors.h"
#include "features/auth/domain/qr_login_payload.h"
#include "features/auth/presentation/qr_login_offer.h"
#include "l10n/app_localizations.h"
#include "l10n/catalog_text.h"

#include <QDateTime>

namespace moravine {

namespace {

// A format error: its message is shown as it is.
bool isFormatError(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const AuthFormatError &) {
        return true;
    } catch (const json::JsonParseError &) {
        return true;
    } catch (...) {
        return false;
    }
}

QString textForm(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const ApiError &e) {
        // qrErrorMessage() has no case of its own for ApiError and would hand it to FailureText;
        // here the error's own text form is wanted for the wrapped message.
        return e.toString();
    } catch (...) {
        return qrErrorMessage(error);
    }
}

}  // namespace

QrLoginScannerModel::QrLoginScannerModel(QObject *parent, ProviderContainer *container)
    : QrLoginFlowModel(parent, container) {}

void QrLoginScannerModel::setErrorText(const QString &text) {
    _errorText = text;
    Q_EMIT changed();
}

void QrLoginScannerModel::finishGranted() {
    // The message goes out first, because the page closes itself on finished(). The empty result
    // means there is no server address to hand back.
    Q_EMIT transientMessage(catalogText("qr.grantSucceeded"), kMessageDurationMs);
    Q_EMIT finished(QVariant());
}

void QrLoginScannerModel::submit(const QString &input) {
    // A QCoro task runs at once up to its first wait, so run() has set busy before submit()
    // returns and a second click stops here.
    if (isBusy()) return;
    run(this, input);
}

QCoro::Task<void> QrLoginScannerModel::run(QPointer<QrLoginScannerModel> self, QString input) {
    self->setBusy(true);
    self->setErrorText(QString());
    try {
        if (isLanQrOfferText(input)) {
            const AuthLanQrPayload offer = AuthLanQrPayload::parse(input, QDateTime::currentMSecsSinceEpoch());
            const std::optional<AuthSession> session = self->currentSession();
            // Thrown as a format error so that the handler below shows this sentence alone,
            // without the parse-failure wording around it.
            if (!session) throw AuthFormatError(catalogText("qr.scannerNoSession"));
            auto granting = grantOnConsent(self.data(), offer, *session);
            const bool granted = co_await std::move(granting);
            if (!self) co_return;
            // After a no there is neither message nor finished(): the page stays open for another
            // code.
            if (granted) self->finishGranted();
        } else {
            const QRLoginPayload code = QRLoginPayload::parse(input);
            // A mobile code whose token is missing or empty is not an error; it falls through to
            // the cases below.
            if (code.isMobileLogin && code.token && !code.token->isEmpty()) {
                const auto controller = self->container().read(authControllerProvider);
                auto signingIn = controller->loginWithToken(code.serverUrl, *code.token, code.username);
                co_await std::move(signingIn);
                if (!self) co_return;
                Q_EMIT self->transientMessage(
                    catalogText("qr.mobileWelcome",
                                {{QStringLiteral("name"), code.username.value_or(catalogText("qr.defaultUser"))}}),
                    kMessageDurationMs);
                // This case leaves by navigation and does not emit finished().
                Q_EMIT self->navigateRequested(QStringLiteral("/discover"));
            } else if (code.sessionId.isEmpty()) {
                Q_EMIT self->transientMessage(
                    catalogText("qr.serverConfigured", {{QStringLiteral("url"), code.serverUrl}}), kMessageDurationMs);
                Q_EMIT self->finished(code.serverUrl);
            } else if (const std::optional<AuthSession> session = self->currentSession(); !session) {
                // A request id is there, but without a session nobody can approve it, so only the
                // server address is used.
                Q_EMIT self->transientMessage(
                    catalogText("qr.serverFetched", {{QStringLiteral("url"), code.serverUrl}}), kMessageDurationMs);
                Q_EMIT self->finished(code.serverUrl);
            } else {
                // session, declared in the condition above, is still in scope and known to be set
                // here.
                const auto api = self->container().read(authApiProvider);
                auto fetching = api->fetchQRLoginConfirmation(code.sessionId);
                const QRLoginConfirmation request = co_await std::move(fetching);
                if (!self) co_return;
                // The request is fetched before asking so that the question can name its server;
                // an empty name is replaced by the code's address.
                const QVariantList lines{
                    QrLoginFlowModel::line(catalogText(
                        "qr.deviceTarget", {{QStringLiteral("name"),
                                             request.serverName.isEmpty() ? code.serverUrl : request.serverName}})),
                    QrLoginFlowModel::line(
                        catalogText("qr.deviceAccount", {{QStringLiteral("name"), session->username}})),
                };
                auto confirming = confirmOnConsent(self.data(), api, code.sessionId, catalogText("qr.deviceLoginTitle"),
                                                   lines, catalogText("qr.grantConfirm"));
                const bool confirmed = co_await std::move(confirming);
                if (!self) co_return;
                if (confirmed) self->finishGranted();
            }
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // With the model gone there is nowhere to show the error, so it is dropped.
        if (self)
            self->setErrorText(isFormatError(error)
                                   ? qrErrorMessage(error)
                                   : catalogText("qr.parseFailed", {{QStringLiteral("error"), textForm(error)}}));
    }
    // Success, refusal and failure all end here; the early returns above happen only when the
    // model is gone. finished() may have closed the page by now, hence one more test.
    if (self) self->setBusy(false);
}

}  // namespace moravine
