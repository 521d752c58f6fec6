// Texts of the fnOS NAS sign-in: the NAS's refusals and the failures of the
// sign-in protocol, shown to the user as they are.

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

constexpr TextEntry kFnosTexts[] = {
    {"fnos.wrongPassword", "fnOS: wrong username or password", "fnOS: 用户名或密码错误"},
    {"fnos.unknownUser", "fnOS: the user does not exist", "fnOS: 用户名不存在"},
    {"fnos.addressBanned",
     "fnOS: this IP address is blocked for a while; try again later",
     "fnOS: 当前IP已被临时封禁，请稍后再试"},
    {"fnos.twoFactorRequired",
     "fnOS: the account uses two-factor authentication (2FA), which silent sign-in does not support yet",
     "fnOS: 账号开启了二次验证(2FA)，暂不支持无感登录"},
    {"fnos.encryptionRejected",
     "fnOS: the protocol's encryption check failed (errno: 8192)",
     "fnOS: 协议加密验证失败 (errno: 8192)"},
    {"fnos.authFailed", "fnOS authentication failed; check the username and password", "fnOS 认证失败，请检查账号密码"},
    {"fnos.authFailedWithErrno", "fnOS authentication failed (errno: {errno})", "fnOS 认证失败 (errno: {errno})"},
    {"fnos.authTimedOut", "fnOS authentication timed out.", "fnOS 认证超时。"},
    {"fnos.socketClosed", "fnOS WebSocket closed unexpectedly.", "fnOS WebSocket 意外关闭。"},
    {"fnos.publicKeyMissing", "Failed to retrieve RSA public key from fnOS.", "无法从 fnOS 获取 RSA 公钥。"},
};

const TextTable fnosTextsTable("fnos", kFnosTexts);

}  // namespace
}  // namespace moravine
