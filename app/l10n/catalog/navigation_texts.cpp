// Texts of the router's own pages, the navigation shell, its bars and side
// rail, and the titles that stand in for pages not built yet.

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

constexpr TextEntry kTexts[] = {
    // Primary destinations in music mode.
    {"navigation.destination.tracks", "Tracks", "曲库"},
    {"navigation.destination.discover", "Discover", "发现"},
    {"navigation.destination.report", "Listening report", "听歌报告"},
    {"navigation.destination.folders", "Folders", "按目录浏览"},
    zhOnly("navigation.destination.plugins", "插件中心"),
    // Primary destinations in audiobook mode (the same in both languages).
    zhOnly("navigation.audiobookDestination.tracks", "书架"),
    zhOnly("navigation.audiobookDestination.discover", "继续收听"),
    zhOnly("navigation.audiobookDestination.report", "听书报告"),
    zhOnly("navigation.audiobookDestination.folders", "按目录浏览"),
    zhOnly("navigation.audiobookDestination.plugins", "插件中心"),
    // Utility entries of the rail and the top bar.
    {"navigation.downloads", "Download management", "下载管理"},
    {"navigation.libraryManagement", "Manage music library", "管理音乐库"},
    {"navigation.serverSettings", "Server settings", "服务器设置"},
    zhOnly("navigation.hideRail", "收起导航栏"),
    zhOnly("navigation.showRail", "展开导航栏"),
    zhOnly("navigation.switchMode", "切换音乐与听书模式"),
    {"navigation.productName", "Moravine", "岚舟"},
    // The page of /management for users who are not administrators.
    enOnly("navigation.managementTitle", "Music management"),
    enOnly("navigation.managementDenied", "Administrator access is required to manage server music."),
    enOnly("navigation.managementBack", "Back to My Library"),
    // Titles of routed pages, shown while a page is not built yet.
    {"navigation.page.LoginPage", "Sign in", "登录"},
    {"navigation.page.DiscoverPage", "Discover", "发现"},
    {"navigation.page.TracksPage", "Tracks", "曲库"},
    {"navigation.page.FoldersPage", "Folders", "按目录浏览"},
    zhOnly("navigation.page.PluginCenterPage", "插件中心"),
    {"navigation.page.MusicDownloadSearchPage", "Music download", "音乐下载"},
    {"navigation.page.PlaylistImportPage", "Import playlist", "导入歌单"},
    {"navigation.page.LocalOutputPage", "Local output", "本机输出"},
    enOnly("navigation.page.AirPlayPage", "AirPlay"),
    {"navigation.page.XiaoAiBridgePage", "XiaoAi speaker", "小爱音箱"},
    {"navigation.page.DeduplicationPage", "Duplicate tracks", "重复歌曲"},
    {"navigation.page.EncryptedCleanerPage", "Encrypted files", "加密文件清理"},
    {"navigation.page.ListeningReportPage", "Listening report", "听歌报告"},
    {"navigation.page.ServerSettingsPage", "Server settings", "服务器设置"},
    {"navigation.page.AccountSettingsPage", "Account", "账号"},
    {"navigation.page.HiddenTracksPage", "Hidden tracks", "隐藏的曲目"},
    {"navigation.page.AboutPage", "About", "关于"},
    {"navigation.page.SupportAuthorPage", "Support", "支持作者"},
    {"navigation.page.LegalDocumentPage", "Legal", "法律文件"},
    {"navigation.page.ManagementPage", "Manage music library", "管理音乐库"},
    {"navigation.page.OfflineDownloadsPage", "Download management", "下载管理"},
    {"navigation.page.CollectionsPage", "Collections", "收藏与歌单"},
    {"navigation.page.PlaylistDetailPage", "Playlist", "歌单"},
    {"navigation.page.AlbumsPage", "Albums", "专辑"},
    {"navigation.page.AlbumDetailPage", "Album", "专辑"},
    {"navigation.page.ArtistsPage", "Artists", "艺人"},
    {"navigation.page.ArtistDetailPage", "Artist", "艺人"},
    {"navigation.page.PlayerPage", "Now playing", "正在播放"},
    {"navigation.page.LyricsPage", "Lyrics", "歌词"},
    {"navigation.page.ScrapePage", "Scrape metadata", "刮削元数据"},
    {"navigation.page.TrackDetailsPage", "Track details", "曲目详情"},
    zhOnly("navigation.page.AudiobookPlayerPageV2", "听书"),
    zhOnly("navigation.page.AudiobookDownloadSearchPage", "有声书下载"),
    zhOnly("navigation.page.AudiobookScrapePage", "有声书刮削"),
    zhOnly("navigation.page.AudiobookBookPage", "有声书"),
    zhOnly("navigation.page.AudiobookShelfPageV2", "书架"),
    zhOnly("navigation.page.AudiobookContinuePageV2", "继续收听"),
    zhOnly("navigation.page.AudiobookReportPageV2", "听书报告"),
    zhOnly("navigation.page.AudiobookFoldersPageV2", "按目录浏览"),
    zhOnly("navigation.page.AudiobookPluginsPageV2", "插件中心"),
};

const TextTable table("navigation", kTexts);

}  // namespace
}  // namespace moravine
