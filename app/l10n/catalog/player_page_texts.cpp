// Texts of the full player page: its layouts, the control block, the driving
// layout and the collections sheet.

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

constexpr TextEntry kTexts[] = {
    {"playerPage.productName", "Moravine", "岚舟"},
    {"playerPage.title", "Player", "播放器"},
    {"playerPage.close", "Close", "关闭"},
    zhOnly("playerPage.cast", "音频投送 / 遥控 (小爱音箱 / DLNA)"),
    {"playerPage.collections", "Collections", "收藏与歌单"},
    {"playerPage.queue", "Queue", "播放队列"},
    {"playerPage.showQueue", "Show queue", "显示队列"},
    {"playerPage.hideQueue", "Hide queue", "隐藏队列"},
    {"playerPage.desktopLyrics", "Desktop lyrics", "桌面歌词"},
    {"playerPage.viewLyrics", "View lyrics", "查看歌词"},
    {"playerPage.previous", "Previous", "上一首"},
    {"playerPage.next", "Next", "下一首"},
    {"playerPage.play", "Play", "播放"},
    {"playerPage.pause", "Pause", "暂停"},
    {"playerPage.addFavorite", "Add to favorites", "收藏"},
    {"playerPage.removeFavorite", "Remove from favorites", "取消收藏"},
    {"playerPage.modeSequential", "Sequential playback", "顺序播放"},
    {"playerPage.modeRepeatOne", "Repeat current track", "单曲循环"},
    {"playerPage.modeShuffle", "Shuffle playback", "随机播放"},
    {"playerPage.modeRepeatAll", "Repeat queue", "列表循环"},
    {"playerPage.emptyTitle", "Nothing playing", "暂无播放"},
    {"playerPage.emptyMessage", "Select a song from the track list first.", "请先从曲目列表选择歌曲。"},
    zhOnly("playerPage.panelLyrics", "歌词"),
    zhOnly("playerPage.panelVisualizer", "律动"),
    zhOnly("playerPage.panelSpectrum", "频谱"),
    zhOnly("playerPage.panelInfo", "负一屏"),
    zhOnly("playerPage.transcodedDelivery", "转码播放"),
    zhOnly("playerPage.directDelivery", "直接播放"),
    // Collections sheet.
    {"playerPage.collectionTitle", "Your collection", "我的收藏"},
    {"playerPage.favoritesTitle", "Favorites", "收藏"},
    plural("playerPage.favoritesSubtitle", "{count} saved track", "{count} saved tracks", "已收藏 {count} 首歌曲"),
    {"playerPage.playlistsLabel", "Playlists", "歌单"},
    plural("playerPage.playlistSubtitle", "{count} track", "{count} tracks", "{count} 首歌曲"),
    {"playerPage.playCollection", "Play collection", "播放收藏集"},
    {"playerPage.collectionEmpty", "Favorite a track to build your collection.", "收藏曲目以创建你的收藏集。"},
};

const TextTable table("playerPage", kTexts);

}  // namespace
}  // namespace moravine
