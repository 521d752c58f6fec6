// Texts of music videos: the video player's own failures.

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

constexpr TextEntry kTexts[] = {
    // No server address is known, so the video has nowhere to come from.
    {"mv.noServerAddress", "No server address is set, so the video cannot be opened.", "未设置服务器地址，无法打开视频。"},
    // The video engine could not be loaded or started.
    {"mv.engineUnavailable", "The video player is not available: {reason}", "视频播放器不可用：{reason}"},
};

const TextTable table("mv", kTexts);

}  // namespace
}  // namespace moravine
