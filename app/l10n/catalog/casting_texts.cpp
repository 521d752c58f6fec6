// Texts of casting: target labels and the renderer's refusals. Chinese only.

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

constexpr TextEntry kTexts[] = {
    // Target labels.
    zhOnly("casting.airPlay2Speaker", "AirPlay 2 音箱"),
    zhOnly("casting.airPlaySpeaker", "AirPlay 音箱"),
    zhOnly("casting.homePodSecondGeneration", "HomePod (第二代)"),
    zhOnly("casting.dlnaDeviceFallback", "DLNA 投屏设备"),
    // A renderer refused an action.
    zhOnly("casting.dlnaRejected", "设备拒绝了这条指令（{action}）"),
    zhOnly("casting.dlnaErrorCode", "，错误码 {code}"),
    zhOnly("casting.dlnaErrorDescription", "：{description}"),
    // The server's AirPlay proxy refused a command without saying why.
    zhOnly("casting.airPlayPlayFailed", "投送失败"),
    zhOnly("casting.airPlayStopFailed", "停止失败"),
    zhOnly("casting.airPlayPauseFailed", "暂停失败"),
    zhOnly("casting.airPlayResumeFailed", "恢复播放失败"),
    zhOnly("casting.airPlaySeekFailed", "跳转失败"),
    zhOnly("casting.airPlayVolumeFailed", "音量调节失败"),
    // The cast controller.
    zhOnly("casting.castFailed", "投送失败: {error}"),
    zhOnly("casting.videoCastFailed", "MV 投送失败: {error}"),
    zhOnly("casting.addDeviceFailed", "添加设备失败: {error}"),
    zhOnly("casting.unreadableDescription", "无法解析设备 UPnP 描述文件"),
    zhOnly("casting.noServerAddress", "无法投送：未取得服务器地址。请重新登录后再试。"),
    zhOnly("casting.noMediaToken", "无法投送：暂时没有可交给设备的媒体访问令牌。请稍后再试，或重新登录。"),
    zhOnly("casting.localTrack", "无法投送：这首歌只在本机，投送设备只能播放服务器上的歌曲。"),
    zhOnly("casting.videoNeedsDlna", "MV 只能投到 DLNA 设备，AirPlay 暂不支持视频。"),
    zhOnly("casting.neverStarted",
           "已把《{title}》发给 {device}，但它一直没有开始播放。常见原因：这台设备连不到 {server}"
           "（检查设备与服务器的网络、服务器端口是否对它开放），或设备需要在电视上手动确认。"),
};

const TextTable table("casting", kTexts);

}  // namespace
}  // namespace moravine
