// Texts of the lyrics screens and lyric outputs.

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

constexpr TextEntry kLyricsTexts[] = {
    // Notes on the desktop lyric overlay, by platform.
    {"lyrics.overlayNotesWindows", "Native Windows transparent lyrics overlay is available.",
     "Windows 原生透明歌词悬浮窗已可用。"},
    {"lyrics.overlayNotesMacos", "Native macOS transparent lyrics overlay is available.",
     "macOS 原生透明歌词悬浮窗已可用。"},
    {"lyrics.overlayNotesAndroid", "Android system lyrics overlay is available after permission is granted.",
     "授予权限后可使用 Android 系统歌词悬浮窗。"},
    // The floating lyrics window of the Linux desktop build.
    {"lyrics.overlayNotesLinux",
     "A transparent lyrics window floats above other windows. Drag it to move it; locking it lets clicks pass through.",
     "歌词以透明悬浮窗显示在其他窗口之上。拖动可移动位置；锁定后鼠标可穿透。"},
    {"lyrics.overlayNotesLinuxOpaque",
     "A lyrics window floats above other windows, without transparency (no compositing manager runs). Drag it to "
     "move it; locking it lets clicks pass through.",
     "歌词悬浮窗显示在其他窗口之上，但没有透明效果（未运行合成管理器）。拖动可移动位置；锁定后鼠标可穿透。"},
    {"lyrics.overlayNotesLinuxFixed",
     "A lyrics window floats above other windows; this display server places it, so it cannot be dragged.",
     "歌词悬浮窗显示在其他窗口之上；其位置由显示服务器决定，无法拖动。"},
    {"lyrics.overlayNotesLinuxNone", "This display has no windowing system: the floating lyrics window cannot be shown.",
     "当前显示环境没有窗口系统，无法显示歌词悬浮窗。"},
    {"lyrics.overlayNotesUnsupported", "Lyrics overlay capabilities are not defined for this platform.",
     "当前平台未定义歌词悬浮窗能力。"},
    // The tray lyric's menu (the tray host shows these).
    {"lyrics.trayPrevious", "Previous", "上一曲"},
    {"lyrics.trayPlay", "Play", "播放"},
    {"lyrics.trayPause", "Pause", "暂停"},
    {"lyrics.trayNext", "Next", "下一曲"},
    {"lyrics.trayClose", "Turn off tray lyrics", "关闭任务栏歌词"},
    // The lyrics page.
    {"lyrics.pageTitle", "Lyrics", "歌词"},
    {"lyrics.searchOnline", "Search online lyrics", "在线搜索歌词"},
    {"lyrics.searchOnlineButton", "Search online lyrics", "搜索在线歌词"},
    {"lyrics.timing", "Lyrics timing", "歌词校准"},
    {"lyrics.emptyTitle", "No lyrics", "暂无歌词"},
    {"lyrics.emptyMessage", "The server returned empty lyrics content.", "服务器返回的歌词内容为空。"},
    {"lyrics.untimedNote", "These lyrics have no time markers, so playback sync and seeking are unavailable.",
     "这首歌词没有时间轴，暂不支持随播放进度滚动或点击跳转。"},
    {"lyrics.updated", "Lyrics updated", "歌词已更新"},
    {"lyrics.requestFailed", "Request failed", "请求失败"},
    {"lyrics.tooLarge", "These lyrics are too large to show ({size} KB; the limit is {limit} KB).",
     "歌词过大，无法显示（{size} KB，上限 {limit} KB）。"},
    // The offset sheet.
    {"lyrics.offsetTitle", "Lyrics timing", "歌词偏移"},
    {"lyrics.offsetDecrease", "Delay lyrics by 0.5 seconds", "歌词延后 0.5 秒"},
    {"lyrics.offsetIncrease", "Show lyrics 0.5 seconds earlier", "歌词提前 0.5 秒"},
    {"lyrics.offsetClose", "Done", "关闭"},
    {"lyrics.offsetInSync", "0.0 s · in sync", "0.0 秒 · 同步"},
    {"lyrics.offsetDelayed", "-{seconds} s · lyrics delayed", "-{seconds} 秒 · 歌词延后"},
    {"lyrics.offsetEarlier", "+{seconds} s · lyrics earlier", "+{seconds} 秒 · 歌词提前"},
    // The remote lyrics sheet.
    {"lyrics.remoteTitle", "Search online lyrics", "在线搜索歌词"},
    {"lyrics.remoteRefresh", "Refresh", "刷新"},
    {"lyrics.remoteNotFound", "No lyrics returned, or the candidate expired.", "歌词插件未返回结果，或该候选已失效。"},
    {"lyrics.remoteApplied", "External lyrics applied", "已应用外部歌词"},
    {"lyrics.remoteRemove", "Remove", "移除"},
    {"lyrics.remoteApply", "Apply these lyrics", "应用该歌词"},
    {"lyrics.remoteApplying", "Applying", "应用中"},
    {"lyrics.remoteNoCandidates", "No candidate lyrics found", "没有找到候选歌词"},
    {"lyrics.remoteNoCandidatesHint", "Check that a lyrics plugin is enabled and healthy.",
     "请确认歌词插件已启用且健康状态正常，并检查网关地址与密钥。"},
    {"lyrics.remoteWordTimed", "Word timed", "逐字歌词"},
    {"lyrics.remoteLineTimed", "Line lyrics", "逐行歌词"},
    {"lyrics.remoteInstrumental", "Instrumental", "纯音乐"},
    {"lyrics.remoteTranslated", "Translated", "含翻译"},
    {"lyrics.remoteInstrumentalNote", "Instrumental track: the plugin returned no lyrics text.",
     "该曲目为纯音乐，插件未返回歌词文本。"},
    {"lyrics.remoteNoText", "No lyrics text available.", "该候选没有可用歌词文本。"},
    {"lyrics.remoteAppliedToast", "Lyrics applied", "歌词已应用"},
    {"lyrics.remoteRemovedToast", "External lyrics removed", "已移除外部歌词，恢复默认歌词"},
    // The lyrics card of the player page.
    {"lyrics.cardHeader", "LYRICS", "歌词"},
    {"lyrics.cardView", "View lyrics", "查看歌词"},
    // The tag of a search result with word-timed lyrics.
    {"lyrics.wordTimed", "Word-timed", "逐字"},
};

// Keys in this table may share their English and still differ in Chinese, as searchOnline and
// searchOnlineButton do, so compare both columns before folding two rows into one. The Chinese is
// also not bound to the English word for word: remoteNoCandidatesHint asks the Chinese reader to
// check the gateway address and key as well, and remoteRemovedToast adds that the default lyrics
// are back. A change to one language should be weighed against the other, not copied over blindly.
const TextTable lyricsTextsTable("lyrics", kLyricsTexts);

}  // namespace
}  // namespace moravine
