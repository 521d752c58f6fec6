// Texts of the mini players, the queue panel and its add sheet, the sleep
// timer sheet, the playback information chips and the volume control.

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

// Provides the wording of the small player controls, queue, sleep timer and quality sheet under
// playerBar, and the player's own failure messages under player. Callers meet the rows as
// templates: names in braces stand for values, and the same names must appear in both languages.
// Some texts nest: for 75 minutes, sleepLeadHoursMinutes first gives “1h 15m”, which then fills
// {span} in sleepEndsAt, as in “Will stop at 23:30 (in ~1h 15m)”. The queue summary is built by
// plural, which takes a singular and a plural English form but one Chinese form, so 1 reads “1
// track” and 2 reads “2 tracks”.
constexpr TextEntry kPlayerBarTexts[] = {
    // Transport.
    {"playerBar.play", "Play", "播放"},
    {"playerBar.pause", "Pause", "暂停"},
    {"playerBar.previous", "Previous", "上一首"},
    {"playerBar.next", "Next", "下一首"},
    {"playerBar.close", "Close", "关闭"},
    {"playerBar.delete", "Delete", "删除"},
    // Volume (Chinese in both languages).
    {"playerBar.unmuteTooltip", "Unmute (now 0%)", "取消静音 (当前 0%)"},
    {"playerBar.muteTooltip", "Mute (now {percent}%)", "静音 (当前 {percent}%)"},
    // Information chips.
    {"playerBar.xiaoAiNamed", "XiaoAi: {name}", "小爱音箱: {name}"},
    {"playerBar.xiaoAiSpeaker", "XiaoAi Speaker", "小爱音箱"},
    {"playerBar.unknownFormat", "Unknown", "未知"},
    {"playerBar.cacheChip", "Cache {time}", "缓存 {time}"},
    {"playerBar.transcodingChip", "Transcoding", "转码"},
    {"playerBar.directPlayChip", "Direct play", "直接播放"},
    {"playerBar.noAudioOutput",
     "No audio output could be opened. Check that this computer has a sound device and that its sound server "
     "(PipeWire or PulseAudio) is running.",
     "无法打开音频输出。请确认这台电脑有可用的声音设备，并且声音服务（PipeWire 或 PulseAudio）正在运行。"},
    // Queue panel and add sheet.
    {"playerBar.queue", "Queue", "播放队列"},
    plural("playerBar.queueSummary", "{count} track · drag to reorder", "{count} tracks · drag to reorder",
           "{count} 首歌曲 · 拖动可排序"),
    {"playerBar.clearQueue", "Clear queue", "清空队列"},
    {"playerBar.removeFromQueue", "Remove from queue", "从队列移除"},
    {"playerBar.unknownArtist", "Unknown artist", "未知艺人"},
    {"playerBar.emptyQueueMessage", "Your queue is waiting for a track.", "播放队列还是空的。"},
    {"playerBar.yourLibrary", "Your library", "你的媒体库"},
    {"playerBar.favoritesFirst", "Favorites appear first", "收藏曲目优先显示"},
    {"playerBar.nowPlaying", "Now playing", "正在播放"},
    {"playerBar.addToQueue", "Add to queue", "加入队列"},
    {"playerBar.castDevices", "Cast / remote control", "音频投送 / 遥控"},
    {"playerBar.loadingRow", "Loading…", "加载中…"},
    {"playerBar.searchHint", "Search tracks, artists, or albums", "搜索曲目、歌手或专辑"},
    {"playerBar.noMatchingTracks", "No matching tracks", "没有匹配的曲目"},
    // Sleep timer.
    {"playerBar.sleepTimer", "Sleep timer", "睡眠定时器"},
    {"playerBar.sleepTimerActive", "Sleep timer active", "睡眠定时器已启用"},
    {"playerBar.sleepTimerTitle", "Sleep timer", "睡眠定时"},
    {"playerBar.sleepDurationMode", "Duration", "时长"},
    {"playerBar.sleepEndTimeMode", "End time", "结束时间"},
    {"playerBar.sleepPresetMinutes", "{minutes} minutes", "{minutes} 分钟"},
    {"playerBar.sleepCustom", "Custom", "自定义"},
    {"playerBar.sleepDurationLabel", "Duration in minutes", "时长（分钟）"},
    {"playerBar.sleepMinutesSuffix", "minutes", "分钟"},
    {"playerBar.sleepWhenEnds", "When the timer ends", "定时结束后"},
    {"playerBar.sleepPauseImmediately", "Pause immediately", "立即暂停"},
    {"playerBar.sleepAfterCurrent", "Pause after the current song", "当前歌曲播放完后暂停"},
    {"playerBar.sleepWaiting", "Waiting for the current song to finish", "等待当前歌曲播放完毕"},
    {"playerBar.sleepStart", "Start timer", "启动定时器"},
    {"playerBar.sleepCancel", "Cancel timer", "取消定时器"},
    {"playerBar.sleepRemaining", "{time} remaining", "剩余 {time}"},
    {"playerBar.sleepDurationError", "Enter a duration greater than zero.", "请输入大于 0 的时长。"},
    {"playerBar.sleepEndTimeError", "Select an end time.", "请选择结束时间。"},
    // The end-time hint: when the timer ends and how long until then.
    {"playerBar.sleepLeadMinutes", "{minutes}m", "{minutes} 分钟"},
    {"playerBar.sleepLeadHours", "{hours}h ", "{hours} 小时 "},
    {"playerBar.sleepLeadHoursMinutes", "{hours}h {minutes}m", "{hours} 小时 {minutes} 分钟"},
    {"playerBar.sleepEndsAt", "Will stop at {time} (in ~{span})", "将于 {time} 停止播放（约 {span}后）"},
    {"playerBar.sleepEndsTomorrowAt", "Will stop at tomorrow {time} (in ~{span})", "将于 次日 {time} 停止播放（约 {span}后）"},
    // Playback quality sheet (Chinese in both languages).
    {"playerBar.qualityTitle", "Local transcoding and quality", "本地转码引擎与品质切换"},
    {"playerBar.engineDirect", "Direct play (original file)", "直接播放（源码直通）"},
    {"playerBar.engineTranscode", "FFmpeg live transcoding", "FFmpeg 实时转码"},
    {"playerBar.sourceDescription", "No transcoding: the original file is read as it is", "不转码，直接读取原始文件"},
    {"playerBar.sourceBadge", "Original", "源码直通"},
    {"playerBar.sourceLossless", "{format} lossless source", "{format} 无损源码"},
    {"playerBar.sourceOriginal", "{format} original quality", "{format} 原始音质"},
    // The transcoding presets: what each does and its badge.
    {"playerBar.presetMp3Description", "LAME 3.100 · efficient, plays everywhere", "LAME 3.100 · 高效通用"},
    {"playerBar.presetMp3Badge", "High quality", "高品质"},
    {"playerBar.presetAacDescription", "FFmpeg AAC-LC · efficient, light transcoding", "FFmpeg AAC-LC · 高效低耗转码"},
    {"playerBar.presetAacBadge", "Recommended", "推荐"},
    {"playerBar.presetOpusDescription", "libopus VBR · light, high-resolution output", "libopus VBR · 轻量高解析输出"},
    {"playerBar.presetOpusBadge", "Saves data", "省流"},
    {"playerBar.presetPcmQuality", "24 bit uncompressed", "24 bit 无压缩"},
    {"playerBar.presetPcmDescription", "pcm_s24le · no generation loss, sample-exact seeking",
     "pcm_s24le · 零代际损失，样本级精确定位"},
    {"playerBar.presetPcmBadge", "Lossless", "无损处理"},
    {"playerBar.qualitySelected", "Selected", "已选"},
    {"playerBar.qualitySwitch", "Switch", "切换"},
    {"playerBar.qualityCurrent", "Current quality", "当前品质"},
};

// No row count is passed, so rows can be added above without touching this line. Long texts are
// split into adjacent string literals, which the compiler joins with nothing between them; the
// space that ends the first half of noAudioOutput keeps “server” apart from “(PipeWire”. A percent
// sign belongs to the template, so muteTooltip needs a number on a scale of 100: 40 reads “now
// 40%”, whereas 0.4 would read “now 0.4%”. The preset texts spell out encoder names and figures
// such as LAME 3.100 and 24 bit, so they have to be edited by hand when a preset changes.
const TextTable playerBarTextsTable("playerBar", kPlayerBarTexts);

// What the player itself reports: stalls, unplayable tracks, missing files.
constexpr TextEntry kPlayerTexts[] = {
    {"player.stalledReconnecting", "The connection timed out; reconnecting", "连接超时，正在重新连接"},
    {"player.failureStreak", "5 tracks in a row could not be played; skipping stopped", "连续 5 首无法播放，已停止自动跳过"},
    {"player.failureAlone", "This track cannot be played", "这首歌无法播放"},
    {"player.failureEndOfQueue", "The end of the queue: there is no next track to skip to", "已经到队列末尾，没有可跳过的下一首"},
    {"player.localFileMissing", "The local file “{title}” does not exist or is outside the scanned folders.",
     "本地文件“{title}”不存在或不在已扫描的目录中。"},
    {"player.offlineNoDownload", "You are offline and “{title}” has no local download. Download it while online first.",
     "当前处于离线状态，且“{title}”没有可用的本地下载。请先联网下载后再播放。"},
};
// This second table keeps the player's reports apart from the bar's labels. Its name is also the
// opening letters of playerBar and playerPage, so the dot matters: player.failureAlone belongs
// here, playerBar.play does not. The 5 in failureStreak is written into both languages and is not
// a placeholder, so a different limit for skipping tracks means editing both texts. The curly
// quotes around {title} are part of the sentence and the value goes in without its own: a track
// called Dawn gives “The local file “Dawn” does not exist”, followed by the rest.
const TextTable playerTable("player", kPlayerTexts);

}  // namespace
}  // namespace moravine
