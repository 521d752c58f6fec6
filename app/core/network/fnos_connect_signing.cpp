/*
 * Signs the relay's connect query and holds the process-wide set of signing keys. Reading, setting
 * and resetting the keys go through one shared object, while signFnosConnectQuery uses only its
 * arguments: the caller passes in the keys, the time and a nonce. The same arguments therefore
 * give the same three headers.
 */
#include "core/network/fnos_connect_signing.h"

#include "core/crypto/crypto.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

namespace moravine {

namespace {

// Built on first use, so static initialisers elsewhere can ask for the keys in any order. Set and
// reset assign to this same object, so a reference from fnosConnectSigningKeys() shows later
// changes.
FnosConnectSigningKeys &fnosConnectSigningCurrent() {
    static FnosConnectSigningKeys keys = defaultFnosConnectSigningKeys();
    return keys;
}

}  // namespace

FnosConnectSigningKeys defaultFnosConnectSigningKeys() {
    return {QStringLiteral("moravine_sig"), QStringLiteral("fnid"), QStringLiteral("MoravineRelayAuthKeyHead000000"),
            QStringLiteral("MoravineRelayAuthKeyTail00")};
}

const FnosConnectSigningKeys &fnosConnectSigningKeys() { return fnosConnectSigningCurrent(); }

void setFnosConnectSigningKeys(const FnosConnectSigningKeys &keys) { fnosConnectSigningCurrent() = keys; }

void resetFnosConnectSigningKeys() { fnosConnectSigningCurrent() = defaultFnosConnectSigningKeys(); }

QByteArray fnosConnectQueryBody(const QString &fnId) {
    return QJsonDocument(QJsonObject{{QStringLiteral("fnId"), fnId}}).toJson(QJsonDocument::Compact);
}

FnosSignedHeaders signFnosConnectQuery(const QString &fnId, const FnosConnectSigningKeys &keys,
                                       qint64 timestampMs, int nonce) {
    const QString timestamp = QString::number(timestampMs);
    const QString nonceText = QString::number(nonce);
    const QChar tick(u'`');
    const QString fnSign =
        crypto::sha256Hex((keys.signPrefix + tick + fnId + tick + timestamp + tick + keys.signSuffix).toUtf8());
    // The digest covers these exact bytes; a body sent with other spacing would not match the
    // signature.
    const QString bodyDigest = crypto::md5Hex(fnosConnectQueryBody(fnId));
    const QString sign = crypto::md5Hex((keys.authKeyHead + u'_' + QLatin1String(kFnosConnectPath) + u'_' +
                                         nonceText + u'_' + timestamp + u'_' + bodyDigest + u'_' + keys.authKeyTail)
                                            .toUtf8());
    // The nonce and time also go out in plain text, since a receiver needs both to work out the
    // hash again.
    const QString authx =
        QStringLiteral("nonce=") + nonceText + QStringLiteral("&timestamp=") + timestamp + QStringLiteral("&sign=") + sign;
    return {
        {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")},
        {QByteArrayLiteral("fn-sign"), fnSign.toLatin1()},
        {QByteArrayLiteral("authx"), authx.toUtf8()},
    };
}

// The upper limit of bounded() is excluded, so the nonce has six digits.
int fnosConnectNonce() { return int(QRandomGenerator::system()->bounded(100000, 1000000)); }

}  // namespace moravine
