/*
 * Picks the IPv4 address this machine should offer on the local network. findLanAddress asks the
 * source for adapter and address pairs, drops loopback and link-local ones, and hands the rest to
 * pickLanAddress, which sorts them into three nested groups and takes the best of the first group
 * that isn't empty. The choice rests on text alone: the first two octets of the address and the
 * name of the adapter. When nothing can be picked, the outcome is a LanAddressError with localized
 * text.
 */
#include "core/network/lan_address.h"

#include "core/providers/provider_container.h"
#include "l10n/app_localizations.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QRegularExpression>

#include <algorithm>

namespace moravine {

namespace {

// Two octets are enough for the range tests below, the narrowest of which fixes the first 16 bits.
struct Octets {
    int first = 0;
    int second = 0;
};

// The first two parts of a dotted address with exactly four parts; none when
// the text is not of that shape.
std::optional<Octets> leadingOctets(const QString &address) {
    // Empty parts are kept by the split, so "10..0.1" still has four parts and is turned down only
    // because its second one is no number. The last two parts are not looked at.
    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() != 4) return std::nullopt;
    bool okFirst = false;
    bool okSecond = false;
    const int first = parts.at(0).toInt(&okFirst);
    const int second = parts.at(1).toInt(&okSecond);
    if (!okFirst || !okSecond) return std::nullopt;
    return Octets{first, second};
}

bool isLoopback(const QString &address) {
    const auto octets = leadingOctets(address);
    return octets && octets->first == 127;
}

bool isLinkLocal(const QString &address) {
    const auto octets = leadingOctets(address);
    return octets && octets->first == 169 && octets->second == 254;
}

bool isPrivate(const QString &address) {
    const auto octets = leadingOctets(address);
    if (!octets) return false;
    return octets->first == 10 || (octets->first == 192 && octets->second == 168) ||
           (octets->first == 172 && octets->second >= 16 && octets->second <= 31);
}

bool isCarrierGradeNat(const QString &address) {
    const auto octets = leadingOctets(address);
    return octets && octets->first == 100 && octets->second >= 64 && octets->second <= 127;
}

bool isUsable(const QString &address) { return !isLoopback(address) && !isLinkLocal(address); }

// Compares the trimmed, lower-case name, so the patterns below must be lower case too. An empty
// name counts as not virtual.
bool isVirtualAdapter(const QString &name) {
    const QString normalized = name.trimmed().toLower();
    if (normalized.isEmpty()) return false;
    // Has to answer before the prefixes are tried: a vEthernet adapter is virtual only when it
    // belongs to the default switch or WSL, and other ones compete as physical adapters.
    if (normalized.startsWith(QLatin1String("vethernet")))
        return normalized.contains(QLatin1String("default switch")) || normalized.contains(QLatin1String("(wsl)"));
    // The digit keeps this apart from names that merely begin with "veth": "veth1a2b" matches,
    // "vethernet" doesn't.
    static const QRegularExpression veth(QStringLiteral("veth\\d"));
    if (veth.match(normalized).hasMatch()) return true;
    static const char *const prefixes[] = {"tun",  "tap",    "utun", "ppp",   "wg", "tailscale", "docker", "br-",
                                           "vmnet", "vbox", "virbr", "zt",  "clash", "sing", "awdl", "llw"};
    return std::any_of(std::begin(prefixes), std::end(prefixes),
                       [&normalized](const char *prefix) { return normalized.startsWith(QLatin1String(prefix)); });
}

bool isInternalOnlyAdapter(const QString &name) {
    const QString normalized = name.trimmed().toLower();
    if (normalized.isEmpty()) return false;
    if (normalized.contains(QLatin1String("default switch")) || normalized.contains(QLatin1String("(wsl)")))
        return true;
    static const char *const prefixes[] = {"docker", "vmnet", "vbox", "virbr"};
    return std::any_of(std::begin(prefixes), std::end(prefixes),
                       [&normalized](const char *prefix) { return normalized.startsWith(QLatin1String(prefix)); });
}

// Lower is better. pickLanAddress compares ranks only within one group, so a 192.168 address on a
// tunnel doesn't beat a 10.x address on a physical adapter.
int addressRank(const QString &address) {
    if (address.startsWith(QLatin1String("192.168."))) return 0;
    if (address.startsWith(QLatin1String("172."))) return 1;
    if (address.startsWith(QLatin1String("10."))) return 2;
    if (isCarrierGradeNat(address)) return 3;
    if (isLinkLocal(address)) return 9;
    return 4;
}

bool ranksBefore(const LanAddressCandidate &a, const LanAddressCandidate &b) {
    const int internalA = isInternalOnlyAdapter(a.interfaceName) ? 1 : 0;
    const int internalB = isInternalOnlyAdapter(b.interfaceName) ? 1 : 0;
    if (internalA != internalB) return internalA < internalB;
    const int rankA = addressRank(a.address);
    const int rankB = addressRank(b.address);
    if (rankA != rankB) return rankA < rankB;
    return a.address < b.address;
}

std::optional<LanAddressCandidate> best(QList<LanAddressCandidate> candidates) {
    if (candidates.isEmpty()) return std::nullopt;
    std::stable_sort(candidates.begin(), candidates.end(), ranksBefore);
    return candidates.first();
}

}  // namespace

QString LanAddressCandidate::toString() const { return interfaceName + QLatin1Char('=') + address; }

QString LanAddressPick::toString() const {
    return AppLocalizations::of().text(
        isVirtualFallback ? QStringLiteral("connection.lanAddressPickVirtual") : QStringLiteral("connection.lanAddressPick"),
        {{QStringLiteral("address"), address}, {QStringLiteral("interface"), interfaceName}});
}

// An adapter with several IPv4 addresses gives one candidate for each. IPv6 is left out because
// the octet tests understand dotted addresses only.
QList<LanAddressCandidate> NetworkInterfaceSource::ipv4Addresses() const {
    QList<LanAddressCandidate> result;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol) continue;
            result << LanAddressCandidate{interface.name(), ip.toString()};
        }
    }
    return result;
}

const Provider<NetworkInterfaceSource> networkInterfaceSourceProvider(
    QStringLiteral("networkInterfaceSourceProvider"),
    [](ProviderRef &) { return std::make_shared<NetworkInterfaceSource>(); }, ProviderLifetime::keepAlive);

std::optional<LanAddressPick> pickLanAddress(const QList<LanAddressCandidate> &candidates) {
    QList<LanAddressCandidate> physicalPrivate;
    QList<LanAddressCandidate> physical;
    QList<LanAddressCandidate> usable;
    for (const LanAddressCandidate &candidate : candidates) {
        if (!isUsable(candidate.address)) continue;
        usable << candidate;
        if (isVirtualAdapter(candidate.interfaceName)) continue;
        physical << candidate;
        if (isPrivate(candidate.address)) physicalPrivate << candidate;
    }
    if (const auto pick = best(physicalPrivate)) return LanAddressPick{pick->address, pick->interfaceName, false};
    if (const auto pick = best(physical)) return LanAddressPick{pick->address, pick->interfaceName, false};
    if (const auto pick = best(usable))
        return LanAddressPick{pick->address, pick->interfaceName, isVirtualAdapter(pick->interfaceName)};
    return std::nullopt;
}

// As this is a coroutine, the error is stored in the task and reaches the caller when it awaits
// the result, not at the call itself.
QCoro::Task<LanAddressPick> findLanAddress(const NetworkInterfaceSource &source) {
    QList<LanAddressCandidate> candidates = source.ipv4Addresses();
    candidates.removeIf([](const LanAddressCandidate &candidate) {
        return isLoopback(candidate.address) || isLinkLocal(candidate.address);
    });
    if (const auto pick = pickLanAddress(candidates)) co_return *pick;

    const AppLocalizations &texts = AppLocalizations::of();
    QString detail;
    if (candidates.isEmpty()) {
        detail = texts.text(QStringLiteral("connection.lanAddressNoInterfaces"));
    } else {
        QStringList forms;
        for (const LanAddressCandidate &candidate : candidates) forms << candidate.toString();
        detail = forms.join(texts.text(QStringLiteral("connection.lanAddressListSeparator")));
    }
    throw LanAddressError(
        texts.text(QStringLiteral("connection.lanAddressMissing"), {{QStringLiteral("detail"), detail}}));
}

}  // namespace moravine
