#pragma once
// The session a signed-in device hands over to a device that offered a QR
// code, and how it travels.
//
// The session map (the plaintext) is a compact JSON object with the keys
// "server_base_url", "internal_base_url", "external_base_url", "token",
// "username", "user_id", "role", "status", "fnos_token", "fnos_id" in this
// order, each a text or null.
//
// The envelope is standard base64 of the compact JSON
//   {"session": b64(ciphertext), "nonce": b64(12 bytes), "mac": b64(16-byte tag),
//    "peer_public_key": b64(sender's X25519 public key)}
// where the AES-256-GCM key is the raw 32-byte X25519 shared secret of the
// sender's one-time key pair and the offer's public key (no key derivation,
// no additional data). Devices of every platform speak this form.

#include "core/crypto/crypto.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <exception>
#include <optional>

namespace moravine {

class AuthSession;
class ServerConfig;

// Why a hand-over request is refused: the HTTP status, an error code and
// optionally the field and a detail.
class QrAuthorizationFailure : public std::exception {
public:
    QrAuthorizationFailure(int status, QString error, std::optional<QString> field = std::nullopt,
                           std::optional<QString> detail = std::nullopt);

    int status() const { return _status; }
    const QString &error() const { return _error; }
    const std::optional<QString> &field() const { return _field; }
    const std::optional<QString> &detail() const { return _detail; }

    // {"error": error} plus "field" and "detail" when present, in that order.
    QByteArray toJson() const;
    // The detail when present, else the error code.
    QString toString() const { return _detail.value_or(_error); }
    const char *what() const noexcept override { return _what.constData(); }

    friend bool operator==(const QrAuthorizationFailure &a, const QrAuthorizationFailure &b) {
        return a._status == b._status && a._error == b._error && a._field == b._field && a._detail == b._detail;
    }

private:
    int _status;
    QString _error;
    std::optional<QString> _field;
    std::optional<QString> _detail;
    QByteArray _what;
};

// The values a hand-over sends about the account and the server.
struct QrSessionData {
    std::optional<QString> serverBaseUrl;
    std::optional<QString> internalBaseUrl;
    std::optional<QString> externalBaseUrl;
    std::optional<QString> token;
    std::optional<QString> username;
    std::optional<QString> userId;
    std::optional<QString> role;
    std::optional<QString> status;
    std::optional<QString> fnosToken;
    std::optional<QString> fnosId;

    // From the current session and server configuration (none: the four
    // server values are null).
    static QrSessionData from(const AuthSession &session, const std::optional<ServerConfig> &config);
    // The session map's compact JSON text, keys in protocol order.
    QByteArray toJson() const;
};

// The envelope text for the receiver whose public key is the QR's base64
// `receiverPublicKey`. Throws crypto::CryptoError for a key that does not
// decode to 32 bytes or is unusable.
QString encryptQrSessionEnvelope(const crypto::X25519KeyPair &sender, const QString &receiverPublicKey,
                                 const QrSessionData &session);

// The session map of an envelope, opened with the offer's key pair. Throws
// QrAuthorizationFailure: (400, "invalid_payload", "encrypted") for text that
// is no envelope, (400, "decrypt_failed", "encrypted") when it does not open,
// (400, "invalid_payload", "session") when the plaintext is not a JSON
// object. The failures carry no detail: their text never reveals why the
// cryptography failed.
QJsonObject decryptQrSessionEnvelope(const QString &envelope, const crypto::X25519KeyPair &offerKeys);

// Checks the body of a hand-over request against the open offer.
struct QrAuthorizationValidator {
    QString expectedId;
    QString expectedChallenge;
    std::optional<qint64> expiresAtMs;

    // None when the body is acceptable at `nowMs`, else the first failure:
    // 410 expired; 409 authorization_mismatch (id); 409 challenge_mismatch
    // (challenge); 400 missing_field (confirm_code, then encrypted); 400
    // confirm_code_mismatch (neither the standard nor the photo code).
    std::optional<QrAuthorizationFailure> validate(const QJsonObject &body, qint64 nowMs) const;
};

}  // namespace moravine
