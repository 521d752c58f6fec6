// Texts of the sign-in state that outlive the login page: the notice that a
// session is kept for this run only, and a session the server rejected at
// once.

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

constexpr TextEntry kAuthTexts[] = {
    {"auth.sessionNotRemembered",
     "The system keyring (Secret Service) did not save this sign-in, so it is kept only until Moravine closes. "
     "You will need to sign in again next time.",
     "系统钥匙串（Secret Service）未能保存本次登录，本次登录只保留到岚舟关闭，下次启动需要重新登录。"},
    {"auth.dismissNotice", "Dismiss", "知道了"},
    {"auth.sessionRejectedAfterSignIn", "The server rejected the new session right after sign-in. Please sign in again.",
     "服务器在登录后立即拒绝了新会话，请重新登录。"},
    // Replies and input the sign-in cannot use.
    {"auth.enterUserAndPassword", "Please enter your user name and password", "请输入用户名和密码"},
    {"auth.grantMissingServerOrToken", "The authorisation data lacks the server address or the token.", "授权数据缺少服务器地址或令牌。"},
    {"auth.invalidMediaToken", "The media access token is invalid", "媒体访问令牌无效"},
    {"auth.invalidSetupStatus", "The server returned an invalid setup status", "服务器返回了无效的初始化状态"},
    {"auth.invalidQrRequest", "The QR sign-in request is invalid", "二维码登录请求无效"},
    {"auth.invalidQrConfirmation", "The QR sign-in confirmation is invalid", "二维码登录确认信息无效"},
    {"auth.invalidSession", "The server returned an invalid sign-in session", "服务器返回了无效的登录会话"},
    {"auth.noSessionToken", "The server returned no sign-in token", "服务器未返回登录令牌"},
    {"auth.invalidAccount", "The server returned invalid account details", "服务器返回了无效的账户信息"},
    {"auth.accountWithoutIdOrName", "The account the server returned has no ID or user name", "服务器返回的账户缺少 ID 或用户名"},
};

const TextTable authTextsTable("auth", kAuthTexts);

}  // namespace
}  // namespace moravine
