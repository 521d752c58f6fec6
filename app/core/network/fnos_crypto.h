#pragma once
// The encrypted envelope of the fnOS NAS sign-in: the login request is
// encrypted with AES-256-CBC under a fresh random key, and that key is
// encrypted with RSA PKCS#1 v1.5 under the public key the NAS sent.
//
// JSON objects here keep their key order (the NAS gets the keys in the order
// they were built), which QJsonObject would sort.

#include "core/json/json_text.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace moravine {

namespace FnosRsa {

// base64 of the RSAES-PKCS1-v1_5 encryption of message's UTF-8 bytes under
// the PEM public key. Throws crypto::CryptoError for a key that does not
// parse and for a message longer than the key size minus 11 bytes
// ("Message is too long for RSA key size: <length> > <limit>").
QString encrypt(const QString &message, const QString &publicKeyPem);

}  // namespace FnosRsa

namespace FnosCrypto {

// 16 bytes from the secure random source.
QByteArray randomBytes();
// 32 characters drawn uniformly from 0-9, a-z and A-Z with the secure
// random source.
QString randomString();
// AES-256-CBC with PKCS#7 padding.
QByteArray aesCbcEncrypt(const QByteArray &iv, const QByteArray &key, const QByteArray &data);

// {"req":"encrypted","iv":..,"rsa":..,"aes":..}: the payload (with "si" set
// when si is not empty) encrypted under a fresh key and IV; the key text
// RSA-encrypted under the public key.
OrderedJsonObject createEncryptedEnvelope(const OrderedJsonObject &payload, const QString &publicKeyPem,
                                          const std::optional<QString> &si);

}  // namespace FnosCrypto

}  // namespace moravine
