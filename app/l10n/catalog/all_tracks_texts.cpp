// Texts of the all-tracks list: its empty states, the header buttons, the
// initial-letter rail and the jumps, and the batch bar. Keys
// "allTracks.<name>".

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

constexpr TextEntry kAllTracksTexts[] = {
    {"allTracks.noTracks", "No tracks", "暂无曲目"},
    {"allTracks.noTracksMessage", "The server returned an empty track list.", "服务器返回的曲目列表为空。"},
    {"allTracks.mvLibrary", "This is an MV library", "这是一个 MV 库"},
    {"allTracks.mvLibraryMessage",
     "An MV library has no audio tracks. Switch to the MV section to browse videos, or pick a music library",
     "MV 库里没有音频曲目，请切到「MV」分类查看视频，或切换到音乐库"},
    // No title or artist matches the search, the lyrics do.
    {"allTracks.lyricMatchesOnly", "Found in lyrics", "已在歌词中匹配到歌曲"},
    {"allTracks.lyricMatchesOnlyMessage",
     "No title or artist matches directly. Tap a lyric match above to play it",
     "未在曲目名或艺人中找到直接匹配，可点击上方歌词匹配直接播放"},
    {"allTracks.nowPlaying", "Now playing", "正在播放"},
    {"allTracks.gridSize", "Icon size", "图标大小"},
    {"allTracks.gridSmall", "Small icons", "小图标"},
    {"allTracks.gridMedium", "Medium icons", "中等图标"},
    {"allTracks.gridLarge", "Large icons", "大图标"},
    {"allTracks.addToQueue", "Add to queue", "加入队列"},
    {"allTracks.addToFavorites", "Add to favorites", "收藏"},
    // Failures of the jump to the playing track.
    {"allTracks.jumpNotInLibrary", "The playing track is not in this library", "当前播放的曲目不在这个曲库里"},
    {"allTracks.jumpPageFailed", "Could not load the page that holds the playing track", "无法加载包含当前曲目的那一页"},
    {"allTracks.jumpNotLocated", "Could not find the playing track", "未能定位到当前曲目"},
    {"allTracks.jumpNotInList", "The playing track is not in this list", "当前播放的曲目不在这个列表里"},
    {"allTracks.jumpUnsupported", "This section cannot jump to the playing track", "当前分区不支持跳转"},
};

const TextTable allTracksTextsTable("allTracks", kAllTracksTexts);

}  // namespace
}  // namespace moravine
