#pragma once
// The encrypted envelope of the fnOS NAS sign-in: the login request is
// encrypted with AES-256-CBC under a fresh random key, and that key is
// encrypted with RSA PKCS#1 v1.5 under the public key the NAS sent.
//
// JSON objects here keep their key order (the NAS gets the keys in the order
// they were built), which QJsonObject would sort.

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace moravine {

// A JSON object whose keys keep the order they were added in.
class OrderedJsonObject {
public:
    OrderedJsonObject() = default;
    OrderedJsonObject(std::initializer_list<std::pair<QString, QJsonValue>> entries);

    // Replaces the value of an existing key in place, else appends.
    void insert(const QString &key, const QJsonValue &value);
    bool contains(const QString &key) const;
    QJsonValue value(const QString &key) const;
    const QList<std::pair<QString, QJsonValue>> &entries() const { return _entries; }

    // Compact JSON text, UTF-8, keys in order.
    QByteArray toCompactJson() const;

private:
    QList<std::pair<QString, QJsonValue>> _entries;
};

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
