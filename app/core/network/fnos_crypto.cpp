/*
 * Builds the encrypted sign-in envelope: createEncryptedEnvelope draws a fresh key and IV,
 * encrypts the payload with them, and wraps the key with RSA so that only the holder of the
 * private key can open it.
 */
#include "core/network/fnos_crypto.h"

#include "core/crypto/crypto.h"


namespace moravine {

namespace {

constexpr QStringView kKeyAlphabet = u"0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

}  // namespace

QString FnosRsa::encrypt(const QString &message, const QString &publicKeyPem) {
    return crypto::toBase64(crypto::rsaPkcs1v15Encrypt(message.toUtf8(), publicKeyPem));
}

QByteArray FnosCrypto::randomBytes() { return crypto::randomBytes(16); }

QString FnosCrypto::randomString() { return crypto::randomString(32, kKeyAlphabet); }

QByteArray FnosCrypto::aesCbcEncrypt(const QByteArray &iv, const QByteArray &key, const QByteArray &data) {
    return crypto::aes256CbcEncrypt(data, key, iv);
}

OrderedJsonObject FnosCrypto::createEncryptedEnvelope(const OrderedJsonObject &payload, const QString &publicKeyPem,
                                                      const std::optional<QString> &si) {
    // The 32 characters are all ASCII, so their UTF-8 form is exactly the 32 bytes AES-256 needs.
    // RSA encrypts this same text, not a decoded form of it.
    const QString keyText = randomString();
    const QByteArray iv = randomBytes();
    const QString rsa = FnosRsa::encrypt(keyText, publicKeyPem);
    // A copy, so that adding "si" leaves the caller's payload as it was.
    OrderedJsonObject body = payload;
    if (si && !si->isEmpty()) body.insert(QStringLiteral("si"), *si);
    const QByteArray aes = aesCbcEncrypt(iv, keyText.toUtf8(), body.toCompactJson());
    return {
        {QStringLiteral("req"), QStringLiteral("encrypted")},
        {QStringLiteral("iv"), crypto::toBase64(iv)},
        {QStringLiteral("rsa"), rsa},
        {QStringLiteral("aes"), crypto::toBase64(aes)},
    };
}

}  // namespace moravine
