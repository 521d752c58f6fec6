/*
 * Builds the cast targets and the texts shown for them. A proxy record is read into an
 * AirPlayDevice, whose label and subtitle are worked out from its raw fields; fromDlna() and
 * fromAirPlay() then turn either kind of device into a CastDevice that carries a copy of its
 * source. Catalogue texts are looked up while a subtitle is made, so a finished CastDevice keeps
 * the language of that moment.
 */
#include "features/casting/domain/cast_device.h"

#include "core/json/json_reader.h"
#include "l10n/app_localizations.h"
#include "l10n/catalog_text.h"

#include <QJsonValue>
#include <QStringList>

#include <cmath>
#include <limits>

namespace moravine {

namespace {

// An integer from a number (fraction cut off) or from decimal text; none
// for anything else.
std::optional<int> castDeviceAsInt(const QJsonValue &value) {
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (!std::isfinite(number)) return std::nullopt;
        const double cut = std::trunc(number);
        // Checked before the cast because converting a double outside int's range is undefined in
        // C++. The number 7000.9 passes as 7000, while 3000000000 gives none.
        if (cut < double(std::numeric_limits<int>::min()) || cut > double(std::numeric_limits<int>::max()))
            return std::nullopt;
        return int(cut);
    }
    if (value.isString()) {
        // Spaces around the digits are dropped, so " 7000 " reads as 7000. The text "7000.5" fails
        // in toInt() and gives none, unlike the number 7000.5.
        const QString text = value.toString().trimmed();
        if (text.isEmpty()) return std::nullopt;
        // A sign and decimal digits only (toInt also takes nothing else with base 10).
        bool ok = false;
        const int parsed = text.toInt(&ok, 10);
        if (!ok) return std::nullopt;
        return parsed;
    }
    return std::nullopt;
}

std::optional<QString> castDeviceTextForm(const QJsonObject &json, const char *key) {
    return json::readTextForm(json.value(QLatin1String(key)));
}

bool present(const std::optional<QString> &value) { return value && !value->isEmpty(); }

}  // namespace

QString castDeviceKindName(CastDeviceKind kind) {
    switch (kind) {
    case CastDeviceKind::dlna: return QStringLiteral("dlna");
    case CastDeviceKind::airplay: return QStringLiteral("airplay");
    }
    return QStringLiteral("dlna");
}

AirPlayDevice AirPlayDevice::fromJson(const QJsonObject &json) {
    AirPlayDevice device;
    device.id = castDeviceTextForm(json, "id").value_or(QString());
    device.name = castDeviceTextForm(json, "name").value_or(QString());
    device.model = castDeviceTextForm(json, "model");
    device.address = castDeviceTextForm(json, "address");
    device.port = castDeviceAsInt(json.value(QLatin1String("port")));
    device.protocol = castDeviceTextForm(json, "protocol");
    const QJsonValue busy = json.value(QLatin1String("is_busy"));
    device.isBusy = busy.isBool() && busy.toBool();
    return device;
}

bool AirPlayDevice::isAirPlay2() const {
    // Case does not matter, and a receiver without a protocol counts as not AirPlay 2.
    return protocol.value_or(QString()).toLower() == QLatin1String("airplay2");
}

QString AirPlayDevice::modelLabel() const {
    const QString m = model.value_or(QString()).trimmed();
    if (m.isEmpty()) return catalogText(isAirPlay2() ? "casting.airPlay2Speaker" : "casting.airPlaySpeaker");
    // The exact identifiers must come before the prefix tests: "AudioAccessory5,1" also starts
    // with "AudioAccessory" and would otherwise get the general name. An unlisted
    // "AudioAccessory9,9" falls to its prefix, and a model that matches nothing is shown as it is.
    if (m == QLatin1String("AudioAccessory1,1")) return QStringLiteral("HomePod");
    if (m == QLatin1String("AudioAccessory5,1")) return QStringLiteral("HomePod mini");
    if (m == QLatin1String("AudioAccessory6,1")) return catalogText("casting.homePodSecondGeneration");
    if (m == QLatin1String("AppleTV6,2")) return QStringLiteral("Apple TV 4K");
    if (m == QLatin1String("AirPort10,115")) return QStringLiteral("AirPort Express");
    if (m.startsWith(QLatin1String("AudioAccessory"))) return QStringLiteral("HomePod");
    if (m.startsWith(QLatin1String("AppleTV"))) return QStringLiteral("Apple TV");
    return m;
}

QString AirPlayDevice::subtitle() const {
    QStringList parts{modelLabel()};
    if (present(address)) {
        // A port of 0 or below is left out like a missing one, so the address then stands alone.
        if (port && *port >= 1)
            parts.append(*address + QLatin1Char(':') + QString::number(*port));
        else
            parts.append(*address);
    }
    return parts.join(QStringLiteral(" · "));
}

CastDevice CastDevice::fromDlna(const DlnaDevice &device) {
    CastDevice cast;
    cast.kind = CastDeviceKind::dlna;
    cast.id = device.udn;
    cast.name = device.friendlyName;
    QStringList parts;
    if (present(device.modelName)) parts.append(*device.modelName);
    if (present(device.manufacturer)) parts.append(*device.manufacturer);
    if (!device.host.isEmpty()) parts.append(device.host);
    // Model, maker and host are joined in that order, skipping empty ones; the fallback text
    // appears only when all three are empty.
    cast.subtitle = parts.isEmpty() ? catalogText("casting.dlnaDeviceFallback") : parts.join(QStringLiteral(" · "));
    cast.isBusy = false;
    cast.dlnaDevice = device;
    return cast;
}

CastDevice CastDevice::fromAirPlay(const AirPlayDevice &device) {
    CastDevice cast;
    cast.kind = CastDeviceKind::airplay;
    cast.id = device.id;
    cast.name = device.name;
    cast.subtitle = device.subtitle();
    cast.isBusy = device.isBusy;
    cast.airPlayDevice = device;
    return cast;
}

// Equality and qHash() both go through this text, so they agree, and a receiver that turns busy or
// is renamed still equals its earlier entry.
QString CastDevice::compositeId() const { return castDeviceKindName(kind) + QLatin1Char(':') + id; }

}  // namespace moravine
