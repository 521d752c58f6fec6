// Texts of the application shell and of errors shared by every screen.

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

constexpr TextEntry kCoreTexts[] = {
    {"core.appTitle", "Moravine", "岚舟"},
    {"core.linkCopied", "Nothing on this computer could open the link, so it was copied: {link}",
     "这台电脑上没有能打开链接的程序，已复制链接：{link}"},
    // Transport failures of the HTTP client (ApiErrorL10n).
    {"core.networkRequestFailed", "Network request failed", "网络请求失败"},
    {"core.networkRequestTimedOut",
     "Timed out connecting to the server. Check the address, the network, and whether the server is running.",
     "连接服务器超时。请检查服务器地址是否正确、网络是否通畅、服务端是否已启动。"},
    {"core.networkUnreachable",
     "Cannot reach the server. Check the address, the network, and whether the server is running.",
     "无法连接到服务器。请检查服务器地址是否正确、网络是否通畅、服务端是否已启动。"},
    {"core.serverReplyTooLarge", "The server sent a reply too large to accept.", "服务器返回的数据过大，无法接收。"},
    // Appended to an error message when the response had a status.
    {"core.httpStatusSuffix", " (HTTP {code})", "（HTTP 状态码 {code}）"},
};

const TextTable coreTextsTable("core", kCoreTexts);

}  // namespace
}  // namespace moravine
