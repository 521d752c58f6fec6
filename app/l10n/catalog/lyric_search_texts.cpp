// Texts of the lyric matches above the all-tracks list; Chinese in both
// languages. Keys "lyricSearch.<name>".

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

constexpr TextEntry kTexts[] = {
    zhOnly("lyricSearch.searching", "正在检索歌词..."),
    zhOnly("lyricSearch.title", "歌词模糊匹配"),
    zhOnly("lyricSearch.expandAll", "展开全部"),
    zhOnly("lyricSearch.collapse", "收起横滑"),
    zhOnly("lyricSearch.contentMatched", "(歌词内容匹配)"),
    zhOnly("lyricSearch.unknownSinger", "未知歌手"),
    zhOnly("lyricSearch.play", "播放"),
};

const TextTable table("lyricSearch", kTexts);

}  // namespace
}  // namespace moravine
