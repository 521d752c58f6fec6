#pragma once
// FnosAuthClient: signs into the account of an fnOS NAS over the NAS's
// WebSocket (/websocket?type=main) and answers the account token, which the
// relay wants on every request that goes through it.
//
// One sign-in: connect, ask for the NAS's RSA public key ("get_key"), send
// the login request inside the encrypted envelope of fnos_crypto.h, read the
// "do_login" reply. The whole attempt has a time limit (12 s by default,
// including the connection). Each attempt has its own socket, closed when
// the attempt ends; nothing is kept between attempts.
//
// Plain ws:// is used only for a NAS on this machine (the hosts localhost,
// 127.0.0.1 and ::1); everything else goes over wss:// with the standard
// certificate checks.

#include "core/network/fnos_crypto.h"
#include "core/providers/provider.h"

#include <QAbstractSocket>
#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>
#include <stdexcept>

namespace moravine {

// errno values the NAS answers a sign-in with.
namespace fnos_errno {
inline constexpr int encryptionRejected = 8192;
inline constexpr int wrongPassword = 131072;
inline constexpr int unknownUser = 131073;
inline constexpr int addressBanned = 131089;
inline constexpr int twoFactorRequired = 135168;
}  // namespace fnos_errno

struct FnosAuthResult {
    QString token;                     // never empty
    std::optional<QString> longToken;  // as the NAS sent it
};

// A sign-in the NAS refused, or a failure of the protocol itself. The
// message may be shown to the user as it is.
class FnosAuthException : public std::runtime_error {
public:
    explicit FnosAuthException(const QString &message, std::optional<int> errnoCode = std::nullopt);

    QString message() const { return _message; }
    // The NAS's errno, when it sent one.
    std::optional<int> errnoCode() const { return _errno; }
    // "FnosAuthException: <message> (errno: <n or null>)"
    QString toString() const;

private:
    QString _message;
    std::optional<int> _errno;
};

// The WebSocket failed (no connection, handshake or certificate failure).
class FnosSocketError : public std::runtime_error {
public:
    FnosSocketError(QAbstractSocket::SocketError error, const QString &message);
    QAbstractSocket::SocketError error() const { return _error; }
    QString message() const { return _message; }

private:
    QAbstractSocket::SocketError _error;
    QString _message;
};

// A binary reply that is not UTF-8.
class FnosReplyEncodingError : public std::runtime_error {
public:
    FnosReplyEncodingError() : std::runtime_error("fnOS reply is not valid UTF-8") {}
};

struct FnosAuthClientOptions {
    // Limit of one whole attempt.
    std::chrono::milliseconds timeout{12000};
};

class FnosAuthClient {
public:
    explicit FnosAuthClient(FnosAuthClientOptions options = {});

    // One complete sign-in at `host` (what the user typed: a connect id, a
    // relay host or URL, an address). Throws FnosAuthException for the
    // protocol's failures and the NAS's refusals; FnosSocketError, a JSON
    // or UTF-8 decoding error or crypto::CryptoError as they happen.
    QCoro::Task<FnosAuthResult> authenticate(QString host, QString username, QString password) const;

    // Where to connect for what the user typed: "<id>.<relay domain>" for a
    // connect id (the second domain when the text names it, else the first);
    // the host alone of an http(s) URL (its port dropped); otherwise the part
    // before the first "/" (a port typed without scheme stays).
    static QString resolveHost(const QString &hostOrId);

    // The WebSocket address for a resolved host: ws:// for localhost,
    // 127.0.0.1 and ::1 exactly, wss:// for every other host; IPv6 literals
    // get their brackets.
    static QUrl webSocketUrl(const QString &host);
    // "https://" followed by the host as it appears in the address.
    static QString originFor(const QString &host);

    // The login request, keys in the order the NAS expects; "si" only when
    // it is not empty.
    static OrderedJsonObject loginPayload(const QString &username, const QString &password,
                                          const std::optional<QString> &si);

    // The failure message for a "do_login" reply that carries no usable
    // token (errno table, then the NAS's own text, then a generic one).
    static QString rejectionMessage(const QJsonObject &reply, std::optional<int> errnoCode);

private:
    FnosAuthClientOptions _options;
};

// The process's sign-in client (default options).
extern const Provider<FnosAuthClient> fnosAuthClientProvider;

}  // namespace moravine
