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
};

const TextTable table("casting", kTexts);

}  // namespace
}  // namespace moravine
