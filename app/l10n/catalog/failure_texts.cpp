// What a failed request means to the user, whatever screen it happened on
// (FailureText in l10n/failure_text.h).

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

// Each row holds a key, the English text and the Chinese text, in that order. A {code} slot has to
// stand under the same name in both languages, or one of them loses the number: 502 gives "The
// server ran into a problem (HTTP 502)." The offline and time-out texts promise that downloaded
// songs and local music still play, so they must change if that does.
constexpr TextEntry kFailureTexts[] = {
    {"failure.offlineTitle", "Offline", "离线"},
    {"failure.offline",
     "Moravine is offline: the server cannot be reached. Downloaded songs and local music still play.",
     "岚舟处于离线状态：无法连接服务器。已下载的歌曲和本地音乐仍可播放。"},
    {"failure.timedOut",
     "The server took too long to answer. Check the network and try again; downloaded songs and local music still play.",
     "服务器响应超时。请检查网络后重试；已下载的歌曲和本地音乐仍可播放。"},
    {"failure.certificate", "The server's certificate is not trusted, so the connection was not made.",
     "服务器证书不受信任，未建立连接。"},
    {"failure.unsupported", "This server does not offer this feature (it may need a newer server version).",
     "此服务器不提供该功能（可能需要更新服务端版本）。"},
    {"failure.notAllowed", "You are not allowed to do this. Ask an administrator of the server.",
     "你没有权限执行此操作，请联系服务器管理员。"},
    {"failure.signedOut", "Your session has ended. Sign in again to continue.", "登录已失效，请重新登录后继续。"},
    {"failure.notFound", "It is no longer on the server.", "服务器上已找不到该内容。"},
    {"failure.busy", "The server is busy or this part of it is not running. Try again later.",
     "服务器繁忙或该功能未在运行，请稍后重试。"},
    {"failure.serverProblem", "The server ran into a problem (HTTP {code}). Try again later.",
     "服务器出现问题（HTTP 状态码 {code}），请稍后重试。"},
    {"failure.refused", "The server did not accept the request (HTTP {code}).", "服务器未接受此请求（HTTP 状态码 {code}）。"},
    {"failure.tooLarge", "The server sent a reply too large to accept.", "服务器返回的数据过大，无法接收。"},
    {"failure.unreadable", "The server's reply could not be read.", "无法读取服务器的回复。"},
    {"failure.unexpected", "Something went wrong. Try again.", "出现问题，请重试。"},
};

// No other line here uses this object, and its unnamed namespace hides it from other files, so
// whatever makes the texts available has to happen in its constructor. Don't remove it as unused.
// The string is the part of the keys before the first dot.
const TextTable failureTextsTable("failure", kFailureTexts);

}  // namespace
}  // namespace moravine
