// Texts of the mini players, the queue panel and its add sheet, the sleep
// timer sheet, the playback information chips and the volume control.

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

constexpr TextEntry kTexts[] = {
    // Transport.
    {"playerBar.play", "Play", "播放"},
    {"playerBar.pause", "Pause", "暂停"},
    enOnly("playerBar.previous", "Previous"),
    enOnly("playerBar.next", "Next"),
    {"playerBar.close", "Close", "关闭"},
    {"playerBar.delete", "Delete", "删除"},
    // Volume (Chinese in both languages).
    zhOnly("playerBar.unmuteTooltip", "取消静音 (当前 0%)"),
    zhOnly("playerBar.muteTooltip", "静音 (当前 {percent}%)"),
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
    zhOnly("playerBar.castDevices", "音频投送 / 遥控"),
    enOnly("playerBar.loadingRow", "Loading…"),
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
    // Playback quality sheet (Chinese in both languages).
    zhOnly("playerBar.qualityTitle", "本地转码引擎与品质切换"),
    zhOnly("playerBar.engineDirect", "直接播放（源码直通）"),
    zhOnly("playerBar.engineTranscode", "FFmpeg 实时转码"),
    zhOnly("playerBar.sourceDescription", "不转码，直接读取原始文件"),
    zhOnly("playerBar.sourceBadge", "源码直通"),
    zhOnly("playerBar.qualitySelected", "已选"),
    zhOnly("playerBar.qualitySwitch", "切换"),
    zhOnly("playerBar.qualityCurrent", "当前品质"),
};

const TextTable table("playerBar", kTexts);

}  // namespace
}  // namespace moravine
