#include "core/network/fnos_crypto.h"

#include "core/crypto/crypto.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace moravine {

namespace {

// Compact JSON of one value, written by Qt so that strings are escaped the
// standard way: the value is wrapped in a one-item array, whose brackets are
// dropped again.
QByteArray compactValue(const QJsonValue &value) {
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

constexpr QStringView kKeyAlphabet = u"0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

}  // namespace

OrderedJsonObject::OrderedJsonObject(std::initializer_list<std::pair<QString, QJsonValue>> entries) {
    for (const auto &[key, value] : entries) insert(key, value);
}

void OrderedJsonObject::insert(const QString &key, const QJsonValue &value) {
    for (auto &entry : _entries) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    _entries.append({key, value});
}

bool OrderedJsonObject::contains(const QString &key) const {
    for (const auto &entry : _entries)
        if (entry.first == key) return true;
    return false;
}

QJsonValue OrderedJsonObject::value(const QString &key) const {
    for (const auto &entry : _entries)
        if (entry.first == key) return entry.second;
    return QJsonValue(QJsonValue::Undefined);
}

QByteArray OrderedJsonObject::toCompactJson() const {
    QByteArray text = "{";
    bool first = true;
    for (const auto &[key, value] : _entries) {
        if (!first) text += ',';
        first = false;
        text += compactValue(key);
        text += ':';
        text += compactValue(value);
    }
    text += '}';
    return text;
}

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
    const QString keyText = randomString();
    const QByteArray iv = randomBytes();
    const QString rsa = FnosRsa::encrypt(keyText, publicKeyPem);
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
