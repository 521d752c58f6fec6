// The folder page, the playlists pages and the playlist import page.
#include "l10n/text_catalog.h"

namespace moravine {
namespace {
constexpr TextEntry kTexts[] = {
    {"folders.title", "Folders", "目录"},
    {"folders.noLibraries", "No libraries yet", "还没有曲库"},
    {"folders.noLibrariesText", "Create a library in Music management to browse folders here.",
     "在音乐管理中创建曲库并挂载音乐目录后，可在这里按目录浏览。"},
    {"folders.selectLibrary", "Select library", "选择曲库"},
    {"folders.loadFailed", "Failed to load folder", "目录加载失败"},
    {"folders.retry", "Retry", "重试"},
    {"folders.empty", "No content in this folder", "该目录下没有内容"},
    {"folders.requestFailed", "Request failed", "请求失败"},
};
const TextTable table("folders", kTexts);

constexpr TextEntry kPlaylistTexts[] = {
    {"playlists.playInOrder", "Play all in order", "顺序播放全部"},
    {"playlists.shuffleAll", "Shuffle all", "随机播放全部"},
    {"playlists.removeFromPlaylist", "Remove from playlist", "从歌单移除"},
};
const TextTable playlistTable("playlists", kPlaylistTexts);
}  // namespace
}  // namespace moravine
