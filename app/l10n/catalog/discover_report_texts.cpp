// Texts of the discovery page and of the yearly listening report view.

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

// Supplies two views, discovery and the listening report, from two arrays with a table object each
// at the end of the file. The discovery rows have no gaps to fill, so the thirty of the daily list
// is written into the texts themselves: a different list length means editing title and subtitle
// in both languages.
constexpr TextEntry kDiscoverTexts[] = {
    // Discovery page.
    {"discover.searchHint", "Search tracks, artists, or albums", "搜索曲目、艺人或专辑"},
    {"discover.openTracks", "Tracks", "曲库"},
    {"discover.fallbackNotice", "Showing picks from your music library while discovery refreshes.",
     "发现内容刷新中，先为你展示曲库中的歌曲。"},
    {"discover.madeForYou", "Made for you", "猜你喜欢"},
    {"discover.viewAll", "View all", "查看全部"},
    {"discover.dailyTitle", "Daily 30", "每日推荐 30 首"},
    {"discover.dailySubtitle", "Thirty songs to soundtrack today.", "今天的 30 首音乐陪伴。"},
    {"discover.play", "Play", "播放"},
    {"discover.recentlyAdded", "Recently added", "最近入库"},
    {"discover.ranking", "Listening ranking", "听歌排行"},
    {"discover.basedOnRecent", "Based on recent listening", "最近听歌推荐"},
    {"discover.moreSongs", "More songs for you", "更多推荐歌曲"},
    {"discover.emptyRail", "Your music library will appear here once songs are available.",
     "曲库有歌曲后，这里会为你准备推荐内容。"},
    {"discover.noneRecentlyAdded", "Nothing has been added to the library lately.", "最近没有新入库的歌曲。"},
    {"discover.emptyRanking", "Start listening to build your ranking.", "开始听歌后，这里会生成你的听歌排行。"},
};

// "emptyTitle" and "emptyMessage" speak for a report without any history, "noRanking" and its
// message just for the missing ranking. "playCountSuffix" starts with a space because it follows a
// number: 12 becomes "12 plays" or "12 次播放".
constexpr TextEntry kReportTexts[] = {
    // Listening report.
    {"report.heroLabel", "Total listening time", "累计听歌时长"},
    {"report.plays", "Plays", "听歌次数"},
    {"report.listeningDays", "Listening days", "听歌天数"},
    {"report.songs", "Songs", "歌曲数"},
    {"report.albums", "Albums", "专辑数"},
    {"report.heatmap", "Listening heatmap", "聆听热力图"},
    {"report.emptyTitle", "No listening history yet", "还没有收听记录"},
    {"report.emptyMessage",
     "Once you play music, this report is built from the time you actually listened.",
     "开始播放后，这里会按照真实连续播放时长生成报告。"},
    {"report.popularTracks", "Popular tracks", "热门歌曲榜"},
    {"report.noRanking", "No ranking yet", "暂无排行"},
    {"report.noRankingMessage", "Keep listening and a ranking builds itself.", "继续收听后会自动生成排行。"},
    {"report.retry", "Retry", "重试"},
    {"report.loadFailed", "The listening report could not be loaded.", "听歌报告加载失败。"},
    {"report.playCountSuffix", " plays", " 次播放"},
};

// Keys starting with "discover." belong here.
const TextTable discoverTable("discover", kDiscoverTexts);
// Kept apart from the table above because its keys start with "report.".
const TextTable reportTable("report", kReportTexts);

}  // namespace
}  // namespace moravine
