// Texts of the router's own pages, the navigation shell, its bars and side
// rail, and the titles that stand in for pages not built yet.

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

constexpr TextEntry kNavigationTexts[] = {
    // Primary destinations in music mode.
    {"navigation.destination.tracks", "Tracks", "曲库"},
    {"navigation.destination.discover", "Discover", "发现"},
    {"navigation.destination.report", "Listening report", "听歌报告"},
    {"navigation.destination.folders", "Folders", "按目录浏览"},
    {"navigation.destination.plugins", "Plugins", "插件中心"},
    // Primary destinations in audiobook mode.
    {"navigation.audiobookDestination.tracks", "Bookshelf", "书架"},
    {"navigation.audiobookDestination.discover", "Continue listening", "继续收听"},
    {"navigation.audiobookDestination.report", "Listening report", "听书报告"},
    {"navigation.audiobookDestination.folders", "Browse folders", "按目录浏览"},
    {"navigation.audiobookDestination.plugins", "Plugins", "插件中心"},
    // Utility entries of the rail and the top bar.
    {"navigation.downloads", "Download management", "下载管理"},
    {"navigation.libraryManagement", "Manage music library", "管理音乐库"},
    {"navigation.serverSettings", "Server settings", "服务器设置"},
    {"navigation.hideRail", "Collapse navigation", "收起导航栏"},
    {"navigation.showRail", "Expand navigation", "展开导航栏"},
    {"navigation.switchMode", "Switch between music and audiobooks", "切换音乐与听书模式"},
    {"navigation.productName", "Moravine", "岚舟"},
    // A link to a plug-in page while the plug-in centre is switched off.
    {"navigation.pluginCentreOff", "The plug-in centre is off", "插件中心已关闭"},
    {"navigation.pluginCentreOffText",
     "Turn it on to open this page. You can turn it off again in Settings, under Features.",
     "开启后即可打开此页面。之后可在设置的“功能”中再次关闭。"},
    {"navigation.pluginCentreTurnOn", "Turn on and open", "开启并打开"},
    {"navigation.pluginCentreNotNow", "Not now", "暂不开启"},
    // The page of /management for users who are not administrators.
    {"navigation.managementTitle", "Music management", "音乐管理"},
    {"navigation.managementDenied", "Administrator access is required to manage server music.", "需要管理员权限才能管理服务器音乐。"},
    {"navigation.managementBack", "Back to My Library", "返回我的曲库"},
    // Titles of routed pages, shown while a page is not built yet.
    {"navigation.page.LoginPage", "Sign in", "登录"},
    {"navigation.page.DiscoverPage", "Discover", "发现"},
    {"navigation.page.TracksPage", "Tracks", "曲库"},
    {"navigation.page.FoldersPage", "Folders", "按目录浏览"},
    {"navigation.page.PluginCenterPage", "Plugins", "插件中心"},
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
    {"navigation.page.AudiobookPlayerPageV2", "Audiobook", "听书"},
    {"navigation.page.AudiobookDownloadSearchPage", "Audiobook download", "有声书下载"},
    {"navigation.page.AudiobookScrapePage", "Audiobook metadata", "有声书刮削"},
    {"navigation.page.AudiobookBookPage", "Audiobook", "有声书"},
    {"navigation.page.AudiobookShelfPageV2", "Bookshelf", "书架"},
    {"navigation.page.AudiobookContinuePageV2", "Continue listening", "继续收听"},
    {"navigation.page.AudiobookReportPageV2", "Listening report", "听书报告"},
    {"navigation.page.AudiobookFoldersPageV2", "Browse folders", "按目录浏览"},
    {"navigation.page.AudiobookPluginsPageV2", "Plugins", "插件中心"},
};

// Nothing else in this file uses this object by name, and the unnamed namespace hides it from
// other files, so its constructor is the one place where the rows are handed on; deleting it as
// unused would lose them all. Rows that read alike in one language cannot simply be merged:
// Listening report is 听歌报告 for music and 听书报告 for audiobooks. The reverse also occurs: Plugins
// with 插件中心 stands under four keys, two destinations and two page titles, so a new wording needs
// four edits.
const TextTable navigationTextsTable("navigation", kNavigationTexts);

}  // namespace
}  // namespace moravine
