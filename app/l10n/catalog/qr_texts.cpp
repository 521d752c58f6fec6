// Texts of QR sign-in: the hand-over offered by this device, the codes read
// here, the confirmation page and the paste page. All exist in Chinese only.

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

// Carries the wording for signing in by QR code on both sides, the device that shows an offer and
// the one that grants it, through a table named qr. Texts follow the steps of the exchange:
// reading a code, showing or answering an offer, confirming a web login, and pasting a code where
// no camera can be used. Failures are kept apart by kind of code, so a server code lacks only an
// address while a login code may lack an address or a token. Several sentences take values such as
// {name}, {url} or {error}, and both languages must use the same names.
constexpr TextEntry kQrTexts[] = {
    // Reading an offer.
    {"qr.offerNotMoravine", "This is not a Moravine QR login code.", "不是 Moravine 扫码登录二维码。"},
    {"qr.offerMissingIdOrChallenge", "The QR code has no authorisation id or challenge.", "二维码缺少授权 ID 或挑战值。"},
    {"qr.offerInvalidCallback", "The QR code's local-network callback address is not valid.", "二维码中的局域网回调地址无效。"},
    {"qr.offerMissingPublicKey", "The QR code has no temporary public key.", "二维码缺少临时公钥。"},
    {"qr.offerExpired",
     "The QR code has expired; make a new one on the device that is logging in.",
     "二维码已过期，请在登录设备重新生成。"},
    // Reading a server code.
    {"qr.codeInvalid", "This is not a valid Moravine QR code.", "不是有效的 Moravine 二维码。"},
    {"qr.codeNotLogin", "This is not a Moravine login QR code.", "不是 Moravine 登录二维码。"},
    {"qr.mobileMissing", "The QR code has no server address or authorisation token.", "二维码缺少服务器地址或授权令牌。"},
    {"qr.mobileExpired", "The mobile login QR code has expired.", "移动端登录二维码已过期。"},
    {"qr.serverMissing", "The QR code has no server address.", "二维码缺少服务器地址。"},
    {"qr.loginMissing", "The QR code has no server address or login token.", "二维码缺少服务器地址或登录令牌。"},
    {"qr.loginExpired", "The QR login request has expired.", "二维码登录请求已过期。"},
    // The offer dialog of this device.
    {"qr.offerDialogTitle", "Log in by scanning", "扫码授权登录"},
    {"qr.confirmCodeLabel", "Confirmation code: ", "确认码："},
    {"qr.offerInstruction",
     "Scan this QR code with a Moravine device that is logged in.",
     "请使用已登录的 Moravine 设备扫描此二维码。"},
    {"qr.offerCallback", "Callback address: {address} ({interface})", "回调地址：{address}（{interface}）"},
    {"qr.offerValidity", "The QR code expires in 120 seconds.", "二维码 120 秒后失效。"},
    {"qr.close", "Close", "关闭"},
    {"qr.serverBindFailed",
     "Could not start the QR login callback service ({address}:{port}): {error}",
     "无法启动扫码登录回调服务（{address}:{port}）：{error}"},
    {"qr.restoreFailed", "QR login failed: {error}", "扫码授权登录失败：{error}"},
    // Answering an offer.
    {"qr.sendFailed", "Authorisation failed (HTTP {status}): {body}", "授权失败（HTTP {status}）：{body}"},
    {"qr.callbackRefused",
     "The QR code's callback address is not on the local network (only http://<private or link-local IP>:{port} is accepted); no login details were sent to it.",
     "二维码中的回调地址不是局域网地址（只接受 http://私有或链路本地 IP 地址:{port}），已拒绝向其发送登录信息。"},
    {"qr.grantTitle", "Allow a new device to log in", "确认授权新设备登录"},
    {"qr.grantDevice", "Device: {name}", "设备名：{name}"},
    {"qr.grantDefaultDevice", "New device", "新设备"},
    {"qr.grantTarget", "Server: {url}", "目标服务：{url}"},
    {"qr.grantAccount", "Account: {name}", "授权账户：{name}"},
    {"qr.cancel", "Cancel", "取消"},
    {"qr.grantConfirm", "Allow", "确认授权"},
    {"qr.grantSucceeded", "The device is now allowed to log in!", "已成功授权设备登录！"},
    // The confirmation page.
    {"qr.confirmPageTitle", "Confirm web login", "确认网页登录"},
    {"qr.notSignedIn", "Not logged in", "未登录"},
    {"qr.currentServer", "Current server: {url}", "当前服务器：{url}"},
    {"qr.pasteLine", "Paste the content of a Moravine login QR code.", "粘贴 Moravine 登录二维码内容。"},
    {"qr.pasteHint", "{\"type\":\"moravine-login\", ...}", "{\"type\":\"moravine-login\", ...}"},
    {"qr.viewRequest", "View login request", "查看登录请求"},
    {"qr.confirmNoSession", "This device is not logged in, so it cannot confirm the QR code.", "当前账户未登录，无法确认二维码。"},
    {"qr.otherServer",
     "The QR code belongs to another server; switch to that server, then confirm.",
     "二维码属于其他服务器，请切换到对应服务器后再确认。"},
    {"qr.missingRequestId",
     "The QR code has no login request id, so the login cannot be confirmed.",
     "二维码中没有登录请求 ID，无法确认登录。"},
    {"qr.webLoginTitle", "Allow the web login?", "允许网页登录？"},
    {"qr.webTargetServer", "Server: {name}", "目标服务器：{name}"},
    {"qr.webCurrentAccount", "Current account: {name}", "当前账户：{name}"},
    {"qr.webRole", "Role: {role}", "角色：{role}"},
    {"qr.webConfirm", "Log in", "确认登录"},
    {"qr.webAllowed", "The web page may now log in with the current account.", "已允许网页使用当前账户登录。"},
    {"qr.invalidContent", "QR login content: {error}", "二维码登录内容无效：{error}"},
    // The paste page.
    {"qr.scannerTitle", "Scan to log in", "扫码登录"},
    {"qr.noCamera",
     "The camera cannot be used here. Paste below the QR code text or server address copied from the web or server console:",
     "当前环境不支持直接调用摄像头，请在下方粘贴从 Web 端或服务端复制的二维码文本或服务器地址："},
    {"qr.scannerHint",
     "{\"type\":\"moravine-mobile-login\", ...} or http://...",
     "{\"type\":\"moravine-mobile-login\", ...} 或 http://..."},
    {"qr.parseAndLogin", "Read and log in", "解析并登录"},
    {"qr.scannerBusy", "Reading the QR code and setting up the server connection…", "正在解析二维码并配置服务器连接…"},
    {"qr.scannerIdleHint",
     "Point the camera at the web page's mobile login QR code or the TV's login code",
     "将摄像头对准 Web 端【移动端扫码登录】二维码或 TV 端登录码"},
    {"qr.scannerNoSession",
     "This device is not logged in, so it cannot authorise other devices; scan with a device that is logged in.",
     "当前设备未登录，无法向其他设备授权，请在已登录设备上扫码。"},
    {"qr.mobileWelcome", "Logged in by QR code. Welcome, {name}", "扫码登录成功，欢迎 {name}"},
    {"qr.defaultUser", "User", "用户"},
    {"qr.serverConfigured", "Server address set: {url}", "已配置服务器地址：{url}"},
    {"qr.serverFetched", "Server address found: {url}", "已自动获取服务器地址：{url}"},
    {"qr.deviceLoginTitle", "Allow the device to log in?", "允许设备登录？"},
    {"qr.deviceTarget", "Server: {name}", "目标服务：{name}"},
    {"qr.deviceAccount", "Account: {name}", "当前授权账户：{name}"},
    {"qr.parseFailed", "Reading or connecting failed: {error}", "解析或连接失败：{error}"},
};

// Not all braces above mark a value. The hints pasteHint and scannerHint show sample JSON, whose
// braces must reach the screen unchanged, and in callbackRefused only {port} is filled in while
// the angle brackets are literal. The 120 seconds in offerValidity are fixed text in both
// languages, so a changed lifetime has to be changed there too. The English confirmCodeLabel ends
// in a space because the code follows it directly; the Chinese one ends in a full-width colon and
// needs none. The type names quoted in the hints have to follow the format that the reader
// accepts.
const TextTable qrTextsTable("qr", kQrTexts);

}  // namespace
}  // namespace moravine
