// Texts of the login page: the form, the submit button's states, the
// discovery of servers on the LAN and the explanations of failed sign-ins.

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

// Long messages are written as adjacent string literals, which the compiler joins into one. The
// comma after the last piece ends the English, so a comma slipped in between pieces would push the
// rest into the Chinese place. Line breaks are explicit: a piece ending in \n followed by a lone
// "\n" leaves the same blank line as the "\n\n" in the Chinese. tlsFailure describes the page
// itself, with the HTTPS box to the right of the address, and must follow the layout.
// noHealthyAddress says direct and relay links were both tried, so it fits only failures where
// they were.
constexpr TextEntry kLoginTexts[] = {
    // Title and the line under it, by the server's initialisation flag.
    {"login.titleInitialized", "Log in to Moravine", "登录岚舟"},
    {"login.subtitleInitialized", "Connect to your music server and enter your library.",
     "连接你的音乐服务器，进入媒体库。"},
    {"login.titleSetup", "Create an administrator account", "创建管理员账户"},
    {"login.subtitleSetup", "Your server is not initialized. Register the first administrator account.",
     "服务器尚未初始化，请注册第一个管理员账户。"},

    // The form.
    {"login.internalAddressLabel", "Local network address", "内网访问地址"},
    {"login.internalAddressHint", "192.168.1.100:8080", "192.168.1.100:8080"},
    {"login.externalAddressLabel", "Public internet address (optional)", "外网访问地址（可选）"},
    {"login.https", "HTTPS", "HTTPS"},
    {"login.discoverLan", "Find servers on the local network", "发现局域网服务器"},
    {"login.discoveringLan", "Finding servers on the local network…", "正在发现局域网服务器…"},
    {"login.username", "Username", "用户名"},
    {"login.password", "Password", "密码"},
    {"login.showPassword", "Show password", "显示密码"},
    {"login.hidePassword", "Hide password", "隐藏密码"},
    {"login.connecting", "Connecting...", "正在连接..."},
    {"login.submitLogin", "Log in", "登录"},
    {"login.submitRegister", "Register administrator", "注册管理员"},
    {"login.qrLogin", "Log in with QR code", "二维码登录"},
    {"login.qrScanner", "Scan another device's QR code", "扫描其他设备二维码"},
    {"login.submitNote", "Before submitting, Moravine verifies the server connection and initialization status.",
     "提交前，岚舟会验证服务器连接和初始化状态。"},
    {"login.userNotice", "User notice", "用户须知"},
    {"login.privacyPolicy", "Privacy policy", "隐私政策"},

    // Validation and failures.
    {"login.invalidAddress", "Enter a valid HTTP or HTTPS server address.", "请输入有效的 HTTP 或 HTTPS 服务器地址。"},
    {"login.initializationCheckFailed", "Could not check server initialization status: {message}",
     "无法检查服务器初始化状态：{message}"},
    {"login.tlsFailure",
     "The encrypted connection to the server could not be set up (the TLS handshake was interrupted).\n"
     "\n"
     "The most common cause is the wrong protocol: the server speaks plain HTTP while the app connects with HTTPS (or the other way round).\n"
     "Check the HTTPS box to the right of the address:\n"
     "1. When the server offers only http://, leave HTTPS unticked;\n"
     "2. Make sure the port belongs to that protocol (a server's http and https ports usually differ);\n"
     "3. An https server with a self-signed certificate may be refused by the system.",
     "与服务器的加密连接建立失败（TLS 握手被中断）。\n\n"
     "最常见的原因是协议选错了：对端是普通 HTTP 服务端，却在用 HTTPS 连（或反之）。\n"
     "请检查地址栏右侧的 HTTPS 勾选框：\n"
     "1. 服务端只提供 http:// 时，不要勾选 HTTPS；\n"
     "2. 确认端口号与该协议一致（同一个服务端的 http 与 https 端口通常不同）；\n"
     "3. 用自签名证书的 https 服务端可能被系统直接拒绝。"},
    {"login.noHealthyAddress",
     "None of the configured server addresses can be reached. Check your network. For fnOS remote access, direct and relay links were both tried.",
     "无法连接到配置的服务器地址，请检查网络是否通畅。若使用飞牛远程访问，系统已自动并发探测直连与中继链路。"},
    {"login.connectionTimedOut",
     "The connection to the server timed out.\n"
     "\n"
     "Things to check:\n"
     "1. On a Windows server, click \u201cAllow through Windows Firewall\u201d in its console;\n"
     "2. Make sure the phone and the computer are on the same Wi-Fi and the router has no AP isolation;\n"
     "3. Set this computer's network to a private network.",
     "连接服务器超时，无法建立连接。\n\n"
     "排查建议：\n"
     "1. Windows 服务端请在控制台点击【\U0001F6E1\uFE0F 一键放行 Windows 防火墙】；\n"
     "2. 确保手机与电脑连接同一 Wi-Fi，且路由器未开启「AP隔离」；\n"
     "3. 电脑网络设置中建议将网络切换为「专用网络」。"},
    {"login.connectionRefused",
     "The connection was refused: nothing is listening on that port, or the port is wrong. Make sure the server is running on the same port.",
     "连接被拒绝，目标端口未在运行或端口号错误，请确认服务端已启动且端口一致。"},
    {"login.relayAuthRequired",
     "The fnOS relay needs sign-in credentials (invalid token). Use the local network address, or a direct IPv6/DDNS address instead.",
     "飞牛官方中继需要登录凭证 (invalid token)，建议优先使用内网或配置 IPv6/DDNS 直连。"},
    {"login.healthInvalidResponse", "The health check returned an invalid response.", "服务器健康检查返回了无效响应。"},
    {"login.healthUnexpectedStatus", "The health check returned status \"{status}\" instead of \"ok\".",
     "服务器健康检查状态为“{status}”，而不是“ok”。"},
    // Only shown in Chinese (English uses the generic network text).
    {"login.cannotReachServer",
     "Cannot reach the server. Check the address and your network, then try again.",
     "无法连接到服务器，请检查地址和网络后重试。"},

    // LAN discovery.
    {"login.discoveryEmpty",
     "No Moravine server was found.\n"
     "If your server uses another port, enter IP:port directly (for example 192.168.1.10:1777).",
     "未发现可连接的 Moravine 服务器。\n如果你的服务端改过端口，请直接输入 IP:端口（例如 192.168.1.10:1777）。"},
    {"login.discoverySheetTitle", "Choose a server on the local network", "选择局域网服务器"},
    {"login.discoveryFailed", "Finding servers on the local network failed: {error}", "局域网服务器发现失败：{error}"},
    {"login.discoveryNoNetwork", "this computer could not search the local network (check that it is connected and allowed to).",
     "本机无法搜索局域网（请确认已连接网络并允许本应用访问局域网）。"},

};

// Two rows of this table fit together: discoveryNoNetwork starts in lower case because it reads as
// the {error} of discoveryFailed, giving "Finding servers on the local network failed: this
// computer could not search the local network (…)". Giving it a capital letter would break that
// sentence. healthUnexpectedStatus has one slot only; the "ok" in it is fixed text, so a status of
// starting gives: returned status "starting" instead of "ok". If the expected value ever changes,
// both languages have to change with it.
const TextTable loginTextsTable("login", kLoginTexts);

}  // namespace
}  // namespace moravine
