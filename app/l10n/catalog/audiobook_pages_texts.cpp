// Texts of the audiobook mode's own pages and of the player behind them:
// the player bar, the continue-listening page with its bookmarks, the
// listening report, the plug-ins page and the failures the audiobook player
// reports.

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

// Gathers the texts of the audiobook pages and their player under one prefix, with the groups
// inside the array marking which page a row serves. Whole sentences are stored with named gaps,
// because word order differs between the languages: chapter 3 is "Chapter 3" but "第 3 章", where
// the number stands in the middle, so it cannot simply be appended. Counted nouns use plural()
// with two English forms and one Chinese: "Played 1 time", "Played 5 times", "播放 5 次". The
// finished rows leave the file through the table object at its end.
constexpr TextEntry kAudiobookPagesTexts[] = {
    // Shared.
    {"audiobookPages.audiobook", "Audiobook", "有声书"},
    {"audiobookPages.reload", "Reload", "重新加载"},
    {"audiobookPages.chapterNumber", "Chapter {n}", "第 {n} 章"},
    {"audiobookPages.untitledBook", "Untitled audiobook", "未命名有声书"},
    {"audiobookPages.untitledChapter", "Untitled chapter", "未命名章节"},
    {"audiobookPages.chapterLine", "Chapter {n} · {title}", "第 {n} 章 · {title}"},
    // Player bar.
    {"audiobookPages.restoring", "Restoring your audiobook", "正在恢复有声书播放进度"},
    {"audiobookPages.previousChapter", "Previous chapter", "上一章"},
    {"audiobookPages.back30", "Back 30 seconds", "后退 30 秒"},
    {"audiobookPages.play", "Play", "播放"},
    {"audiobookPages.pause", "Pause", "暂停"},
    {"audiobookPages.forward30", "Forward 30 seconds", "前进 30 秒"},
    {"audiobookPages.nextChapter", "Next chapter", "下一章"},
    {"audiobookPages.addBookmark", "Add bookmark", "添加书签"},
    {"audiobookPages.openFullPlayer", "Open the full player", "打开完整播放器"},
    {"audiobookPages.bookmarkAdded", "Bookmark added", "书签已添加"},
    // Continue page.
    {"audiobookPages.continueTitle", "Continue listening", "继续收听"},
    {"audiobookPages.continueEmpty", "Nothing to continue yet", "还没有可继续的内容"},
    {"audiobookPages.bookmarksTitle", "My bookmarks", "我的书签"},
    {"audiobookPages.refreshBookmarks", "Refresh bookmarks", "刷新书签"},
    {"audiobookPages.bookmarksUnsupported", "This server cannot list bookmarks across books yet",
     "当前服务端暂不支持聚合书签"},
    {"audiobookPages.bookmarksEmpty", "No bookmarks yet", "还没有添加书签"},
    {"audiobookPages.deleteBookmark", "Delete bookmark", "删除书签"},
    {"audiobookPages.deleteBookmarkQuestion", "Delete this bookmark? This cannot be undone.",
     "确定删除这个书签吗？删除后无法恢复。"},
    {"audiobookPages.cancel", "Cancel", "取消"},
    {"audiobookPages.delete", "Delete", "删除"},
    {"audiobookPages.bookmarkDeleted", "Bookmark deleted", "书签已删除"},
    {"audiobookPages.bookmarkDeleteFailed", "Could not delete the bookmark: {error}", "删除书签失败：{error}"},
    // Report page.
    {"audiobookPages.reportHero", "Total listening time", "累计听书时长"},
    {"audiobookPages.metricPlays", "Plays", "播放次数"},
    {"audiobookPages.metricDays", "Listening days", "听书天数"},
    {"audiobookPages.metricBooks", "Books heard", "听过书籍"},
    {"audiobookPages.metricChapters", "Chapters heard", "听过章节"},
    {"audiobookPages.metricFinished", "Books finished", "完成书籍"},
    plural("audiobookPages.bookCount", "{count} book", "{count} books", "{count} 本"),
    plural("audiobookPages.chapterCount", "{count} chapter", "{count} chapters", "{count} 章"),
    plural("audiobookPages.playCount", "Played {count} time", "Played {count} times", "播放 {count} 次"),
    {"audiobookPages.topBooks", "Top books", "热门书籍"},
    {"audiobookPages.topChapters", "Top chapters", "热门章节"},
    // Plug-ins page.
    {"audiobookPages.pluginsTitle", "Audiobook plug-ins", "有声书插件"},
    // Counts the metadata plug-ins switched on (listed at the page's foot),
    // not the entries above them, and says so.
    plural("audiobookPages.pluginsAvailable", "{count} metadata plug-in enabled", "{count} metadata plug-ins enabled",
           "已启用 {count} 个元数据插件"),
    {"audiobookPages.official", "Official", "官方"},
    {"audiobookPages.downloadEntry", "Search and download", "搜索下载"},
    {"audiobookPages.downloadEntryHint", "Search audiobook sources and download them to your own shelf",
     "搜索有声书源并下载入库到个人书架"},
    {"audiobookPages.localOutput", "Local audio output", "本机音频直出"},
    {"audiobookPages.airPlay", "AirPlay speakers", "AirPlay 音箱"},
    {"audiobookPages.xiaoAi", "XiaoAI speaker", "小爱音箱"},
    {"audiobookPages.cast", "Cast audio", "音频投送"},
    {"audiobookPages.castHint", "Cast to DLNA devices on the local network and play wirelessly",
     "DLNA 局域网设备投送与无线播放"},
    {"audiobookPages.scrape", "Audiobook metadata", "有声书刮削"},
    {"audiobookPages.scrapeHint", "Search several candidates and apply metadata in one go",
     "搜索多个候选并批量应用元数据"},
    {"audiobookPages.scrapeNone", "No metadata plug-in available", "暂无可用刮削插件"},
    {"audiobookPages.configured", "Configured plug-ins", "已配置插件"},
    {"audiobookPages.testConnection", "Test connection", "测试连接"},
    {"audiobookPages.testFailed", "Test failed: {error}", "测试失败：{error}"},
    {"audiobookPages.testPassed", "The plug-in answers", "插件连接正常"},
    {"audiobookPages.localOutputOff", "Service not running or not installed", "服务未启动或未安装"},
    {"audiobookPages.localOutputUntitled", "Audio output", "音频直出"},
    {"audiobookPages.localOutputPlaying", "Playing · {title}", "正在播放 · {title}"},
    {"audiobookPages.localOutputReady", "Ready · {device}", "就绪 · {device}"},
    {"audiobookPages.localOutputReadyDefault", "Ready · 3.5 mm / ALSA output", "就绪 · 3.5mm / ALSA 直出"},
    plural("audiobookPages.airPlayFound", "{count} AirPlay speaker found", "{count} AirPlay speakers found",
           "发现 {count} 台 AirPlay 音箱"),
    {"audiobookPages.airPlayNone", "No device found · tap to manage", "未发现设备 · 点击管理"},
    {"audiobookPages.xiaoAiConnected", "Connected · {name}", "已连接 · {name}"},
    {"audiobookPages.xiaoAiConfigured", "Bridge configured", "桥接服务已配置"},
    {"audiobookPages.xiaoAiSetUp", "Tap to set up the XiaoAI bridge", "点击配置小爱音箱桥接"},
    // Player failures.
    {"audiobookPages.playbackFailed", "Playback failed; check the server connection", "播放失败，请检查服务器连接"},
    {"audiobookPages.openFailed", "Could not play this chapter: {error}", "无法播放当前章节：{error}"},
    {"audiobookPages.resumeFailed", "Could not resume: {error}", "无法继续播放：{error}"},
    {"audiobookPages.seekFailed", "Could not move to that position: {error}", "无法跳转到指定位置：{error}"},
    {"audiobookPages.pauseFailed", "Could not pause this chapter: {error}", "无法暂停当前章节：{error}"},
    {"audiobookPages.rulesSaveFailed", "Could not save the intro and outro settings; check the server version and try again",
     "保存片头片尾设置失败，请检查服务端版本后重试"},
    {"audiobookPages.positionTimeout", "The playback position did not follow; try again", "播放位置同步超时，请重试"},
    {"audiobookPages.startFailed", "The chapter did not start; check the network or the media file",
     "章节音频未能开始播放，请检查网络或媒体文件"},
    // Between the reasons a match was chosen for.
    {"audiobookPages.listSeparator", ", ", "、"},
};
// Several rows come in sets, and a change to one usually concerns its neighbours. Local output has
// a "Ready" row with {device} and another that names a default output and has no gap, for when
// there is no device name to show. Of the player failures, those for opening, resuming, seeking
// and pausing carry the cause through {error}, while the others give fixed advice and have no
// place for a cause. The list separator differs by language too: two reasons are joined as "a, b"
// in English and "a、b" in Chinese, so callers should not write their own comma.
const TextTable audiobookPagesTextsTable("audiobookPages", kAudiobookPagesTexts);

}  // namespace
}  // namespace moravine
