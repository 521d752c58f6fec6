// Texts of the sign-in state that outlive the login page: the notice that a
// session is kept for this run only, and a session the server rejected at
// once.

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

constexpr TextEntry kTexts[] = {
    {"auth.sessionNotRemembered",
     "The system keyring (Secret Service) did not save this sign-in, so it is kept only until Moravine closes. "
     "You will need to sign in again next time.",
     "系统钥匙串（Secret Service）未能保存本次登录，本次登录只保留到岚舟关闭，下次启动需要重新登录。"},
    {"auth.dismissNotice", "Dismiss", "知道了"},
    {"auth.sessionRejectedAfterSignIn", "The server rejected the new session right after sign-in. Please sign in again.",
     "服务器在登录后立即拒绝了新会话，请重新登录。"},
};

const TextTable table("auth", kTexts);

}  // namespace
}  // namespace moravine
