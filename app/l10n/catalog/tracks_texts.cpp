// Texts of the track model's display helpers.

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

constexpr TextEntry kTexts[] = {
    {"tracks.untitledTrack", "Untitled track", "未命名曲目"},
    {"tracks.unknownArtist", "Unknown artist", "未知艺人"},
};

const TextTable table("tracks", kTexts);

}  // namespace
}  // namespace moravine
