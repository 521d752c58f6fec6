#pragma once
// Signing of the fnOS relay's connect query. The relay service accepts a
// query only when its "fn-sign" and "authx" headers are made with the four
// keys it expects. The keys are settings, read at start-up from the relay
// settings file (fnos_relay_settings.h): the defaults below are placeholders
// of the right shape, which the relay does not accept, so with them every
// connect query fails and the resolver falls back to the relay address
// alone.

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace moravine {

struct FnosConnectSigningKeys {
    // "fn-sign": SHA-256 of signPrefix`fnId`timestamp`signSuffix.
    QString signPrefix;  // 12 characters: lower-case letters and one "_"
    QString signSuffix;  // 4 lower-case letters
    // "authx": MD5 of authKeyHead_path_nonce_timestamp_bodyDigest_authKeyTail.
    QString authKeyHead;  // 30 letters and digits
    QString authKeyTail;  // 26 letters and digits

    friend bool operator==(const FnosConnectSigningKeys &, const FnosConnectSigningKeys &) = default;
};

// The build's defaults.
FnosConnectSigningKeys defaultFnosConnectSigningKeys();

// The keys in effect (the defaults until setFnosConnectSigningKeys is
// called, at start-up from the settings file).
const FnosConnectSigningKeys &fnosConnectSigningKeys();
void setFnosConnectSigningKeys(const FnosConnectSigningKeys &keys);
void resetFnosConnectSigningKeys();

// The path the connect query goes to, part of what is signed.
inline constexpr const char *kFnosConnectPath = "/api/v1/fn/con";

using FnosSignedHeaders = QList<std::pair<QByteArray, QByteArray>>;

// The compact JSON body of a connect query: {"fnId":"<id>"}.
QByteArray fnosConnectQueryBody(const QString &fnId);

// The three request headers, in order: Content-Type, fn-sign and authx,
// signed with `keys` for the given time (milliseconds since the epoch) and
// nonce (100000 to 999999).
FnosSignedHeaders signFnosConnectQuery(const QString &fnId, const FnosConnectSigningKeys &keys,
                                       qint64 timestampMs, int nonce);

// A nonce from the secure random source, 100000 to 999999.
int fnosConnectNonce();

}  // namespace moravine
