#pragma once
// Where playback can be sent: a DLNA renderer found on the LAN, an AirPlay
// receiver listed by the server's AirPlay proxy, and CastDevice, the one
// kind of target the cast controller and the cast sheets work with. Plain
// values; nothing here does any input or output, and nothing is stored.

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace moravine {

enum class CastDeviceKind { dlna, airplay };

// "dlna" or "airplay": the first half of CastDevice::compositeId.
QString castDeviceKindName(CastDeviceKind kind);

// A UPnP media renderer as its device description describes it. Made only
// by the description reader of DlnaClient.
struct DlnaDevice {
    // The description's UDN; the description URL when it has none.
    QString udn;
    QString friendlyName;  // never empty
    std::optional<QString> manufacturer;
    std::optional<QString> modelName;
    // Absolute URL of the AVTransport control endpoint; never empty.
    QString avTransportControlUrl;
    // Absolute URL of the RenderingControl control endpoint; none when the
    // renderer lists no such service (its volume is then left alone).
    std::optional<QString> renderingControlUrl;
    // The host of the description URL, without port.
    QString host;

    // One renderer, whatever its description said at the time it was read.
    friend bool operator==(const DlnaDevice &a, const DlnaDevice &b) { return a.udn == b.udn; }
};

inline size_t qHash(const DlnaDevice &device, size_t seed = 0) noexcept { return qHash(device.udn, seed); }

// An AirPlay receiver as the server's AirPlay proxy lists it. Receivers are
// matched by `id` where lists are merged; the type has no equality.
struct AirPlayDevice {
    QString id;
    QString name;
    std::optional<QString> model;
    std::optional<QString> address;
    std::optional<int> port;
    std::optional<QString> protocol;  // "airplay" or "airplay2"
    bool isBusy = false;

    // Reads one record of the proxy's device list. Missing texts are empty
    // (id, name) or none; "port" may be a number (its fraction cut off) or
    // decimal text; "is_busy" counts only as the JSON boolean true.
    static AirPlayDevice fromJson(const QJsonObject &json);

    bool isAirPlay2() const;
    // The model's display name ("HomePod mini", "Apple TV", ...).
    QString modelLabel() const;
    // The model label, then " · " and address[:port] when the address is known.
    QString subtitle() const;
};

struct CastDevice {
    CastDeviceKind kind = CastDeviceKind::dlna;
    QString id;  // the renderer's UDN or the receiver's id
    QString name;
    QString subtitle;
    bool isBusy = false;  // always false for DLNA
    std::optional<DlnaDevice> dlnaDevice;
    std::optional<AirPlayDevice> airPlayDevice;

    static CastDevice fromDlna(const DlnaDevice &device);
    static CastDevice fromAirPlay(const AirPlayDevice &device);

    // "dlna:<udn>" or "airplay:<id>": keys the sheets' tiles and tells which
    // one is active. A renderer and a receiver with the same id differ.
    QString compositeId() const;

    friend bool operator==(const CastDevice &a, const CastDevice &b) { return a.compositeId() == b.compositeId(); }
};

inline size_t qHash(const CastDevice &device, size_t seed = 0) noexcept {
    return qHash(device.compositeId(), seed);
}

}  // namespace moravine
