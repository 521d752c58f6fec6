// Texts of the lyric matches above the all-tracks list; Chinese in both
// languages. Keys "lyricSearch.<name>".

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

constexpr TextEntry kLyricSearchTexts[] = {
    {"lyricSearch.searching", "Searching lyrics...", "正在检索歌词..."},
    {"lyricSearch.title", "Lyrics fuzzy match", "歌词模糊匹配"},
    {"lyricSearch.expandAll", "Show all", "展开全部"},
    {"lyricSearch.collapse", "Collapse", "收起横滑"},
    {"lyricSearch.contentMatched", "(matched in lyrics)", "(歌词内容匹配)"},
    {"lyricSearch.unknownSinger", "Unknown artist", "未知歌手"},
    {"lyricSearch.play", "Play", "播放"},
};

const TextTable lyricSearchTextsTable("lyricSearch", kLyricSearchTexts);

}  // namespace
}  // namespace moravine
