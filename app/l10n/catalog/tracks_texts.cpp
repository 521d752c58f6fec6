// Texts of the track model's display helpers.

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

constexpr TextEntry kTracksTexts[] = {
    {"tracks.untitledTrack", "Untitled track", "未命名曲目"},
    {"tracks.unknownArtist", "Unknown artist", "未知艺人"},
};

const TextTable tracksTextsTable("tracks", kTracksTexts);

}  // namespace
}  // namespace moravine
