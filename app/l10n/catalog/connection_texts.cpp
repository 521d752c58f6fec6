// Texts about the connection to the server: how the active endpoint is
// reached, and the LAN address used for the QR call-back.

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

constexpr TextEntry kTexts[] = {
    // Shown after "连接方式：".
    zhOnly("connection.modeLan", "局域网"),
    zhOnly("connection.modeIpv4Direct", "ipv4直连"),
    zhOnly("connection.modeIpv6Direct", "ipv6直连"),
    zhOnly("connection.modeRelay", "中继"),
    // The LAN address shown under the QR code.
    zhOnly("connection.lanAddressPick", "{address}（{interface}）"),
    zhOnly("connection.lanAddressPickVirtual", "{address}（{interface}，虚拟网卡兜底）"),
    zhOnly("connection.lanAddressMissing",
           "没有可用的局域网 IPv4 地址，无法生成二维码回调地址（{detail}）。请先把这台设备接入与手机同一个 "
           "Wi-Fi / 网线，或改用账号密码登录。"),
    zhOnly("connection.lanAddressNoInterfaces", "没有检测到任何 IPv4 网卡"),
    zhOnly("connection.lanAddressListSeparator", "、"),
};

const TextTable table("connection", kTexts);

}  // namespace
}  // namespace moravine
