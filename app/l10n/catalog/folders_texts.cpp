// The folder page, the playlists pages and the playlist import page.
#include "l10n/text_catalog.h"

namespace moravine {
namespace {
// The rows built with plural() take a key, the English for one, the English for several and a
// single Chinese form, since Chinese nouns don't change with number. Lines with two counts can't
// choose one form for both, so folderAndTrackCount and libraryLine only join two finished pieces:
// "2 folders" and "1 track" give "2 folders · 1 track". The two joins differ in order. trackCount
// and libraryTracks read alike in English but not in Chinese, so merging them would change what
// Chinese users see.
constexpr TextEntry kFoldersTexts[] = {
    {"folders.title", "Folders", "目录"},
    {"folders.noLibraries", "No libraries yet", "还没有曲库"},
    {"folders.noLibrariesText", "Create a library in Music management to browse folders here.",
     "在音乐管理中创建曲库并挂载音乐目录后，可在这里按目录浏览。"},
    {"folders.selectLibrary", "Select library", "选择曲库"},
    {"folders.loadFailed", "Failed to load folder", "目录加载失败"},
    {"folders.retry", "Retry", "重试"},
    {"folders.empty", "No content in this folder", "该目录下没有内容"},
    {"folders.requestFailed", "Request failed", "请求失败"},
    plural("folders.trackCount", "{count} track", "{count} tracks", "共 {count} 首"),
    plural("folders.folderCount", "{count} folder", "{count} folders", "{count} 个文件夹"),
    {"folders.folderAndTrackCount", "{folders} · {tracks}", "{folders} · {tracks}"},
    {"folders.selectedCount", "{count} selected", "已选 {count} 首"},
    {"folders.libraryLine", "{tracks} · {folders}", "{tracks} · {folders}"},
    plural("folders.libraryTracks", "{count} track", "{count} tracks", "{count} 首曲目"),
    plural("folders.libraryFolders", "{count} mounted folder", "{count} mounted folders", "{count} 个挂载目录"),
    {"folders.back", "Back", "返回"},
    {"folders.selectAll", "Select all", "全选"},
    {"folders.exitSelection", "Leave selection", "退出多选"},
    {"folders.switchView", "Switch view", "切换视图"},
};
// The array is declared first because the constructor takes it as an argument. It has static
// storage, so it lasts as long as the table does.
const TextTable foldersTextsTable("folders", kFoldersTexts);

// These keys carry their own prefix, so they need a table apart from the folder texts even though
// they share the file.
constexpr TextEntry kPlaylistTexts[] = {
    {"playlists.playInOrder", "Play all in order", "顺序播放全部"},
    {"playlists.shuffleAll", "Shuffle all", "随机播放全部"},
    {"playlists.removeFromPlaylist", "Remove from playlist", "从歌单移除"},
};
// "playlists" must match the start of the three keys above, letter for letter; the import page's
// keys start with "playlistImport" and belong to the next table.
const TextTable playlistTable("playlists", kPlaylistTexts);

// Several texts repeat facts that are decided in code. previewLimit has the number 20 written into
// it instead of a slot, so it must be edited along with the length of the preview. fileTooLarge
// already says KB, so its caller has to pass kilobytes: 2,097,152 bytes is passed as 2048. The
// imported row picks its English form by {count} and also names the target: 12 and Road give
// "Imported 12 tracks into “Road”." heroLine lists the accepted file kinds and has to follow them.
constexpr TextEntry kImportTexts[] = {
    {"playlistImport.refresh", "Refresh", "刷新"},
    {"playlistImport.heroTitle", "Bring the playlists you love into Moravine", "把喜欢的歌单带进岚舟"},
    {"playlistImport.heroLine",
     "Reads share links or local JSON, M3U / M3U8 files, and matches only library tracks you may access.",
     "解析分享链接或本地 JSON、M3U / M3U8 文件，只会匹配你有权访问的曲库歌曲。"},
    {"playlistImport.importFile", "Import a local file", "导入本地文件"},
    {"playlistImport.fileChooserTitle", "Playlist file", "歌单文件"},
    {"playlistImport.fileFilter", "Playlist files", "歌单文件"},
    {"playlistImport.linkTitle", "Import from a share link", "分享链接导入"},
    {"playlistImport.noPlugins",
     "No playlist import plugin is available. An administrator can install and set up plugins such as GoMusic or TuneMySong in the web plugin market; you can still import local files.",
     "暂无可用歌单导入插件。管理员可在网页端插件市场安装并配置 GoMusic、TuneMySong 等插件；你仍可导入本地文件。"},
    {"playlistImport.plugin", "Import plugin", "导入插件"},
    {"playlistImport.linkLabel", "Playlist share link", "歌单分享链接"},
    {"playlistImport.linkHint", "Paste a playlist share link", "粘贴歌单分享链接"},
    {"playlistImport.parse", "Read playlist", "解析歌单"},
    {"playlistImport.parsing", "Reading", "解析中"},
    {"playlistImport.createNew", "Create a new playlist", "创建新歌单"},
    {"playlistImport.addToExisting", "Add to an existing playlist", "加入已有歌单"},
    {"playlistImport.target", "Target playlist", "目标歌单"},
    {"playlistImport.newName", "New playlist name", "新歌单名称"},
    {"playlistImport.importing", "Importing", "导入中"},
    plural("playlistImport.importMatched", "Import {count} matched track", "Import {count} matched tracks",
           "导入 {count} 首匹配歌曲"),
    {"playlistImport.preview", "Match preview", "匹配预览"},
    {"playlistImport.matched", "Matched", "已匹配"},
    {"playlistImport.unmatched", "Not matched", "未匹配"},
    {"playlistImport.previewLimit", "Only the first 20 tracks are previewed.", "仅显示前 20 首预览。"},
    {"playlistImport.untitled", "Untitled playlist", "未命名歌单"},
    {"playlistImport.defaultName", "Imported playlist", "导入的歌单"},
    {"playlistImport.summary", "{count} tracks · {matched} matched", "共 {count} 首 · 已匹配 {matched} 首"},
    {"playlistImport.unknownArtist", "Unknown artist", "未知艺术家"},
    {"playlistImport.fileTooLarge", "The file is too large ({size} KB); the limit is {limit} KB.",
     "文件过大（{size} KB），上限为 {limit} KB。"},
    {"playlistImport.fileUnreadable", "Cannot read the file: {error}", "无法读取文件：{error}"},
    {"playlistImport.fileMissing", "Cannot read the file: it does not exist", "无法读取文件：文件不存在"},
    {"playlistImport.chooseTarget", "Choose the playlist to add to.", "请选择要加入的歌单。"},
    plural("playlistImport.imported", "Imported {count} track into “{name}”.", "Imported {count} tracks into “{name}”.",
           "已导入 {count} 首歌曲到「{name}」。"),
};
// A new import text goes into the array above with the "playlistImport." prefix and needs no
// further line here, because the table is given the whole array.
const TextTable importTable("playlistImport", kImportTexts);
}  // namespace
}  // namespace moravine
