/*
 * Implements both ends of handing a session to another device. The sender collects QrSessionData,
 * seals its JSON with AES-256-GCM under an X25519 shared secret and wraps the parts in a base64
 * envelope; the receiver undoes these steps with the offer's key pair. The validator checks a
 * request body against the offer without opening the envelope. Refusals are QrAuthorizationFailure
 * values, which the validator returns and the decryption throws.
 */
#include "features/auth/domain/qr_session_envelope.h"

#include "core/config/server_config.h"
#include "core/json/json_reader.h"
#include "core/json/json_text.h"
#include "features/auth/domain/auth_session.h"
#include "features/auth/domain/qr_confirm_code.h"

#include <QStringDecoder>

namespace moravine {

// _what is built from the members, not from the parameters, which have been moved from by then;
// this needs _what to stay declared last. It is stored because what() hands out a pointer into it.
// A 410 with "expired" reads "QrAuthorizationFailure(410, expired)".
QrAuthorizationFailure::QrAuthorizationFailure(int status, QString error, std::optional<QString> field,
                                               std::optional<QString> detail)
    : _status(status), _error(std::move(error)), _field(std::move(field)), _detail(std::move(detail)),
      _what(QStringLiteral("QrAuthorizationFailure(%1, %2)").arg(_status).arg(_error).toUtf8()) {}

QByteArray QrAuthorizationFailure::toJson() const {
    OrderedJsonObject body{{QStringLiteral("error"), _error}};
    if (_field) body.insert(QStringLiteral("field"), *_field);
    if (_detail) body.insert(QStringLiteral("detail"), *_detail);
    return body.toCompactJson();
}

QrSessionData QrSessionData::from(const AuthSession &session, const std::optional<ServerConfig> &config) {
    QrSessionData data;
    data.serverBaseUrl = session.serverBaseUrl;
    if (config) {
        data.internalBaseUrl = config->internalBaseUrl;
        data.externalBaseUrl = config->externalBaseUrl;
        data.fnosToken = config->fnosToken;
        data.fnosId = config->fnosId;
    }
    data.token = session.token;
    data.username = session.username;
    data.userId = session.userId;
    data.role = session.role;
    data.status = session.status;
    return data;
}

QByteArray QrSessionData::toJson() const {
    // An absent value becomes JSON null, so its key is still written, while an empty text stays ""
    // and can be told from null.
    const auto orNull = [](const std::optional<QString> &text) { return text ? QJsonValue(*text) : QJsonValue(); };
    return OrderedJsonObject{
        {QStringLiteral("server_base_url"), orNull(serverBaseUrl)},
        {QStringLiteral("internal_base_url"), orNull(internalBaseUrl)},
        {QStringLiteral("external_base_url"), orNull(externalBaseUrl)},
        {QStringLiteral("token"), orNull(token)},
        {QStringLiteral("username"), orNull(username)},
        {QStringLiteral("user_id"), orNull(userId)},
        {QStringLiteral("role"), orNull(role)},
        {QStringLiteral("status"), orNull(status)},
        {QStringLiteral("fnos_token"), orNull(fnosToken)},
        {QStringLiteral("fnos_id"), orNull(fnosId)},
    }.toCompactJson();
}

QString encryptQrSessionEnvelope(const crypto::X25519KeyPair &sender, const QString &receiverPublicKey,
                                 const QrSessionData &session) {
    // The receiver gets the same secret from its private key and the sender's public key, which is
    // why that public key travels in the envelope.
    const QByteArray key = sender.sharedSecret(crypto::fromBase64(receiverPublicKey));
    // GCM needs a nonce that does not repeat under one key, so each call draws a new one and sends
    // it along in the clear.
    const QByteArray nonce = crypto::randomBytes(12);
    const crypto::GcmSealed sealed = crypto::aes256GcmEncrypt(session.toJson(), key, nonce);
    const QByteArray envelope = OrderedJsonObject{
        {QStringLiteral("session"), crypto::toBase64(sealed.ciphertext)},
        {QStringLiteral("nonce"), crypto::toBase64(nonce)},
        {QStringLiteral("mac"), crypto::toBase64(sealed.tag)},
        {QStringLiteral("peer_public_key"), crypto::toBase64(sender.publicKey())},
    }.toCompactJson();
    return crypto::toBase64(envelope);
}

namespace {

// Strict UTF-8: nullopt for bytes that are not UTF-8.
std::optional<QString> decodeUtf8(const QByteArray &bytes) {
    // Stateless makes a sequence cut off at the end an error; a stateful decoder would hold it
    // back and wait for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

QString field(const QJsonObject &object, const char *key) {
    return json::readTextForm(object.value(QLatin1String(key))).value_or(QString());
}

}  // namespace

QJsonObject decryptQrSessionEnvelope(const QString &envelope, const crypto::X25519KeyPair &offerKeys) {
    // Shared by the checks below, so broken base64, bad UTF-8, bad JSON and a missing part all
    // give the caller the same answer.
    const QrAuthorizationFailure notAnEnvelope(400, QStringLiteral("invalid_payload"), QStringLiteral("encrypted"));
    QJsonObject outer;
    try {
        const std::optional<QString> text = decodeUtf8(crypto::fromBase64(envelope));
        if (!text) throw notAnEnvelope;
        const QJsonValue value = json::parseBody(text->toUtf8());
        if (!value.isObject()) throw notAnEnvelope;
        outer = value.toObject();
    } catch (const QrAuthorizationFailure &) {
        throw;
    } catch (const std::exception &) {
        throw notAnEnvelope;
    }

    const QString session = field(outer, "session");
    const QString nonce = field(outer, "nonce");
    const QString peerPublicKey = field(outer, "peer_public_key");
    const QString mac = field(outer, "mac");
    // An absent part reads as empty through field(), so an incomplete envelope stops here, before
    // any key is computed.
    if (session.isEmpty() || nonce.isEmpty() || peerPublicKey.isEmpty() || mac.isEmpty()) throw notAnEnvelope;

    QJsonValue plain;
    try {
        const QByteArray key = offerKeys.sharedSecret(crypto::fromBase64(peerPublicKey));
        // GCM checks the tag as it opens the text, so a wrong key or a changed ciphertext, nonce
        // or tag fails here and gives no plaintext.
        const QByteArray bytes = crypto::aes256GcmDecrypt(crypto::fromBase64(session), key, crypto::fromBase64(nonce),
                                                          crypto::fromBase64(mac));
        const std::optional<QString> text = decodeUtf8(bytes);
        // Thrown for the handler just below, which turns it into "decrypt_failed". Plaintext that
        // is not JSON ends the same way; JSON that is not an object passes this block and is
        // refused after it.
        if (!text) throw crypto::CryptoError(QStringLiteral("plaintext is not UTF-8"));
        plain = json::parseBody(text->toUtf8());
    } catch (const std::exception &) {
        throw QrAuthorizationFailure(400, QStringLiteral("decrypt_failed"), QStringLiteral("encrypted"));
    }
    if (!plain.isObject())
        throw QrAuthorizationFailure(400, QStringLiteral("invalid_payload"), QStringLiteral("session"));
    return plain.toObject();
}

std::optional<QrAuthorizationFailure> QrAuthorizationValidator::validate(const QJsonObject &body, qint64 nowMs) const {
    // The offer is already closed at the very millisecond of expiry: with 1000 set, 999 passes and
    // 1000 gives 410. Without a time the offer does not expire here.
    if (expiresAtMs && nowMs >= *expiresAtMs) return QrAuthorizationFailure(410, QStringLiteral("expired"));
    // Comparing optionals keeps a missing id apart from an empty one: no value differs from every
    // expected text, even "".
    if (json::readTextForm(body.value(QLatin1String("id"))) != std::optional<QString>(expectedId))
        return QrAuthorizationFailure(409, QStringLiteral("authorization_mismatch"), QStringLiteral("id"));
    if (json::readTextForm(body.value(QLatin1String("challenge"))) != std::optional<QString>(expectedChallenge))
        return QrAuthorizationFailure(409, QStringLiteral("challenge_mismatch"), QStringLiteral("challenge"));
    const QString confirmCode = json::readTextForm(body.value(QLatin1String("confirm_code"))).value_or(QString());
    if (confirmCode.isEmpty())
        return QrAuthorizationFailure(400, QStringLiteral("missing_field"), QStringLiteral("confirm_code"));
    // Checked before the code is compared, so a body with a wrong code and no envelope reports the
    // missing field.
    if (json::readTextForm(body.value(QLatin1String("encrypted"))).value_or(QString()).isEmpty())
        return QrAuthorizationFailure(400, QStringLiteral("missing_field"), QStringLiteral("encrypted"));
    // Either of the two codes derived from the challenge is enough; the request fails when it
    // matches neither.
    if (confirmCode != confirmCodeForChallenge(expectedChallenge) &&
        confirmCode != confirmCodeForPhotoChallenge(expectedChallenge))
        return QrAuthorizationFailure(400, QStringLiteral("confirm_code_mismatch"), QStringLiteral("confirm_code"));
    return std::nullopt;
}

}  // namespace moravine
