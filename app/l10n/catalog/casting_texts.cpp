// Texts of casting: target labels and the renderer's refusals. Chinese only.

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

constexpr TextEntry kTexts[] = {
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

const TextTable table("casting", kTexts);

}  // namespace
}  // namespace moravine
