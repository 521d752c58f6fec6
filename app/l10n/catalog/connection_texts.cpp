// Texts about the connection to the server: how the active endpoint is
// reached, and the LAN address used for the QR call-back.

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

constexpr TextEntry kConnectionTexts[] = {
    // Shown after "连接方式：".
    {"connection.modeLan", "Local network", "局域网"},
    {"connection.modeIpv4Direct", "IPv4 direct", "ipv4直连"},
    {"connection.modeIpv6Direct", "IPv6 direct", "ipv6直连"},
    {"connection.modeRelay", "Relay", "中继"},
    // The LAN address shown under the QR code.
    {"connection.lanAddressPick", "{address} ({interface})", "{address}（{interface}）"},
    {"connection.lanAddressPickVirtual",
     "{address} ({interface}, a virtual adapter as fallback)",
     "{address}（{interface}，虚拟网卡兜底）"},
    {"connection.lanAddressMissing",
     "There is no local-network IPv4 address for the QR code's callback ({detail}). Connect this device to the same Wi-Fi or wired network as the phone, or log in with a username and password.",
     "没有可用的局域网 IPv4 地址，无法生成二维码回调地址（{detail}）。请先把这台设备接入与手机同一个 "
     "Wi-Fi / 网线，或改用账号密码登录。"},
    {"connection.lanAddressNoInterfaces", "No IPv4 network adapter was found", "没有检测到任何 IPv4 网卡"},
    {"connection.lanAddressListSeparator", ", ", "、"},
};

const TextTable connectionTextsTable("connection", kConnectionTexts);

}  // namespace
}  // namespace moravine
