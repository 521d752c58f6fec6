// Texts of the offline downloads page, its task cards and the download
// button of a track.

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

// Supplies the offline downloads wording in both languages, from storage settings to task states,
// through a table named offline. A task state has two texts with matching endings, such as
// statusPaused for the state itself and buttonPaused for what a click does next, so a new state
// needs a row in both groups. The result of a move is cut into pieces to be joined: 3 songs and 1
// partial download give “Moved 3 song(s), 1 unfinished download(s).”, while without partials the
// middle piece, which brings its own comma, can drop out.
constexpr TextEntry kOfflineTexts[] = {
    {"offline.title", "Offline downloads", "离线下载"},
    {"offline.storage", "Download storage", "下载存储"},
    {"offline.quota", "Download space quota", "下载空间配额"},
    {"offline.location", "Download location", "下载位置"},
    {"offline.appStorage", "App storage", "使用应用存储"},
    {"offline.list", "Downloads", "下载列表"},
    {"offline.empty", "Nothing downloaded yet. Choose Download in a track's menu.", "尚无离线内容。请在曲目操作中选择下载。"},
    {"offline.signedOut", "Sign in to manage this account's offline downloads.", "登录后即可管理该账户的离线下载。"},
    {"offline.readFailed", "Could not read the offline downloads: {error}", "无法读取离线下载：{error}"},
    {"offline.directoryUnusable", "This folder cannot be used. Grant read and write access again in the system chooser.",
     "无法使用该目录，请在系统选择器中重新授权读写。"},
    {"offline.folderReadOnly", "New downloads cannot be saved in the chosen download folder (it cannot be written): {path}",
     "新的下载无法保存到所选的下载目录（该目录不可写入）：{path}"},
    {"offline.chooserUnavailable",
     "No folder chooser could be opened: the desktop portal (xdg-desktop-portal) is not running on this system.",
     "无法打开目录选择器：此系统上没有运行桌面门户（xdg-desktop-portal）。"},
    {"offline.transferHint", "Move the songs, lyrics and covers of the former download folder into the current one.",
     "将旧下载位置中的歌曲、歌词和封面转移到当前目录。"},
    {"offline.transferButton", "Move existing downloads", "一键转移已有下载"},
    {"offline.transferring", "Moving {completed}/{total}", "正在转移 {completed}/{total}"},
    {"offline.transferNothing", "The former download folder holds nothing to move.", "旧下载位置中没有可转移的内容。"},
    {"offline.transferMoved", "Moved {count} song(s)", "已转移 {count} 首歌曲"},
    {"offline.transferMovedPartials", ", {count} unfinished download(s)", "，{count} 个未完成任务"},
    {"offline.transferMovedEnd", ".", "。"},
    {"offline.transferFailed", "The move failed; the old files were kept: {error}", "转移失败，旧文件已保留：{error}"},
    {"offline.actionFailed", "The offline download action failed: {error}", "离线下载操作失败：{error}"},
    // A task's state.
    {"offline.statusQueued", "Queued", "等待下载"},
    {"offline.statusDownloading", "Downloading", "下载中"},
    {"offline.statusPaused", "Paused", "已暂停"},
    {"offline.statusFailed", "Download failed", "下载失败"},
    {"offline.statusCompleted", "Downloaded", "已下载"},
    {"offline.deleteFile", "Delete the local file", "删除本地文件"},
    {"offline.pause", "Pause", "暂停"},
    {"offline.resume", "Resume", "继续"},
    // The download button's tooltip, by the task's state.
    {"offline.buttonDownload", "Download to this computer", "下载到本地"},
    {"offline.downloadStarted", "Downloading “{title}” to this computer", "开始下载“{title}”到本地"},
    {"offline.buttonQueued", "Queued; click to cancel", "等待下载，点击取消"},
    {"offline.buttonDownloading", "Downloading; click to pause", "下载中，点击暂停"},
    {"offline.buttonPaused", "Paused; click to resume", "已暂停，点击继续"},
    {"offline.buttonFailed", "Download failed; click to retry", "下载失败，点击重试"},
    {"offline.buttonCompleted", "Downloaded", "已下载"},
};

// The name given here equals the part before the first dot in the keys above, and a new row should
// keep to it. The pieces transferMoved and transferMovedPartials both call their number {count},
// so each has to be filled in before they are joined; afterwards one value would land in both
// places. The order in which namespace-scope objects of different source files are constructed is
// not fixed by the language, so code that runs during start-up initialisation should not count on
// these texts.
const TextTable offlineTextsTable("offline", kOfflineTexts);

}  // namespace
}  // namespace moravine
