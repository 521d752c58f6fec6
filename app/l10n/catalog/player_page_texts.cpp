// Texts of the full player page: its layouts, the control block, the driving
// layout and the collections sheet.

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

// Gives the full player page its wording in both languages, covering transport, play modes,
// panels, track information and the collections sheet, through a table named playerPage. Most rows
// are fixed labels; the three counted ones are built by plural, so that English can tell “1 saved
// track” from “2 saved tracks” while Chinese uses one form. Basic labels such as Play, Pause,
// Previous, Next, Queue and Close repeat rows of the playerBar table under separate keys. An edit
// here does not reach the bar, so a new wording for such a button has to be made in both places to
// stay consistent.
constexpr TextEntry kPlayerPageTexts[] = {
    {"playerPage.productName", "Moravine", "岚舟"},
    {"playerPage.title", "Player", "播放器"},
    {"playerPage.close", "Close", "关闭"},
    {"playerPage.cast", "Cast / remote control (XiaoAi Speaker / DLNA)", "音频投送 / 遥控 (小爱音箱 / DLNA)"},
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
    {"playerPage.panelLyrics", "Lyrics", "歌词"},
    {"playerPage.panelVisualizer", "Visualizer", "律动"},
    {"playerPage.panelSpectrum", "Spectrum", "频谱"},
    {"playerPage.panelInfo", "Info", "负一屏"},
    {"playerPage.transcodedDelivery", "Transcoded", "转码播放"},
    {"playerPage.directDelivery", "Direct play", "直接播放"},
    // The information panel.
    {"playerPage.infoAlbumSection", "Album", "专辑信息"},
    {"playerPage.infoArtistSection", "Artist", "艺术家信息"},
    {"playerPage.infoRecommendations", "Recommendations", "歌曲推荐"},
    {"playerPage.infoAlbum", "Album", "专辑"},
    {"playerPage.infoArtist", "Artist", "艺术家"},
    {"playerPage.infoFormat", "Format", "格式"},
    {"playerPage.infoDuration", "Duration", "时长"},
    {"playerPage.infoSize", "Size", "大小"},
    {"playerPage.infoGenre", "Genre", "风格"},
    {"playerPage.infoOpenAlbum", "View album", "查看专辑"},
    {"playerPage.infoOpenArtist", "View artist", "查看艺术家"},
    {"playerPage.infoStoragePath", "File path", "存储路径"},
    {"playerPage.infoCopyPath", "Copy path", "复制路径"},
    {"playerPage.infoNoPath", "No file path is recorded for this track", "这首歌没有记录存储路径"},
    {"playerPage.infoCueFile", "CUE file", "CUE 文件"},
    {"playerPage.pathCopied", "Path copied", "路径已复制"},
    // The lyric-position ribbon while it has no picture.
    {"playerPage.analysingSpectrum", "Analysing the spectrum…", "正在分析频谱…"},
    {"playerPage.decodedAudioEmpty", "This track decoded to empty audio", "这首歌解出来的音频是空的"},
    {"playerPage.infoRecommendationLabel", "Recommended", "推荐"},
    {"playerPage.infoRecommendationsFailed", "Recommendations cannot be fetched right now", "暂时取不到推荐"},
    {"playerPage.infoRecommendationsLater", "Listen a little more and recommendations appear", "听得再多一些就会有推荐"},
    {"playerPage.infoSameAlbum", "Same album", "同专辑"},
    {"playerPage.infoSameArtist", "Same artist", "同艺术家"},
    plural("playerPage.infoTrackCount", "{count} track", "{count} tracks", "{count} 首"),
    // Collections sheet.
    {"playerPage.collectionTitle", "Your collection", "我的收藏"},
    {"playerPage.favoritesTitle", "Favorites", "收藏"},
    plural("playerPage.favoritesSubtitle", "{count} saved track", "{count} saved tracks", "已收藏 {count} 首歌曲"),
    {"playerPage.playlistsLabel", "Playlists", "歌单"},
    plural("playerPage.playlistSubtitle", "{count} track", "{count} tracks", "{count} 首歌曲"),
    {"playerPage.playCollection", "Play collection", "播放收藏集"},
    {"playerPage.collectionEmpty", "Favorite a track to build your collection.", "收藏曲目以创建你的收藏集。"},
};

// Rows with equal English need not be duplicates. Album is 专辑信息 as a section heading but 专辑 as a
// field label, and the two counts reading “{count} tracks” end in 首 for infoTrackCount and 首歌曲 for
// playlistSubtitle. It works the other way too: 收藏 serves both addFavorite, an action, and
// favoritesTitle, a heading, which differ in English. Merging keys on the strength of one language
// would therefore change what the other shows. The array is constexpr and so is ready before this
// object's constructor runs, and it lives as long as the program does.
const TextTable playerPageTextsTable("playerPage", kPlayerPageTexts);

}  // namespace
}  // namespace moravine
