#pragma once
// LanServerDiscovery: finds Moravine servers on the local network for the
// login page.
//
//   auto discovery = ProviderContainer::instance().read(lanServerDiscoveryProvider);
//   QList<DiscoveredServer> servers = co_await discovery->discover();
//
// A run sends an SSDP search and a UDP probe at the same time and collects
// the replies; only when neither search found anything does it scan the
// local /24 subnets over HTTP. Every candidate's /healthz is then checked
// again, and the healthy ones are answered sorted by URL. The host of a
// reply's URL is always the address the reply came from; scheme, port and
// path come from what the reply advertised.
//
// Everything that addresses the network (interfaces, broadcast addresses,
// the SSDP group and ports) and every time limit is part of
// LanServerDiscoveryOptions, so that tests can point a run at responders on
// loopback with short limits. A run keeps nothing of the object that started
// it: the object may go away while the run is under way.

#include "core/providers/provider.h"

#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace moravine {

// The SSDP search target of Moravine servers.
inline constexpr const char *kMoravineSsdpSearchTarget = "urn:moravine:service:music:1";
// The payload of the UDP probe.
inline constexpr const char *kMoravineDiscoveryProbePayload = "MORAVINE_DISCOVER/1";

// A datagram that is not a usable reply of a Moravine server.
class DiscoveryFormatError : public std::runtime_error {
public:
    explicit DiscoveryFormatError(const QString &message)
        : std::runtime_error(message.toStdString()), _message(message) {}
    QString message() const { return _message; }

private:
    QString _message;
};

// A discovery socket could not be opened; message() names the socket and the
// platform's reason.
class DiscoverySocketError : public std::runtime_error {
public:
    explicit DiscoverySocketError(const QString &message)
        : std::runtime_error(message.toStdString()), _message(message) {}
    QString message() const { return _message; }

private:
    QString _message;
};

struct DiscoveredServer {
    // A normalised server URL (normalizeServerUrl).
    QString url;
    // For display; absent when the reply named none.
    std::optional<QString> name;

    // Reads an SSDP answer (ST) or notification (NT) of the Moravine service
    // sent by `sender`. Throws DiscoveryFormatError ("Unrelated SSDP
    // service.", "Missing server location.") for anything else. Replies from
    // a loopback sender are dropped unless `acceptLoopback`.
    static DiscoveredServer fromSsdpPacket(const QString &text, const QHostAddress &sender,
                                           bool acceptLoopback = false);
    // Reads a JSON reply to the UDP probe ({"service":"moravine", "url",
    // "port", "name"}) sent by `sender`. Throws DiscoveryFormatError
    // ("Unrelated discovery response.", "Missing discovery URL.").
    static DiscoveredServer fromProbePacket(const QString &text, const QHostAddress &sender,
                                            bool acceptLoopback = false);

    friend bool operator==(const DiscoveredServer &, const DiscoveredServer &) = default;
};

// The header lines of an SSDP datagram: lower-cased, trimmed names mapped to
// trimmed values. Lines without a name or value (the request or status
// line among them) are skipped; a later line replaces an earlier one.
QMap<QString, QString> parseSsdpHeaders(const QString &text);

struct LanServerDiscoveryOptions {
    using Milliseconds = std::chrono::milliseconds;

    // HTTP ports tried, in order, on every host of the subnet scan.
    QList<quint16> httpPorts{8080, 22889};
    // UDP ports the probe is sent to, in order.
    QList<quint16> probePorts{19001, 20001, 20100, 20105, 20110};

    // Where the M-SEARCH goes, and the port the SSDP socket first tries to
    // listen on (joining the group when it is a multicast address). When
    // that fails the socket listens on a free port without joining.
    QString ssdpGroup = QStringLiteral("239.255.255.250");
    quint16 ssdpPort = 1900;

    // The probe goes to this address first (empty: not at all), then to the
    // .255 address of every local /24, then to the fixed addresses.
    QString limitedBroadcastAddress = QStringLiteral("255.255.255.255");
    QStringList fixedBroadcastAddresses{
        QStringLiteral("192.168.0.255"),   QStringLiteral("192.168.1.255"),  QStringLiteral("192.168.2.255"),
        QStringLiteral("192.168.3.255"),   QStringLiteral("192.168.31.255"), QStringLiteral("192.168.50.255"),
        QStringLiteral("192.168.100.255"), QStringLiteral("10.0.0.255"),
    };

    // This machine's IPv4 addresses as dotted text; they give the probe's
    // subnet broadcast addresses and the hosts of the subnet scan. The
    // default enumerates the interfaces, without loopback and link-local
    // addresses.
    std::function<QStringList()> localIpv4Addresses = platformLocalIpv4Addresses;

    // SSDP: pause after each of the two sends, then listening time.
    Milliseconds ssdpSendPause{350};
    Milliseconds ssdpListenTime{3300};
    // Probe: listening time after the sends.
    Milliseconds probeListenTime{4000};
    // Subnet scan: hosts probed at the same time, and each request's limits.
    int subnetBatchSize = 32;
    Milliseconds subnetConnectTimeout{350};
    Milliseconds subnetAnswerTimeout{500};
    // Health re-check of every candidate.
    Milliseconds healthConnectTimeout{600};
    Milliseconds healthAnswerTimeout{900};

    // Replies whose sender is a loopback address are dropped: a server on
    // this machine answers on its LAN address too. Tests, whose responders
    // can only live on loopback, switch this off.
    bool dropLoopbackReplies = true;

    // Every IPv4 address of the machine's interfaces but loopback and
    // link-local ones, in the platform's order.
    static QStringList platformLocalIpv4Addresses();
};

class LanServerDiscovery {
public:
    explicit LanServerDiscovery(LanServerDiscoveryOptions options = {});

    const LanServerDiscoveryOptions &options() const { return _options; }

    // The whole run: SSDP and probe together, the subnet scan when both found
    // nothing, the health re-check, sorted by URL. An empty list is not a
    // failure. Throws DiscoverySocketError when a search socket cannot be
    // opened.
    QCoro::Task<QList<DiscoveredServer>> discover() const;

    // The servers whose /healthz answers 200 with {"status":"ok"}, in list
    // order; all are checked at the same time. Never throws.
    QCoro::Task<QList<DiscoveredServer>> dropUnreachable(QList<DiscoveredServer> servers) const;

    // The probe's destinations, in order and without repeats: the limited
    // broadcast address, the .255 address of every local address with four
    // dotted parts, the fixed addresses; texts that are no address skipped.
    QStringList broadcastAddresses() const;

    // The hosts of the subnet scan: .1 to .254 of every local address's /24,
    // each once, in the order found.
    QStringList subnetHosts() const;

private:
    LanServerDiscoveryOptions _options;
};

// A discovery with the login page's defaults. Tests override it.
extern const Provider<LanServerDiscovery> lanServerDiscoveryProvider;

}  // namespace moravine
