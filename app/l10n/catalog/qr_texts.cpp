// Texts of QR sign-in: the hand-over offered by this device, the codes read
// here, the confirmation page and the paste page. All exist in Chinese only.

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

constexpr TextEntry kTexts[] = {
    // Reading an offer.
    zhOnly("qr.offerNotMoravine", "不是 Moravine 扫码登录二维码。"),
    zhOnly("qr.offerMissingIdOrChallenge", "二维码缺少授权 ID 或挑战值。"),
    zhOnly("qr.offerInvalidCallback", "二维码中的局域网回调地址无效。"),
    zhOnly("qr.offerMissingPublicKey", "二维码缺少临时公钥。"),
    zhOnly("qr.offerExpired", "二维码已过期，请在登录设备重新生成。"),
    // Reading a server code.
    zhOnly("qr.codeInvalid", "不是有效的 Moravine 二维码。"),
    zhOnly("qr.codeNotLogin", "不是 Moravine 登录二维码。"),
    zhOnly("qr.mobileMissing", "二维码缺少服务器地址或授权令牌。"),
    zhOnly("qr.mobileExpired", "移动端登录二维码已过期。"),
    zhOnly("qr.serverMissing", "二维码缺少服务器地址。"),
    zhOnly("qr.loginMissing", "二维码缺少服务器地址或登录令牌。"),
    zhOnly("qr.loginExpired", "二维码登录请求已过期。"),
    // The offer dialog of this device.
    zhOnly("qr.offerDialogTitle", "扫码授权登录"),
    zhOnly("qr.confirmCodeLabel", "确认码："),
    zhOnly("qr.offerInstruction", "请使用已登录的 Moravine 设备扫描此二维码。"),
    zhOnly("qr.offerCallback", "回调地址：{address}（{interface}）"),
    zhOnly("qr.offerValidity", "二维码 120 秒后失效。"),
    zhOnly("qr.close", "关闭"),
    zhOnly("qr.serverBindFailed", "无法启动扫码登录回调服务（{address}:{port}）：{error}"),
    zhOnly("qr.restoreFailed", "扫码授权登录失败：{error}"),
    // Answering an offer.
    zhOnly("qr.sendFailed", "授权失败（HTTP {status}）：{body}"),
    zhOnly("qr.callbackRefused",
           "二维码中的回调地址不是局域网地址（只接受 http://私有或链路本地 IP 地址:{port}），已拒绝向其发送登录信息。"),
    zhOnly("qr.grantTitle", "确认授权新设备登录"),
    zhOnly("qr.grantDevice", "设备名：{name}"),
    zhOnly("qr.grantDefaultDevice", "新设备"),
    zhOnly("qr.grantTarget", "目标服务：{url}"),
    zhOnly("qr.grantAccount", "授权账户：{name}"),
    zhOnly("qr.cancel", "取消"),
    zhOnly("qr.grantConfirm", "确认授权"),
    zhOnly("qr.grantSucceeded", "已成功授权设备登录！"),
    // The confirmation page.
    zhOnly("qr.confirmPageTitle", "确认网页登录"),
    zhOnly("qr.notSignedIn", "未登录"),
    zhOnly("qr.currentServer", "当前服务器：{url}"),
    zhOnly("qr.pasteLine", "粘贴 Moravine 登录二维码内容。"),
    zhOnly("qr.pasteHint", "{\"type\":\"moravine-login\", ...}"),
    zhOnly("qr.viewRequest", "查看登录请求"),
    zhOnly("qr.confirmNoSession", "当前账户未登录，无法确认二维码。"),
    zhOnly("qr.otherServer", "二维码属于其他服务器，请切换到对应服务器后再确认。"),
    zhOnly("qr.missingRequestId", "二维码中没有登录请求 ID，无法确认登录。"),
    zhOnly("qr.webLoginTitle", "允许网页登录？"),
    zhOnly("qr.webTargetServer", "目标服务器：{name}"),
    zhOnly("qr.webCurrentAccount", "当前账户：{name}"),
    zhOnly("qr.webRole", "角色：{role}"),
    zhOnly("qr.webConfirm", "确认登录"),
    zhOnly("qr.webAllowed", "已允许网页使用当前账户登录。"),
    zhOnly("qr.invalidContent", "二维码登录内容无效：{error}"),
    // The paste page.
    zhOnly("qr.scannerTitle", "扫码登录"),
    zhOnly("qr.noCamera", "当前环境不支持直接调用摄像头，请在下方粘贴从 Web 端或服务端复制的二维码文本或服务器地址："),
    zhOnly("qr.scannerHint", "{\"type\":\"moravine-mobile-login\", ...} 或 http://..."),
    zhOnly("qr.parseAndLogin", "解析并登录"),
    zhOnly("qr.scannerBusy", "正在解析二维码并配置服务器连接…"),
    zhOnly("qr.scannerIdleHint", "将摄像头对准 Web 端【移动端扫码登录】二维码或 TV 端登录码"),
    zhOnly("qr.scannerNoSession", "当前设备未登录，无法向其他设备授权，请在已登录设备上扫码。"),
    zhOnly("qr.mobileWelcome", "扫码登录成功，欢迎 {name}"),
    zhOnly("qr.defaultUser", "用户"),
    zhOnly("qr.serverConfigured", "已配置服务器地址：{url}"),
    zhOnly("qr.serverFetched", "已自动获取服务器地址：{url}"),
    zhOnly("qr.deviceLoginTitle", "允许设备登录？"),
    zhOnly("qr.deviceTarget", "目标服务：{name}"),
    zhOnly("qr.deviceAccount", "当前授权账户：{name}"),
    zhOnly("qr.parseFailed", "解析或连接失败：{error}"),
};

const TextTable table("qr", kTexts);

}  // namespace
}  // namespace moravine
