// Texts of casting: target labels, the renderer's and the bridge's refusals,
// and the names the remote outputs are given.

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

// Holds what the user reads about casting: device names, queue names and the reasons a cast was
// refused or failed. The bridge rows come in pairs for control, volume, play and queue, where the
// "Refused" key is for a command that was not carried out and the "Failed" key for one that could
// not be sent. Other rows separate a device that cannot be reached, one that answers too late and
// one that answers with an HTTP error, since each calls for a different check. All rows pass
// through the single table object at the end under the prefix "casting".
constexpr TextEntry kCastingTexts[] = {
    // The XiaoAi bridge and its speakers.
    {"casting.xiaoAiNotConfigured", "The XiaoAi bridge has no service address", "小爱桥接器未配置服务地址"},
    {"casting.xiaoAiStatusFailed", "Could not read the XiaoAi status", "请求小爱状态失败"},
    {"casting.xiaoAiBadReply", "The bridge answered in an unexpected format: {body}", "响应格式异常: {body}"},
    {"casting.xiaoAiControlRefused", "The XiaoAi speaker did not carry out the command", "小爱控制指令执行失败"},
    {"casting.xiaoAiControlFailed", "Could not send the command", "发送控制指令失败"},
    {"casting.xiaoAiVolumeRefused", "Could not set the volume", "音量设置失败"},
    {"casting.xiaoAiVolumeFailed", "Could not send the volume change", "发送音量调节指令失败"},
    {"casting.xiaoAiTrackOrKeyword", "A track or a search keyword is needed", "必须指定曲目或搜索关键词"},
    {"casting.xiaoAiPlayRefused", "The XiaoAi speaker could not play", "小爱播放失败"},
    {"casting.xiaoAiPlayFailed", "Could not send the play command", "发送播放指令失败"},
    {"casting.xiaoAiQueueNeeded", "A playlist or a list of tracks is needed", "必须指定歌单或待播歌曲列表"},
    {"casting.xiaoAiQueueRefused", "The XiaoAi speaker did not take the queue", "小爱队列推送失败"},
    {"casting.xiaoAiQueueFailed", "Could not send the queue", "发送队列推送失败"},
    {"casting.xiaoAiUnreachable", "The XiaoAi bridge cannot be reached at its service address",
     "无法连接小爱桥接器，请检查服务地址"},
    // A renderer that failed an exchange (not the server).
    {"casting.deviceUnreachable", "The device cannot be reached. Check that it is on and on the same network.",
     "无法连接该设备，请确认设备已开启并与本机处于同一网络。"},
    {"casting.deviceTimedOut", "The device took too long to answer.", "设备响应超时。"},
    {"casting.deviceProblem", "The device answered with an error (HTTP {code}).", "设备返回了错误（HTTP 状态码 {code}）。"},
    {"casting.playerQueueEmpty", "The player's queue is empty", "播放器队列为空"},
    {"casting.xiaoAiProxyNoServer", "Server proxy (no server address set)", "服务端代理 (未配置服务端地址)"},
    {"casting.xiaoAiNoAddress", "No service address set", "未配置服务地址"},
    {"casting.xiaoAiSpeaker", "XiaoAi speaker", "小爱音箱"},
    {"casting.unknownSong", "Unknown song", "未知歌曲"},
    // Names the remote outputs are given for what they play.
    {"casting.localQueueName", "Local play queue", "本地播放队列"},
    {"casting.audiobookQueueName", "Audiobook:{name}", "有声书:{name}"},
    {"casting.sheetQueueName", "Queue sent from this device", "手机投送队列"},
    {"casting.audiobookArtist", "Audiobook", "有声书"},
    // A track that lives on this computer is never sent to a remote output.
    {"casting.deviceOnlyTrack",
     "This track is only on this computer; remote outputs can play only tracks on the server.",
     "这首歌只在本机，外放设备只能播放服务器上的歌曲。"},
    // Target labels.
    {"casting.airPlay2Speaker", "AirPlay 2 speaker", "AirPlay 2 音箱"},
    {"casting.airPlaySpeaker", "AirPlay speaker", "AirPlay 音箱"},
    {"casting.homePodSecondGeneration", "HomePod (2nd generation)", "HomePod (第二代)"},
    {"casting.dlnaDeviceFallback", "DLNA device", "DLNA 投屏设备"},
    // A renderer refused an action.
    {"casting.dlnaRejected", "The device refused this command ({action})", "设备拒绝了这条指令（{action}）"},
    {"casting.dlnaErrorCode", ", error code {code}", "，错误码 {code}"},
    {"casting.dlnaErrorDescription", ": {description}", "：{description}"},
    // The server's AirPlay proxy refused a command without saying why.
    {"casting.airPlayPlayFailed", "Casting failed", "投送失败"},
    {"casting.airPlayStopFailed", "Could not stop", "停止失败"},
    {"casting.airPlayPauseFailed", "Could not pause", "暂停失败"},
    {"casting.airPlayResumeFailed", "Could not resume", "恢复播放失败"},
    {"casting.airPlaySeekFailed", "Could not seek", "跳转失败"},
    {"casting.airPlayVolumeFailed", "Could not change the volume", "音量调节失败"},
    // The cast controller.
    {"casting.castFailed", "Casting failed: {error}", "投送失败: {error}"},
    {"casting.videoCastFailed", "Casting the music video failed: {error}", "MV 投送失败: {error}"},
    {"casting.addDeviceFailed", "Could not add the device: {error}", "添加设备失败: {error}"},
    {"casting.unreadableDescription", "The device's UPnP description cannot be read", "无法解析设备 UPnP 描述文件"},
    {"casting.noServerAddress",
     "Cannot cast: the server address is unknown. Sign in again and retry.",
     "无法投送：未取得服务器地址。请重新登录后再试。"},
    {"casting.noMediaToken",
     "Cannot cast: there is no media access token to give the device yet. Try again shortly, or sign in again.",
     "无法投送：暂时没有可交给设备的媒体访问令牌。请稍后再试，或重新登录。"},
    {"casting.localTrack",
     "Cannot cast: this track is only on this computer, and cast devices can play only tracks on the server.",
     "无法投送：这首歌只在本机，投送设备只能播放服务器上的歌曲。"},
    {"casting.videoNeedsDlna",
     "Music videos can be cast only to DLNA devices; AirPlay does not support video yet.",
     "MV 只能投到 DLNA 设备，AirPlay 暂不支持视频。"},
    {"casting.neverStarted",
     "“{title}” was sent to {device}, but it never started playing. Usually the device cannot reach {server} (check the network between them and that the server's port is open to it), or the device wants a confirmation on the TV.",
     "已把《{title}》发给 {device}，但它一直没有开始播放。常见原因：这台设备连不到 {server}"
     "（检查设备与服务器的网络、服务器端口是否对它开放），或设备需要在电视上手动确认。"},
};

// The three DLNA refusal rows are pieces of one sentence, and the second and third start with
// their own punctuation, so a missing part leaves no stray comma or colon. With action Play, code
// 701 and description "busy" they join to "The device refused this command (Play), error code 701:
// busy". Their order therefore matters, and the leading comma and colon must stay. In the last row
// of the array the Chinese text is two adjacent literals, which the compiler joins into one; a
// comma between them would make the second an extra initialiser.
const TextTable castingTextsTable("casting", kCastingTexts);

}  // namespace
}  // namespace moravine
