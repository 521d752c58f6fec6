#pragma once
// AuthLanQrPayload: the offer a signed-out device shows as a QR code so that
// a signed-in device can hand its session over on the LAN. The QR code
// carries the offer's compact JSON text:
//
//   {"type":"moravine-authorize","id":<uuid>,"challenge":<base64 of 32 bytes>,
//    "callback_url":"http://<lan ipv4>:48765/authorize","public_key":<base64 X25519>,
//    "device_name":<host name, only when there is one>,"created_at":<ms since epoch>}
//
// Three offer types are read; this device only writes "moravine-authorize".

#include <QJsonValue>
#include <QString>

#include <optional>

namespace moravine {

inline constexpr char kQrOfferType[] = "moravine-authorize";
inline constexpr char kQrPhotoOfferType[] = "moravine-photo-authorize";
inline constexpr char kQrPlayerOfferType[] = "moravine-player-authorize";

// How long an offer is valid after it was made.
inline constexpr qint64 kQrOfferLifetimeMs = 120'000;

struct AuthLanQrPayload {
    QString id;
    QString challenge;
    QString callbackUrl;
    QString publicKey;
    std::optional<QString> deviceName;
    std::optional<qint64> createdAt;  // ms since the Unix epoch

    // The compact JSON text; "created_at" is `createdAt`, or `nowMs` when
    // there is none.
    QString toJson(qint64 nowMs) const;

    // Reads an offer text. Throws AuthFormatError with the Chinese message of
    // what is wrong, or json::JsonParseError for text that is not JSON.
    static AuthLanQrPayload parse(const QString &text, qint64 nowMs);

    // The trimmed text form of `value` is one of the three offer types.
    static bool isSupportedType(const QJsonValue &value);

    friend bool operator==(const AuthLanQrPayload &, const AuthLanQrPayload &) = default;
};

// The text mentions one of the offer types anywhere: the pages read such a
// text as an offer and every other text as a server code.
bool isLanQrOfferText(const QString &text);

}  // namespace moravine
