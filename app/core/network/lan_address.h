#pragma once
// Picks this machine's LAN IPv4 address for a phone on the same network to
// call back to: physical adapters and private ranges first, virtual adapters
// (VPN tunnels, containers, hypervisor bridges) only as a last resort.
//
// The list of interface addresses comes from a NetworkInterfaceSource, so
// that tests hand in the interfaces they need instead of the machine's own.

#include "core/providers/provider.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

namespace moravine {

struct LanAddressCandidate {
    QString interfaceName;
    QString address;  // dotted IPv4

    // "name=address"
    QString toString() const;
    friend bool operator==(const LanAddressCandidate &, const LanAddressCandidate &) = default;
};

struct LanAddressPick {
    QString address;
    QString interfaceName;
    // The address is on a virtual adapter, taken because nothing else exists.
    bool isVirtualFallback = false;

    // "address（name）" or "address（name，虚拟网卡兜底）"
    QString toString() const;
    friend bool operator==(const LanAddressPick &, const LanAddressPick &) = default;
};

// No LAN address could be picked; message() is shown to the user as it is.
class LanAddressError : public std::runtime_error {
public:
    explicit LanAddressError(const QString &message)
        : std::runtime_error(message.toStdString()), _message(message) {}
    QString message() const { return _message; }

private:
    QString _message;
};

// Every IPv4 address of every interface, in the platform's order.
class NetworkInterfaceSource {
public:
    virtual ~NetworkInterfaceSource() = default;
    virtual QList<LanAddressCandidate> ipv4Addresses() const;
};

// The machine's interfaces (QNetworkInterface). Tests override it.
extern const Provider<NetworkInterfaceSource> networkInterfaceSourceProvider;

// The best candidate, or none when no candidate has a usable address.
std::optional<LanAddressPick> pickLanAddress(const QList<LanAddressCandidate> &candidates);

// Enumerates the interfaces (leaving out loopback and link-local
// addresses) and picks one. Throws LanAddressError when there is none.
QCoro::Task<LanAddressPick> findLanAddress(const NetworkInterfaceSource &source);

}  // namespace moravine
