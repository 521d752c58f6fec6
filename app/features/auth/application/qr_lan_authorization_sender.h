#pragma once
// Answers a LAN offer of another device: sends this device's session,
// encrypted to the offer's public key, to the offer's callback URL.
//
// The session goes only to a callback on this LAN: an "http" URL whose host
// is a private-range (10/8, 172.16/12, 192.168/16; IPv6 fc00::/7) or
// link-local (169.254/16, fe80::/10) IP address, on the hand-over port. Any
// other callback is refused before anything is sent.

#include "core/config/server_config.h"
#include "core/providers/provider.h"
#include "features/auth/domain/auth_session.h"
#include "features/auth/domain/qr_lan_payload.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

namespace moravine {

// Which callback URLs may receive a session.
struct QrCallbackPolicy {
    // The hand-over port the callback must use.
    quint16 port = 48765;
    // Also accept loopback addresses (tests only: they run on one machine).
    bool allowLoopback = false;
};

extern const Provider<QrCallbackPolicy> qrCallbackPolicyProvider;

// A hand-over that did not go through: a refused callback URL, or an
// answer other than 200 from the offering device. message() is shown to the
// user as it is.
class QrAuthorizationSendError : public std::runtime_error {
public:
    explicit QrAuthorizationSendError(const QString &message)
        : std::runtime_error(message.toStdString()), _message(message) {}
    QString message() const { return _message; }

private:
    QString _message;
};

// Throws QrAuthorizationSendError unless `callbackUrl` may receive a session.
void checkQrCallbackUrl(const QString &callbackUrl, const QrCallbackPolicy &policy);

// POSTs {"id","challenge","confirm_code","encrypted"} to the offer's callback
// with a client of its own (no base URL, no bearer, no relay headers, no
// failover; 8 s to connect, send and receive). Completes on 200; throws
// QrAuthorizationSendError "授权失败（HTTP <status>）：<body>" for any other
// status, and the HTTP client's HttpFailure when the device cannot be
// reached.
QCoro::Task<void> sendLanQrAuthorization(AuthSession session, AuthLanQrPayload offer,
                                         std::optional<ServerConfig> config, QrCallbackPolicy policy);

}  // namespace moravine
