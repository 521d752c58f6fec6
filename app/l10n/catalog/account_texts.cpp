// Texts of the account page and the hidden-tracks page.

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

// Provides the texts for three areas reached around the account: the hidden tracks, the WebDAV
// connections and the account page itself. Each area has its own constant array of key, English
// and Chinese, followed by a table object that passes the array on under the area's prefix. The
// three share no rows, so words such as "Cancel" are repeated under each prefix and can be changed
// for one page without touching the others. In this first array the failure rows end in a colon so
// that the reason can be put after them, while "restored" takes the track name through {title}.
constexpr TextEntry kHiddenTracksTexts[] = {
    {"hiddenTracks.title", "Hidden tracks", "已隐藏的歌曲"},
    {"hiddenTracks.restoreAll", "Restore all", "全部恢复"},
    {"hiddenTracks.restoreAllQuestion", "Restore every hidden track? They will show in the library again.",
     "确定要恢复所有已隐藏的歌曲吗？恢复后它们将重新在曲库中展示。"},
    {"hiddenTracks.cancel", "Cancel", "取消"},
    {"hiddenTracks.restore", "Restore", "恢复"},
    {"hiddenTracks.retry", "Retry", "重试"},
    {"hiddenTracks.loadFailed", "Could not read hidden tracks: ", "无法读取已隐藏歌曲："},
    {"hiddenTracks.empty", "No hidden tracks", "没有已隐藏的歌曲"},
    {"hiddenTracks.emptyHint", "Tracks you hide in the library are gathered here", "在曲库中隐藏的曲目会汇总到此处管理"},
    {"hiddenTracks.unknownArtist", "Unknown artist", "未知艺术家"},
    {"hiddenTracks.restored", "Restored \"{title}\"", "已恢复《{title}》"},
    {"hiddenTracks.restoreFailed", "Could not restore the track: ", "恢复歌曲失败："},
    {"hiddenTracks.restoredAll", "All hidden tracks restored", "已恢复全部隐藏歌曲"},
    {"hiddenTracks.restoreAllFailed", "Could not restore all tracks: ", "恢复全部歌曲失败："},
};

// The array has to stand above this line, since the table is built from it by name. No row count
// is passed, so a row can be added or removed without changing this call.
const TextTable hiddenTracksTable("hiddenTracks", kHiddenTracksTexts);

// An empty password field has two meanings, hence two hints: "passwordAnonymous" says that empty
// means access without a login, and "passwordKeep" says that empty leaves the stored password as
// it was. Swapping them would mislead the user about what saving does. The test result takes a
// number through {latency} and supplies the unit itself, so 35 gives "Connected (35 ms)"; a value
// that already carries its unit would show it twice.
constexpr TextEntry kWebDavTexts[] = {
    {"webdav.title", "WebDAV mounts", "WebDAV 远程挂载"},
    {"webdav.help",
     "Use a folder on a NAS or cloud drive as a library storage root, browsed, mounted and scanned like a local disk. Read-only library mounts only; downloads, uploads and the transcoding cache stay on local disk.",
     "把 NAS 或网盘上的目录当作媒体库的存储根，像本地硬盘一样浏览、挂载、扫库。仅用于媒体库只读挂载；下载、上传与转码缓存仍在本地磁盘。"},
    {"webdav.add", "Add connection", "添加连接"},
    {"webdav.empty", "No WebDAV connections yet. Once added, they appear in every library's mount folder picker.",
     "还没有配置 WebDAV 连接。添加后它会出现在各媒体库的挂载目录选择器里。"},
    {"webdav.savedPassword", "Password saved", "已保存密码"},
    {"webdav.anonymous", "Anonymous", "匿名"},
    {"webdav.skipVerify", "Certificate check skipped", "跳过证书校验"},
    {"webdav.edit", "Edit", "编辑"},
    {"webdav.delete", "Delete", "删除"},
    {"webdav.deleted", "Deleted", "已删除"},
    {"webdav.saved", "Saved", "已保存"},
    {"webdav.addTitle", "Add WebDAV connection", "添加 WebDAV 连接"},
    {"webdav.editTitle", "Edit WebDAV connection", "编辑 WebDAV 连接"},
    {"webdav.name", "Name", "名称"},
    {"webdav.nameHint", "NAS at home", "家里的 NAS"},
    {"webdav.url", "WebDAV address", "WebDAV 地址"},
    {"webdav.root", "Root sub-path (optional)", "根子路径（可选）"},
    {"webdav.rootHint", "Music", "音乐"},
    {"webdav.username", "User name", "用户名"},
    {"webdav.password", "Password", "密码"},
    {"webdav.passwordAnonymous", "Leave empty for anonymous access", "留空表示匿名访问"},
    {"webdav.passwordKeep", "Leave empty to keep it", "留空表示不修改"},
    {"webdav.insecure", "Skip TLS certificate check (self-signed certificate)", "跳过 TLS 证书校验（自签名证书）"},
    {"webdav.test", "Test connection", "测试连接"},
    {"webdav.testing", "Testing…", "测试中…"},
    {"webdav.testOk", "Connected ({latency} ms)", "连接成功（{latency} ms）"},
    {"webdav.testFailed", "Connection failed", "连接失败"},
    {"webdav.cancel", "Cancel", "取消"},
    {"webdav.save", "Save", "保存"},
};

// The prefix is all lower case, as in the keys, although the C++ names write WebDav. Keys are
// plain strings, so the compiler does not notice a difference in case.
const TextTable webDavTable("webdav", kWebDavTexts);

// The hidden-track count goes through plural(), which takes two English forms and one Chinese
// form, since Chinese does not change the noun: 1 gives "1 hidden track", 4 gives "4 hidden
// tracks" and "已隐藏 4 首歌曲". An empty list has its own row, "hiddenNone". "hiddenSection" and
// "hiddenRow" read the same in English but differ in Chinese, so they cannot be merged. Rows
// ending in a colon or in " - " are openings for a value that follows, and their trailing space is
// part of the text.
constexpr TextEntry kAccountTexts[] = {
    {"account.title", "Account", "账户"},
    {"account.saved", "Saved accounts", "已保存的账户"},
    {"account.savedLoadFailed", "Could not read saved accounts: ", "无法读取已保存账户："},
    {"account.savedNone", "No other saved accounts", "暂无其他已保存账户"},
    {"account.savedSession", "Saved sign-in", "已保存的登录会话"},
    {"account.current", "Current", "当前"},
    {"account.remove", "Remove saved account", "删除已保存账户"},
    {"account.removeTitle", "Remove saved account?", "删除已保存账户？"},
    {"account.removeQuestion",
     "The sign-in of {user} on {server} will be removed from this device. The server account and music are not deleted.",
     "将从此设备移除 {user} 在 {server} 的登录信息，不会删除服务器账户或音乐数据。"},
    {"account.removed", "Removed the saved sign-in of {user}", "已删除 {user} 的已保存登录信息"},
    {"account.removeFailed", "Could not remove the saved account: ", "删除已保存账户失败："},
    {"account.switchFailed", "Could not switch accounts: ", "切换账户失败："},
    {"account.loginOther", "Sign in with another account", "登录其他账户"},
    {"account.serverSection", "Server and account", "服务器与账户"},
    {"account.internal", "LAN address", "内网访问地址"},
    {"account.external", "Internet address", "外网访问地址"},
    {"account.fnid", "FNID connection - ", "FNID连接 - "},
    {"account.notSet", "Not set", "未设置"},
    {"account.serverAccount", "Account on this server", "当前服务器账户"},
    {"account.connectionType", "Connection type", "连接类型"},
    {"account.refreshConnection", "Test and refresh the best connection", "测试并刷新最佳连接"},
    {"account.connectionUpdated", "Connection type updated", "连接类型已更新"},
    {"account.connectionBest", "Already on the best route", "当前连接已是最佳路线"},
    {"account.qrSection", "Sign-in approval", "登录授权"},
    {"account.qrTitle", "Scan and approve a sign-in", "扫描并确认登录"},
    {"account.qrHelp", "Scan the Moravine QR code another device shows and approve it.", "扫描其他设备显示的 Moravine 二维码并授权。"},
    {"account.musicLibraries", "Music libraries you can use", "可访问的音乐库"},
    {"account.audiobookLibraries", "Audiobook libraries you can use", "可访问的有声书库"},
    {"account.hiddenSection", "Hidden tracks", "已隐藏的歌曲"},
    {"account.hiddenRow", "Hidden tracks", "已隐藏歌曲"},
    {"account.hiddenLoading", "Loading...", "正在加载..."},
    {"account.hiddenOpen", "Tap to see hidden tracks", "点击查看已隐藏歌曲"},
    {"account.hiddenNone", "No hidden tracks", "没有已隐藏的歌曲"},
    plural("account.hiddenCount", "{count} hidden track", "{count} hidden tracks", "已隐藏 {count} 首歌曲"),
    {"account.changePassword", "Change password", "修改密码"},
    {"account.newPassword", "New password", "新密码"},
    {"account.passwordChanged", "Password updated", "密码已更新"},
    {"account.logout", "Sign out", "退出登录"},
    {"account.editAddresses", "Edit server addresses", "编辑服务器地址"},
    {"account.externalOrFnid", "Internet address or FNID (optional)", "外网访问地址或FNID（可选）"},
    {"account.externalOptional", "Internet address (optional)", "外网访问地址（可选）"},
    {"account.keepOneAddress", "Keep at least one server address", "请至少保留一个服务器访问地址"},
    {"account.addressesSaved", "Server addresses updated", "服务器地址已更新"},
    {"account.addressesFailed", "Could not update the server addresses: ", "更新服务器地址失败："},
    {"account.cancel", "Cancel", "取消"},
    {"account.save", "Save", "保存"},
    {"account.delete", "Delete", "删除"},
};

// Takes the rows of the account page alone; the hidden-tracks page reached from it reads keys
// under "hiddenTracks", so a text for that page belongs in the first array.
const TextTable accountTable("account", kAccountTexts);

}  // namespace
}  // namespace moravine
