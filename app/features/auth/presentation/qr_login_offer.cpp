/*
 * Lets another device sign this one in. runStart() finds an address, gets the server listening on
 * it, and derives both the QR text and the server's offer from the same id, challenge and key
 * pair. A session that arrives goes from the server's signal through onHandoverReceived() to
 * runRestore(), which passes it to the sign-in controller. _open and _restoring decide who stops
 * the server: close() does so unless a restore is running, in which case runRestore() does it at
 * the end.
 */
#include "features/auth/presentation/qr_login_offer.h"

#include "core/config/server_config.h"
#include "core/crypto/crypto.h"
#include "core/diagnostics/diag_log.h"
#include "core/json/json_reader.h"
#include "core/network/api_error.h"
#include "core/network/http_failure.h"
#include "core/network/lan_address.h"
#include "core/providers/provider_container.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/application/qr_lan_authorization_sender.h"
#include "features/auth/domain/auth_errors.h"
#include "features/auth/domain/qr_confirm_code.h"
#include "features/auth/domain/qr_lan_payload.h"
#include "l10n/app_localizations.h"
#include "l10n/failure_text.h"

#include <QDateTime>
#include <QSysInfo>

namespace moravine {

// Rethrows the error to sort it by type, so it must not be null: rethrowing a null exception_ptr
// is undefined behaviour.
QString qrErrorMessage(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const AuthFormatError &e) {
        return e.message();
    } catch (const LanAddressError &e) {
        return e.message();
    } catch (const json::JsonParseError &e) {
        return e.message;
    } catch (const QrHandoverServerError &e) {
        return e.message();
    } catch (const QrAuthorizationSendError &e) {
        return e.message();
    } catch (const ServerUrlError &e) {
        return e.message();
    } catch (const AuthStateError &e) {
        return e.message();
    } catch (...) {
        // Network and reply failures, and anything else, in the user's words.
        return FailureText::of(std::current_exception());
    }
}

// The server is a child of this object and is deleted with it, so the destructor has nothing to
// free.
QrLoginOffer::QrLoginOffer(QObject *parent) : QObject(parent), _server(new QrHandoverServer(this)) {
    connect(_server, &QrHandoverServer::handoverReceived, this, &QrLoginOffer::onHandoverReceived);
}

QrLoginOffer::~QrLoginOffer() = default;

ProviderContainer &QrLoginOffer::container() const {
    return _container ? *_container : ProviderContainer::instance();
}

void QrLoginOffer::start() { runStart(this); }

void QrLoginOffer::close() {
    const bool wasOpen = _open;
    _open = false;
    // A restore that runs stops the server when it ends.
    if (!_restoring) stopServer();
    if (wasOpen) Q_EMIT changed();
}

void QrLoginOffer::stopServer() {
    _server->stop();
    _server->finishHandover();
}

QCoro::Task<void> QrLoginOffer::runStart(QPointer<QrLoginOffer> self) {
    try {
        const auto options = *self->container().read(qrHandoverOptionsProvider);
        LanAddressPick pick;
        if (options.address) {
            pick = *options.address;
        } else {
            const auto source = self->container().read(networkInterfaceSourceProvider);
            auto finding = findLanAddress(*source);
            pick = co_await std::move(finding);
            if (!self) co_return;
        }
        // The server listens on the address it advertises, nowhere else.
        const QHostAddress address(pick.address);
        if (self->_server->isListening() && self->_server->address() != address) self->stopServer();
        self->_server->listen(address, options.port);

        const QString callbackUrl = QStringLiteral("http://%1:%2/authorize").arg(pick.address).arg(self->_server->port());
        QrHandoverOffer offer{crypto::uuidV4(), crypto::toBase64(crypto::randomBytes(32)),
                              crypto::X25519KeyPair::generate(),
                              QDateTime::currentMSecsSinceEpoch() + kQrOfferLifetimeMs};
        AuthLanQrPayload payload;
        payload.id = offer.id;
        payload.challenge = offer.challenge;
        payload.callbackUrl = callbackUrl;
        // Only the public half goes into the QR text; the key pair itself stays in the offer for
        // the server.
        payload.publicKey = crypto::toBase64(offer.keys.publicKey());
        const QString host = QSysInfo::machineHostName().trimmed();
        // With no host name the field stays unset, and askToGrant() shows its default device name
        // for such an offer.
        if (!host.isEmpty()) payload.deviceName = host;
        self->_qrText = payload.toJson(QDateTime::currentMSecsSinceEpoch());
        self->_confirmCode = confirmCodeForChallenge(offer.challenge);
        self->_callbackAddress = AppLocalizations::of().text(
            QStringLiteral("qr.offerCallback"),
            {{QStringLiteral("address"), pick.address}, {QStringLiteral("interface"), pick.interfaceName}});
        // The move empties offer, so whatever the QR text and the code need is read above. The
        // server has the offer before the dialog opens, so a quick scan finds it ready.
        self->_server->setOffer(std::move(offer));
        self->_open = true;
        Q_EMIT self->changed();
    } catch (...) {
        const QString message = qrErrorMessage(std::current_exception());
        if (!self) co_return;
        // Nothing may go on listening without a dialog, even if the failure came after listen().
        self->stopServer();
        self->_open = false;
        Q_EMIT self->changed();
        Q_EMIT self->failed(message);
    }
}

void QrLoginOffer::onHandoverReceived(const QVariantMap &session) {
    // Closes this offer's own dialog, whatever else is shown.
    _open = false;
    // Set before changed() is emitted: if the closing dialog calls close() in turn, that call must
    // find the restore running and leave the server alone.
    _restoring = true;
    Q_EMIT changed();
    std::shared_ptr<AuthController> controller;
    try {
        controller = container().read(authControllerProvider);
    } catch (...) {
        // runRestore() will not run on this path, so its clean-up and its closing signals are done
        // here.
        _restoring = false;
        stopServer();
        Q_EMIT changed();
        Q_EMIT failed(AppLocalizations::of().text(QStringLiteral("qr.restoreFailed"),
                                                  {{QStringLiteral("error"), qrErrorMessage(std::current_exception())}}));
        Q_EMIT restoreFinished(false);
        return;
    }
    runRestore(this, std::move(controller), session);
}

QCoro::Task<void> QrLoginOffer::runRestore(QPointer<QrLoginOffer> self, std::shared_ptr<AuthController> controller,
                                           QVariantMap session) {
    std::optional<QString> failure;
    try {
        auto restoring = controller->restoreSessionFromQrData(std::move(session));
        co_await std::move(restoring);
    } catch (...) {
        failure = qrErrorMessage(std::current_exception());
        DiagLog::warn(QStringLiteral("auth"), QStringLiteral("qr_restore_failed"), {}, std::current_exception());
    }
    // The failure is already logged by now, so it leaves a trace even when the offer has gone; the
    // signals below need the object.
    if (!self) co_return;
    self->_restoring = false;
    self->stopServer();
    Q_EMIT self->changed();
    if (failure)
        Q_EMIT self->failed(
            AppLocalizations::of().text(QStringLiteral("qr.restoreFailed"), {{QStringLiteral("error"), *failure}}));
    Q_EMIT self->restoreFinished(!failure);
}

}  // namespace moravine
