/*
 * Writes and reads the offer carried by the QR code. Reading checks the type first, then the id
 * and challenge, the callback address, the public key and the age, and the first failure decides
 * which message is thrown. Writing performs none of these checks, so the caller must have filled
 * in the fields.
 */
#include "features/auth/domain/qr_lan_payload.h"

#include "core/json/json_reader.h"
#include "core/json/json_text.h"
#include "features/auth/domain/auth_errors.h"
#include "l10n/app_localizations.h"
#include "l10n/catalog_text.h"

#include <QJsonObject>
#include <QUrl>

namespace moravine {

namespace {

QString trimmedText(const QJsonObject &object, const char *key) {
    return json::readTextForm(object.value(QLatin1String(key))).value_or(QString()).trimmed();
}

}  // namespace

QString AuthLanQrPayload::toJson(qint64 nowMs) const {
    OrderedJsonObject members{
        {QStringLiteral("type"), QString::fromLatin1(kQrOfferType)},
        {QStringLiteral("id"), id},
        {QStringLiteral("challenge"), challenge},
        {QStringLiteral("callback_url"), callbackUrl},
        {QStringLiteral("public_key"), publicKey},
    };
    // The optional name goes between the key and the time, and an empty one is left out entirely.
    if (deviceName && !deviceName->isEmpty()) members.insert(QStringLiteral("device_name"), *deviceName);
    members.insert(QStringLiteral("created_at"), QJsonValue(qint64(createdAt.value_or(nowMs))));
    return QString::fromUtf8(members.toCompactJson());
}

bool AuthLanQrPayload::isSupportedType(const QJsonValue &value) {
    // The whole trimmed value must match a type exactly, unlike the substring search in
    // isLanQrOfferText.
    const QString type = json::readTextForm(value).value_or(QString()).trimmed();
    return type == QLatin1String(kQrOfferType) || type == QLatin1String(kQrPhotoOfferType) ||
           type == QLatin1String(kQrPlayerOfferType);
}

AuthLanQrPayload AuthLanQrPayload::parse(const QString &input, qint64 nowMs) {
    // Text that is not JSON leaves here as a JsonParseError, so callers have two exception types
    // to handle.
    const QJsonValue decoded = json::parseBody(input.trimmed().toUtf8());
    if (!decoded.isObject() || !isSupportedType(decoded.toObject().value(QLatin1String("type"))))
        throw AuthFormatError(catalogText("qr.offerNotMoravine"));
    const QJsonObject object = decoded.toObject();

    AuthLanQrPayload payload;
    payload.id = trimmedText(object, "id");
    payload.challenge = trimmedText(object, "challenge");
    if (payload.id.isEmpty() || payload.challenge.isEmpty())
        throw AuthFormatError(catalogText("qr.offerMissingIdOrChallenge"));

    payload.callbackUrl = trimmedText(object, "callback_url");
    const QUrl callback(payload.callbackUrl, QUrl::StrictMode);
    // The host is tested separately because a relative address such as "/authorize" is a valid
    // QUrl without one.
    if (payload.callbackUrl.isEmpty() || !callback.isValid() || callback.host().isEmpty())
        throw AuthFormatError(catalogText("qr.offerInvalidCallback"));

    payload.publicKey = trimmedText(object, "public_key");
    if (payload.publicKey.isEmpty()) throw AuthFormatError(catalogText("qr.offerMissingPublicKey"));

    bool ok = false;
    // Going through the text form accepts both the number and the same digits in quotes. Text that
    // is not an integer becomes 0, which stands for no time and leaves createdAt unset.
    qint64 createdAt = trimmedText(object, "created_at").toLongLong(&ok);
    if (!ok) createdAt = 0;
    // The limit itself still passes: an age of 120000 ms is accepted and 120001 ms is not.
    if (createdAt > 0 && nowMs - createdAt > kQrOfferLifetimeMs) throw AuthFormatError(catalogText("qr.offerExpired"));

    const std::optional<QString> deviceName = json::readTextForm(object.value(QLatin1String("device_name")));
    if (deviceName) payload.deviceName = deviceName->trimmed();
    if (createdAt > 0) payload.createdAt = createdAt;
    return payload;
}

// Searches the raw text without parsing it, so a match does not promise that parse will accept the
// offer.
bool isLanQrOfferText(const QString &text) {
    return text.contains(QLatin1String(kQrOfferType)) || text.contains(QLatin1String(kQrPhotoOfferType)) ||
           text.contains(QLatin1String(kQrPlayerOfferType));
}

}  // namespace moravine
