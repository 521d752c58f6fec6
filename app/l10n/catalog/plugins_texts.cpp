// Texts of the plug-in centre that exist in both languages: the lyric
// services sheet and the note on opening a sidecar's web panel. The rest of
// the plug-in pages are Chinese only and carry their texts themselves.

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

constexpr TextEntry kTexts[] = {
    {"plugins.lyricsSheet.title", "Lyrics plugins", "歌词插件"},
    {"plugins.lyricsSheet.note", "Lyrics plugins are managed by the server plugin centre.",
     "歌词插件由服务端插件中心统一管理，播放器自动使用已启用的插件搜索歌词。"},
    {"plugins.lyricsSheet.failed", "Failed to load lyrics plugins: {error}", "读取歌词插件失败：{error}"},
    {"plugins.lyricsSheet.empty", "No lyrics plugin is enabled yet.",
     "尚未启用任何歌词插件。请在网页端「管理中心 → 插件」中安装 LrcApi 歌词服务。"},
    {"plugins.panel.signInLink", "The browser receives a sign-in link for this panel; do not share the opened address.",
     "浏览器会收到一个带登录凭据的面板链接，请勿分享打开后的地址。"},
};

const TextTable table("plugins", kTexts);

}  // namespace
}  // namespace moravine
