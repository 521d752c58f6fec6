// Texts of music videos: the video player's own failures.

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

// The mv.failure rows are lower-case fragments without a full stop because they read as the
// {reason} of playbackFailed: "Playback failed: this video's format cannot be played". The gesture
// hints hold their own units and direction. {percent} is a number out of a hundred, so a level of
// 0.45 is passed as 45, and {seconds} carries no sign, since "Forward" or "Back" already tells the
// direction. artistRail takes a word, not a number: with the musicVideos text it gives "Their
// Music Videos". The music_video in emptyMessage is an identifier and stays untranslated in both
// languages.
constexpr TextEntry kMusicVideoTexts[] = {
    // An id that would name a path outside the video's own.
    {"mv.invalidId", "Invalid video id.", "视频 ID 无效。"},
    // No server address is known, so the video has nowhere to come from.
    {"mv.noServerAddress", "No server address is set, so the video cannot be opened.", "未设置服务器地址，无法打开视频。"},
    // The video engine could not be loaded or started.
    {"mv.engineUnavailable", "The video player is not available on this computer.", "这台电脑上的视频播放器不可用。"},
    // Cards, the player page and its sheets.
    {"mv.musicVideo", "Music video", "音乐视频"},
    {"mv.musicVideos", "Music Videos", "MV"},
    {"mv.unknownArtist", "Unknown artist", "未知艺人"},
    {"mv.ktvDualTrack", "KTV dual track", "KTV 双音轨"},
    {"mv.backingTrack", "Backing track", "伴奏"},
    {"mv.original", "Original", "原唱"},
    {"mv.switchTrackFailed", "Failed to switch the audio track", "切换音轨失败"},
    {"mv.default", "Default", "默认"},
    {"mv.linkedManually", "Linked manually", "手动绑定"},
    {"mv.management", "MV management", "MV 管理"},
    {"mv.autoplayNext", "Autoplay next MV", "自动连播下一个 MV"},
    {"mv.setDefaultVersion", "Set as default version", "设为默认版本"},
    // Library view.
    {"mv.filterKtvOnly", "KTV only", "仅 KTV 多音轨"},
    {"mv.filterStandaloneOnly", "Standalone only", "仅未关联曲目"},
    {"mv.requestFailed", "Request failed", "请求失败"},
    {"mv.emptyTitle", "No music videos yet", "还没有音乐视频"},
    {"mv.emptyMessage", "Add a music_video library in library management, or drop an MV beside a song",
     "在媒体库管理里新建 music_video 曲库，或把 MV 放到歌曲旁边"},
    // Action button, version and bind sheets.
    {"mv.tapToLink", "Tap to search and link an MV", "点击检索并手动绑定 MV"},
    {"mv.versions", "Versions", "版本"},
    {"mv.bindTitle", "Search and link an MV", "检索与手动绑定 MV"},
    {"mv.bindHint", "Search by song or artist", "按歌名或艺人搜索"},
    {"mv.noMatchingVideo", "No matching music video found", "没有找到匹配的音乐视频"},
    {"mv.linkAndPlay", "Link and play", "绑定并立即播放"},
    // Player page and gestures.
    {"mv.playbackFailed", "Playback failed: {reason}", "播放失败：{reason}"},
    {"mv.failure.loading", "the video could not be loaded", "无法载入视频"},
    {"mv.failure.format", "this video's format cannot be played", "无法播放这种视频格式"},
    {"mv.failure.output", "the picture or sound could not be shown on this computer", "无法在这台电脑上输出画面或声音"},
    {"mv.failure.other", "the player stopped with an error", "播放器出错停止"},
    {"mv.close", "Close", "关闭"},
    {"mv.castPlay", "Cast", "投屏播放"},
    {"mv.restorePortrait", "Back to portrait", "恢复竖屏"},
    {"mv.forceLandscape", "Play in landscape", "横屏播放"},
    {"mv.volumeHint", "Volume {percent}%", "音量 {percent}%"},
    {"mv.brightnessHint", "Brightness {percent}%", "亮度 {percent}%"},
    {"mv.forwardHint", "Forward {seconds}s", "快进 {seconds}s"},
    {"mv.rewindHint", "Back {seconds}s", "快退 {seconds}s"},
    {"mv.artistRail", "Their {musicVideos}", "TA 的 {musicVideos}"},
    {"mv.switchLibrary", "Switch MV library", "切换 MV 库"},
    // Cast sheet.
    {"mv.castTitle", "Cast MV", "投屏播放 MV"},
    {"mv.rescan", "Scan again", "重新扫描"},
    {"mv.castButton", "Cast", "投屏"},
    {"mv.scanning", "Looking for devices on the local network…", "正在扫描局域网设备…"},
    {"mv.noDlnaDevice", "No DLNA device to cast to was found", "未发现可投屏的 DLNA 设备"},
    {"mv.castHint", "Make sure the TV has DLNA / casting turned on and is on the same network as this device.",
     "请确认电视已开启 DLNA / 投屏功能，且与本机在同一网络。"},
    {"mv.castFailed", "MV cast failed: {reason}", "MV 投送失败: {reason}"},
    {"mv.castSucceeded", "Cast “{title}” to {device}", "已投送《{title}》到 {device}"},
    // Manage sheet.
    {"mv.needContributePermission", "Requires contribute permission on this library", "需要该媒体库的贡献权限"},
    {"mv.editDetails", "Edit details", "编辑信息"},
    {"mv.fieldTitle", "Title", "标题"},
    {"mv.fieldArtist", "Artist", "艺人"},
    {"mv.fieldAlbum", "Album", "专辑"},
    {"mv.fieldVersionTag", "Version tag", "版本标签"},
    {"mv.fieldYear", "Year", "年份"},
    {"mv.save", "Save", "保存"},
    {"mv.savedAndLocked", "Saved and locked against automatic rescrape", "已保存，已锁定不再被自动刮削覆盖"},
    {"mv.rescrape", "Rescrape", "重新刮削"},
    {"mv.searchCandidates", "Search candidates", "搜索候选"},
    {"mv.noScrapeSource", "No scrape source is configured on this server; enable one in the plugin center",
     "这台服务器没有配置刮削源，请到插件中心启用"},
    {"mv.noCandidates", "No matching candidates; try different keywords", "没有匹配的候选，换个关键词试试"},
    {"mv.candidateApplied", "Candidate applied", "已应用候选"},
    {"mv.applyCandidate", "Apply candidate", "应用候选"},
    {"mv.changeBinding", "Change binding", "更换绑定"},
    {"mv.noBoundSongs", "This MV is not bound to any song yet", "这条 MV 还没有绑定任何歌曲"},
    {"mv.songDeleted", "Song deleted", "歌曲已删除"},
    {"mv.unlink", "Unlink", "解除绑定"},
    {"mv.unlinked", "Unlinked", "已解除绑定"},
};

// The prefix here is the short "mv", not the file's name, and it covers only the part before the
// first dot, so "mv.failure.format" belongs to this table although it has a second dot; the
// "failure" table is a different one. musicVideo and musicVideos are two separate labels and not a
// plural() pair, as neither holds a count, and their Chinese differs too. castSucceeded puts the
// quotation marks round {title} itself, in the style of each language, so title and device are
// passed bare.
const TextTable musicVideoTextsTable("mv", kMusicVideoTexts);

}  // namespace
}  // namespace moravine
