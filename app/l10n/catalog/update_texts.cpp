// Texts of the update check, the package download and the update dialog.

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

// The HTTPS refusals have a key per place where an address is met (manifest, backup, service,
// redirect, download, opening), so the message tells which step refused. "update.sizeTooLarge" is
// about the announced size itself, while "update.largerThanAnnounced" is about data that exceeded
// that announcement; both take {size} in bytes. {percent} is a bare number: 40 reads "Downloading
// 40%". Texts with {reason} can wrap another one, as in "Download failed: HTTP status 404".
// "update.downloadingButton" and "update.progressUnknown" share their English text but differ in
// Chinese, so they cannot be merged into one key.
constexpr TextEntry kTexts[] = {
    // The manifest.
    {"update.versionOutOfRange", "Version number out of range: {version}", "版本号超出范围：{version}"},
    {"update.fieldNotText", "The update manifest's {key} is not text", "更新清单里的 {key} 不是文本"},
    {"update.manifestEmpty", "The update manifest is empty", "更新清单为空"},
    {"update.manifestInvalid", "The update manifest is not valid", "更新清单格式无效"},
    {"update.urlInvalid", "The update manifest's download address is not valid", "更新清单里的下载地址无效"},
    {"update.urlNotHttps", "The update manifest's download address is not an HTTPS address and was refused",
     "更新清单里的下载地址不是 HTTPS 地址，已拒绝"},
    {"update.backupUrlNotHttps",
     "The update manifest's backup download address is not an HTTPS address and was refused",
     "更新清单里的备用下载地址不是 HTTPS 地址，已拒绝"},
    {"update.noFileName", "The update manifest's package has no file name", "更新清单里的安装包没有文件名"},
    {"update.sizeNotNumber", "The update manifest's size is not a number", "更新清单里的 size 不是数字"},
    {"update.sizeTooLarge", "The announced package size ({size} bytes) is larger than an update may be",
     "更新清单公布的安装包大小（{size} 字节）超出允许的上限"},
    {"update.serviceNotHttps", "The update service address is not an HTTPS address and was refused",
     "更新服务地址不是 HTTPS 地址，已拒绝"},
    {"update.redirectNotHttps", "Redirect to an address that is not HTTPS was refused: {url}",
     "重定向到非 HTTPS 地址，已拒绝：{url}"},
    // The download.
    {"update.cancelled", "Download cancelled", "下载已取消"},
    {"update.noFolder", "Could not create the download folder. Tried {count} places, all refused:",
     "无法创建下载目录。已尝试 {count} 个位置，全部被拒绝："},
    {"update.noFolderHint", "Security software or a policy usually blocks writing here. You can download in the browser instead.",
     "这通常是安全软件或组策略限制了写入。可以改用浏览器下载。"},
    {"update.badFileName", "Invalid package file name: {name}", "安装包文件名无效：{name}"},
    {"update.downloadNotHttps", "The download address is not an HTTPS address and was refused: {url}",
     "下载地址不是 HTTPS 地址，已拒绝：{url}"},
    {"update.busyElsewhere", "This package is being downloaded in another window; try again when it has finished.",
     "这个安装包正在另一个窗口中下载，请等它结束后再试。"},
    {"update.cannotRemoveOld", "Could not delete the old package: {path}", "无法删除旧的安装包：{path}"},
    {"update.cannotSave", "Could not save the package: {reason}", "无法保存安装包：{reason}"},
    {"update.checksumMismatch", "The downloaded package's checksum does not match", "下载的安装包校验和不匹配"},
    {"update.downloadFailed", "Download failed: {reason}", "下载失败：{reason}"},
    {"update.cannotRemove", "Could not delete {path}: {reason}", "无法删除 {path}：{reason}"},
    {"update.cannotCreate", "Could not create {path}: {reason}", "无法创建 {path}：{reason}"},
    {"update.httpStatus", "HTTP status {status}", "HTTP 状态 {status}"},
    {"update.writeFailed", "Could not write the package: {reason}", "写入安装包失败：{reason}"},
    {"update.emptyResponse", "The download answer is empty", "下载响应为空"},
    {"update.largerThanAnnounced", "The package is larger than announced ({size} bytes); the download was stopped",
     "安装包超过公布的大小（{size} 字节），已停止下载"},
    // The dialog.
    {"update.title", "Check for updates", "检查更新"},
    {"update.currentVersion", "Current version {version}", "当前版本 {version}"},
    {"update.checking", "Fetching version information…", "正在获取版本信息…"},
    {"update.upToDate", "✓ You are on the latest version", "✓ 已是最新版本"},
    {"update.checkFailed", "Could not check for updates", "检查更新失败"},
    {"update.downloadPage", "Go to the download page", "前往官网下载页"},
    {"update.newVersion", "New version {version}", "发现新版本 {version}"},
    {"update.whatsNew", "What is new in this version", "这一版有什么变化"},
    {"update.noChecksum", "The website gives no checksum, so the package's integrity cannot be verified.",
     "官网未提供校验和，安装包完整性无法验证。"},
    {"update.verified", "✓ Downloaded and verified against its checksum", "✓ 已下载并通过校验和验证"},
    {"update.fullNotes", "Read the full release notes", "查看完整更新日志"},
    {"update.later", "Later", "稍后"},
    {"update.close", "Close", "关闭"},
    {"update.retry", "Retry", "重试"},
    {"update.downloadingButton", "Downloading…", "下载中…"},
    {"update.opening", "Starting…", "正在启动…"},
    {"update.installNow", "Install now", "立即安装"},
    {"update.download", "Download update", "下载更新"},
    {"update.skipVersion", "Skip this version", "忽略本次更新"},
    {"update.stopAsking", "Stop update prompts", "不再提示更新"},
    {"update.progressUnknown", "Downloading…", "正在下载…"},
    {"update.progress", "Downloading {percent}%", "正在下载 {percent}%"},
    {"update.refusedUnverified", "The package failed verification and was not opened: {path}",
     "安装包校验失败，已拒绝打开：{path}"},
    {"update.cannotOpen", "Could not open the package: {path}", "无法打开安装包：{path}"},
    {"update.autoCheckOff", "Automatic update checks are off; check again from the About page",
     "已关闭自动检查更新，可在「关于」页重新检查"},
    {"update.refusedNotHttps", "Refused to open an address that is not HTTPS", "已拒绝打开非 HTTPS 地址"},
    {"update.linkFailed", "Could not open the link.", "无法打开链接。"},
};

// The short names table and kTexts are private to this source file through the unnamed namespace.
// Unnamed namespaces merge within one translation unit, though, so a build that joins several
// sources into one unit needs these names to be unique among them. The table must stay below the
// array, whose size is deduced from its initialiser: adding an entry needs no count to be changed.
// "update.noFolder" ends in a colon and so expects the refused places to be listed after it, with
// "update.noFolderHint" as a separate text for the advice.
const TextTable table("update", kTexts);

}  // namespace
}  // namespace moravine
