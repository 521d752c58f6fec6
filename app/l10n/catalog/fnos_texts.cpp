// Texts of the fnOS NAS sign-in: the NAS's refusals and the failures of the
// sign-in protocol, shown to the user as they are.

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

constexpr TextEntry kTexts[] = {
    zhOnly("fnos.wrongPassword", "fnOS: 用户名或密码错误"),
    zhOnly("fnos.unknownUser", "fnOS: 用户名不存在"),
    zhOnly("fnos.addressBanned", "fnOS: 当前IP已被临时封禁，请稍后再试"),
    zhOnly("fnos.twoFactorRequired", "fnOS: 账号开启了二次验证(2FA)，暂不支持无感登录"),
    zhOnly("fnos.encryptionRejected", "fnOS: 协议加密验证失败 (errno: 8192)"),
    zhOnly("fnos.authFailed", "fnOS 认证失败，请检查账号密码"),
    zhOnly("fnos.authFailedWithErrno", "fnOS 认证失败 (errno: {errno})"),
    enOnly("fnos.authTimedOut", "fnOS authentication timed out."),
    enOnly("fnos.socketClosed", "fnOS WebSocket closed unexpectedly."),
    enOnly("fnos.publicKeyMissing", "Failed to retrieve RSA public key from fnOS."),
};

const TextTable table("fnos", kTexts);

}  // namespace
}  // namespace moravine
