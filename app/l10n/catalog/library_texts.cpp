// Texts of the music library: the tracks page, its sections, search and
// sort, the track lists and their menus, the queue panel, the playlist
// dialogs and the messages of the track actions. Keys "library.<name>".

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

// Some messages are put together from several rows. The batch result starts with
// batchOperationCompleted or batchDownloadQueued, and batchSkipped and batchFailed bring their own
// leading comma, so they can be appended without a separator: 8 of 10 done, 1 skipped and 1 failed
// reads "Completed: 8/10, skipped 1, failed 1". Chinese uses a full-width comma with no space,
// which is why the comma belongs to the text and not to the code. discTrackCount repeats the
// English of trackCount but is shorter in Chinese, so the two keys are not interchangeable.
constexpr TextEntry kLibraryTexts[] = {
    // Texts with a count or a name.
    plural("library.trackCount", "{count} track", "{count} tracks", "{count} 首歌曲"),
    plural("library.albumCount", "{count} album", "{count} albums", "{count} 张专辑"),
    plural("library.queueSummary", "{count} track · drag to reorder", "{count} tracks · drag to reorder",
           "{count} 首歌曲 · 拖动可排序"),
    {"library.selectionSummary", "{total} tracks · {selected} selected", "{total} 首歌曲 · 已选 {selected} 首"},
    {"library.selectedTracks", "{count} selected", "已选 {count} 首"},
    {"library.batchOperationCompleted", "Completed: {done}/{total}", "已完成：{done}/{total}"},
    {"library.batchDownloadQueued", "Added to download queue: {done}/{total}", "已加入下载队列：{done}/{total}"},
    {"library.batchSkipped", ", skipped {count}", "，跳过 {count} 首"},
    {"library.batchFailed", ", failed {count}", "，失败 {count} 首"},
    {"library.renamePlaylistSucceeded", "Renamed to \"{name}\".", "已重命名为「{name}」。"},

    // Sections, search and sort.
    {"library.all", "All", "全部"},
    {"library.favorites", "Favorites", "收藏"},
    {"library.downloadedTracks", "Downloaded", "下载"},
    {"library.albums", "Albums", "专辑"},
    {"library.artists", "Artists", "艺术家"},
    {"library.playlists", "Playlists", "歌单"},
    {"library.musicVideos", "Music Videos", "MV"},
    {"library.searchHint", "Search tracks, artists, or albums", "搜索曲目、歌手或专辑"},
    {"library.sortTracks", "Sort", "排序"},
    {"library.sortLabel", "Sort: {field}", "排序：{field}"},
    {"library.sortByTitle", "Song title", "歌曲名"},
    {"library.sortByArtist", "Artist", "艺术家"},
    {"library.sortByAlbum", "Album", "专辑"},
    {"library.sortByCreated", "Date added", "创建时间"},
    {"library.sortAscending", "Ascending", "升序"},
    {"library.sortDescending", "Descending", "降序"},
    {"library.noFavorites", "No favorites yet", "暂无收藏"},
    {"library.noFavoritesMessage", "Tracks you favorite will appear here.", "收藏的曲目会显示在这里。"},
    {"library.noDownloadedTracks", "No downloaded tracks", "暂无已下载歌曲"},
    {"library.noDownloadedTracksMessage", "Downloaded songs will appear here.", "已下载的歌曲会显示在这里。"},
    {"library.noMatchingTracks", "No matching tracks", "没有匹配的曲目"},
    {"library.tryAnotherSearch", "Try another search or turn off the favorites filter.", "试试其他关键词，或关闭收藏筛选。"},

    // All-tracks list, selection and batch actions.
    {"library.playAllSequential", "Play all in order", "顺序播放全部"},
    {"library.playAllShuffle", "Shuffle all", "随机播放全部"},
    {"library.selectAll", "Select all", "全选"},
    {"library.exitSelection", "Exit selection", "退出选择"},
    {"library.downloadSelectedTracks", "Download selected tracks", "下载所选歌曲"},
    {"library.batchDeleteTitle", "Delete downloaded tracks", "删除已下载歌曲"},
    {"library.batchDeleteQuestion", "Delete the {count} selected tracks?", "确定删除选中的 {count} 首歌曲吗？"},
    {"library.deleteDownloadedTrack", "Delete local download", "删除本地下载"},

    // The per-track menu.
    {"library.moreOptions", "More options", "更多操作"},
    {"library.playNow", "Play now", "现在播放"},
    {"library.playNext", "Play next", "下一首播放"},
    {"library.addToQueue", "Add to queue", "加入队列"},
    {"library.viewAlbum", "View album", "查看专辑"},
    {"library.viewArtist", "View artist", "查看艺术家"},
    {"library.songInformation", "Song information", "歌曲信息"},
    {"library.localTrackNotScanned", "This file is not in the scanned local music.", "本地音乐扫描结果中没有这个文件"},
    {"library.addFavorite", "Add to favorites", "收藏"},
    {"library.removeFavorite", "Remove from favorites", "取消收藏"},

    // Track details.
    {"library.identifier", "Track ID", "曲目 ID"},
    {"library.title", "Title", "标题"},
    {"library.unknownAlbum", "Unknown album", "未知专辑"},
    {"library.genre", "Genre", "流派"},
    {"library.duration", "Duration", "时长"},
    {"library.fileType", "File type", "文件类型"},
    {"library.sampleRate", "Sample rate", "采样率"},
    {"library.averageBitrate", "Average bitrate", "平均码率"},
    {"library.path", "File path", "文件路径"},

    // Album and artist pages.
    {"library.playAlbum", "Play album", "播放专辑"},
    {"library.playArtist", "Play artist", "播放艺术家"},
    {"library.noTracksInAlbum", "No playable tracks in this album.", "这个专辑中没有可播放的曲目。"},
    {"library.noTracksByArtist", "No playable tracks for this artist.", "这个艺术家没有可播放的曲目。"},
    {"library.noAlbums", "No albums available yet.", "还没有带专辑信息的曲目。"},
    {"library.noArtists", "No artists available yet.", "还没有带艺术家信息的曲目。"},

    // Queue actions of the track workflow.
    {"library.addedToQueue", "Added to the queue.", "已加入播放队列。"},
    {"library.alreadyInQueue", "This track is already in the queue.", "这首歌已在播放队列中。"},
    {"library.queuedNext", "Will play next.", "已设为下一首播放。"},
    {"library.alreadyPlaying", "This track is already playing.", "这首歌正在播放。"},

    // The play queue panel and its add sheet.
    {"library.queue", "Queue", "播放队列"},
    {"library.clearQueue", "Clear queue", "清空队列"},
    {"library.removeFromQueue", "Remove from queue", "从队列移除"},
    {"library.unknownArtist", "Unknown artist", "未知艺人"},
    {"library.emptyQueueMessage", "Your queue is waiting for a track.", "播放队列还是空的。"},
    {"library.yourLibrary", "Your library", "你的媒体库"},
    {"library.favoritesFirst", "Favorites appear first", "收藏曲目优先显示"},

    // Playlists.
    {"library.newPlaylist", "New playlist", "新建歌单"},
    {"library.playlistName", "Playlist name", "歌单名称"},
    {"library.create", "Create", "创建"},
    {"library.cancel", "Cancel", "取消"},
    {"library.save", "Save", "保存"},
    {"library.addToPlaylist", "Add to playlist", "加入歌单"},
    {"library.noPlaylists", "No playlists yet.", "还没有自定义歌单。"},
    {"library.trackAddedToPlaylist", "Added to playlist.", "已添加到歌单。"},
    {"library.trackAlreadyInPlaylist", "This track is already in that playlist.", "这首歌已在该歌单中。"},
    {"library.playlistUpdateFailed", "Could not update the playlist or favorites.", "无法更新歌单或收藏。"},
    {"library.renamePlaylist", "Rename playlist", "重命名歌单"},
    {"library.renamePlaylistNameRequired", "The playlist name cannot be empty.", "歌单名称不能为空。"},
    {"library.deletePlaylist", "Delete playlist", "删除歌单"},
    {"library.deletePlaylistPrompt", "Delete this playlist? Your songs will not be deleted.", "确定要删除这个歌单吗？歌曲不会被删除。"},
    {"library.delete", "Delete", "删除"},
    {"library.playPlaylist", "Play playlist", "播放歌单"},
    {"library.noPlaylistTracks", "No playable tracks in this playlist.", "这个歌单中还没有可播放的曲目。"},
    // A disc's heading on an album page.
    {"library.discNumber", "Disc {disc}", "第 {disc} 碟"},
    plural("library.discTrackCount", "{count} track", "{count} tracks", "{count} 首"),
};

// Texts of the library screens outside the shared table, in English and
// Chinese.
constexpr TextEntry kPageTexts[] = {
    {"libraryPage.localSection", "Local", "本地"},
    {"libraryPage.viewStyle", "View style", "视图风格"},
    {"libraryPage.viewDetailed", "Detailed", "详细"},
    {"libraryPage.viewList", "List", "列表"},
    {"libraryPage.viewGrid", "Icons", "图标"},
    {"libraryPage.switchLibrary", "Switch library", "切换曲库"},
    {"libraryPage.allLibraries", "All libraries", "全部曲库"},
    {"libraryPage.requestFailed", "Request failed", "请求失败"},
    {"libraryPage.retry", "Retry", "重试"},
    {"libraryPage.xiaoAiOpenControls", "Open controls", "打开控制"},
    {"libraryPage.xiaoAiCheckSettings", "Check settings", "检查配置"},
    {"libraryPage.serverUnreachable", "The server cannot be reached. Try again, sign in to another server, or sign out.",
     "无法连接服务器。可以重试、登录其他服务器或退出登录。"},
    {"libraryPage.changeServer", "Change server", "更换服务器"},
    {"libraryPage.signOut", "Sign out", "退出登录"},
    {"libraryPage.clearSearch", "Delete", "删除"},
    {"libraryPage.libraryEntry", "{name} ({count})", "{name} ({count})"},
    // The per-track menu beyond the shared keys.
    {"libraryPage.uploadToNas", "Upload to NAS", "上传至 NAS"},
    {"libraryPage.pushToXiaoAi", "Send to XiaoAi Speaker", "推送到小爱音箱"},
    {"libraryPage.addToPlaylist", "Add to playlist", "加入歌单"},
    {"libraryPage.hideFromLibrary", "Hide from my library", "从我的曲库隐藏"},
    {"libraryPage.lyrics", "Lyrics", "歌词"},
    {"libraryPage.scrape", "Match metadata", "刮削元数据"},
    {"libraryPage.editMetadata", "Edit info", "编辑信息"},
    {"libraryPage.download", "Download", "下载"},
    {"libraryPage.deleteDownload", "Delete local download", "删除本地下载"},
    {"libraryPage.deleteDownloadTitle", "Delete local download?", "删除本地下载？"},
    {"libraryPage.deleteDownloadQuestion", "Delete the local download for \"{title}\"? You can download it again later.",
     "要删除“{title}”的本地下载吗？之后可以重新下载。"},
    {"libraryPage.deleteDownloadConfirm", "Delete", "删除"},
    {"libraryPage.deleteDownloadCancel", "Cancel", "取消"},
    {"libraryPage.downloadDeleted", "Local download deleted", "已删除本地下载"},
    {"libraryPage.deleteDownloadFailed", "Could not delete the local download.", "无法删除本地下载。"},
    {"libraryPage.hidden", "Hidden from my library", "已从我的曲库隐藏"},
    {"libraryPage.hideFailed", "Could not hide the track: {error}", "隐藏歌曲失败：{error}"},
    // The metadata editor.
    {"libraryPage.editTitle", "Edit track info", "编辑歌曲信息"},
    {"libraryPage.editFieldTitle", "Title", "标题"},
    {"libraryPage.editFieldArtist", "Artist", "艺术家"},
    {"libraryPage.editFieldAlbum", "Album", "专辑"},
    {"libraryPage.editFieldGenres", "Genres (comma-separated)", "流派（逗号分隔）"},
    {"libraryPage.editCancel", "Cancel", "取消"},
    {"libraryPage.editSave", "Save", "保存"},
    {"libraryPage.metadataSaved", "Track info saved", "歌曲信息已保存"},
    {"libraryPage.metadataSaveFailed", "Could not save the track info", "保存歌曲信息失败"},
    {"libraryPage.downloadFailed", "Download failed.", "下载失败。"},
};

// Two tables serve the library screens, one for each key prefix. "libraryPage" itself begins with
// "library", so only the character after those seven letters tells the keys apart: a dot in
// "library.title", a P in "libraryPage.retry". A row moved from one array to the other therefore
// needs its key changed, and with it the callers that ask for the old key. Some wording stands in
// both, such as "Delete local download"; editing one copy leaves the other as it was, so look for
// the second before changing a term.
const TextTable libraryTextsTable("library", kLibraryTexts);
// The rows of this table are plain key, English and Chinese triples with no plural() among them.
// libraryEntry avoids the need by putting the bare number in brackets: Jazz and 42 give "Jazz
// (42)", and 1 reads just as well. Its two languages are identical but both still have to be
// given. deleteDownloadQuestion takes {title} and hideFailed takes {error}; the names must stay
// the same in both languages and in the calling code. The quotation marks around {title} belong to
// the text, so the caller passes the bare title.
const TextTable pageTable("libraryPage", kPageTexts);

}  // namespace
}  // namespace moravine
