// Texts of the metadata matching page and its candidate panel.

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

// Contains the wording for matching a track's metadata, in the order the page is worked through:
// search, candidates, comparison of fields and applying the choice, all through a table named
// scrape. Small texts feed larger ones: the chip template joins a label and a value, so Year and
// 1999 give “Year: 1999”. Applying has separate results for a server track and a song on this
// computer. Under scrape.field the endings are written with underscores, as in album_artist,
// unlike the other keys, and that spelling must be kept when asking for a label.
constexpr TextEntry kScrapeTexts[] = {
    {"scrape.title", "Match metadata", "匹配元数据"},
    {"scrape.localNote", "Local music · results are kept on this computer and go along when the file is uploaded to the NAS", "本地音乐 · 结果保存在本机，上传至 NAS 时自动保留"},
    {"scrape.searchAgain", "Search again", "重新搜索"},
    {"scrape.reset", "Reset", "重置"},
    {"scrape.retry", "Retry", "重试"},
    // Track summary.
    {"scrape.currentTrack", "Current track", "当前曲目"},
    {"scrape.trackUnavailable", "Track details are unavailable", "暂时无法读取曲目信息"},
    // Search form and summary.
    {"scrape.searchDetails", "Search details", "搜索条件"},
    {"scrape.searchHint", "Edit the title, artist, or album before searching again.", "可修改标题、艺术家和专辑后重新搜索。"},
    {"scrape.activeSearch", "Active search", "当前搜索条件"},
    {"scrape.savedMetadata", "Searching with the track\u2019s saved metadata.", "正在使用曲目已保存的元数据搜索。"},
    {"scrape.chip", "{label}: {value}", "{label}: {value}"},
    // Candidates.
    {"scrape.candidates", "Candidates", "候选列表"},
    {"scrape.candidateCount", "{count} candidates", "{count} 个候选结果"},
    {"scrape.loadFailed", "Could not load metadata candidates", "无法获取刮削候选"},
    {"scrape.noCandidates", "No suitable candidates", "没有找到合适候选"},
    {"scrape.noCandidatesHint", "Improve the file name or embedded tags, then search again.", "可以完善文件名或内嵌标签后再次搜索。"},
    {"scrape.untitled", "Untitled track", "未命名曲目"},
    {"scrape.confidence", "{percent}% confidence", "置信度 {percent}%"},
    {"scrape.searching", "Searching candidates", "正在搜索候选结果"},
    {"scrape.searchingHint", "Looking for matches from metadata providers.", "正在从元数据来源获取匹配结果。"},
    {"scrape.unsupported", "This server does not provide the metadata scraping endpoints yet.", "当前服务器尚未提供元数据刮削接口。"},
    // Candidate detail.
    {"scrape.details", "Candidate details", "候选详情"},
    {"scrape.detailsHint", "Review the field differences and choose what to apply.", "应用前请检查字段差异，并选择需要更新的字段。"},
    {"scrape.provider", "Provider: {provider}", "来源：{provider}"},
    {"scrape.sourceLink", "Source link", "来源链接"},
    {"scrape.fieldsSelected", "{count} fields selected", "已选择 {count} 个字段"},
    {"scrape.selectAll", "Select all", "全选"},
    {"scrape.clearSelection", "Clear selection", "清空选择"},
    {"scrape.noFields", "This candidate does not contain applicable fields.", "此候选没有可应用的字段。"},
    {"scrape.applySelected", "Apply selected fields", "应用所选字段"},
    {"scrape.applying", "Applying...", "正在应用..."},
    {"scrape.currentValue", "Current", "当前值"},
    {"scrape.candidateValue", "Candidate", "候选值"},
    {"scrape.notSet", "Not set", "未设置"},
    {"scrape.selectField", "Select at least one field to apply.", "请至少选择一个要应用的字段。"},
    {"scrape.appliedServer", "Applied {count} fields from {provider}.", "已从 {provider} 应用 {count} 个字段。"},
    {"scrape.appliedLocal", "Applied to the local song ({provider}, {count} fields)", "已成功应用到本机歌曲（{provider}，{count} 个字段）"},
    {"scrape.applyFailed", "Could not apply metadata: {message}", "无法应用元数据：{message}"},
    // Field labels.
    {"scrape.field.title", "Title", "标题"},
    {"scrape.field.artist", "Artist", "艺术家"},
    {"scrape.field.album", "Album", "专辑"},
    {"scrape.field.album_artist", "Album artist", "专辑艺术家"},
    {"scrape.field.year", "Year", "年份"},
    {"scrape.field.track_number", "Track number", "音轨号"},
    {"scrape.field.disc_number", "Disc number", "碟片号"},
    {"scrape.field.genre", "Genre", "流派"},
    {"scrape.field.artwork_url", "Artwork", "封面"},
    {"scrape.field.lyrics", "Lyrics", "歌词"},
};

// Values are matched to their places by name, not by position: appliedServer puts {count} before
// {provider} in English and after it in Chinese, so a translator may reorder them but must not
// rename them. The failure text here takes {message}, where the other tables use {error}. The
// confidence row adds its own percent sign and so needs 87, not 0.87, to read “87% confidence”.
// The heading scrape.title and the label scrape.field.title are different texts, “Match metadata”
// and “Title”, so the middle part of the key must not be dropped.
const TextTable scrapeTextsTable("scrape", kScrapeTexts);

}  // namespace
}  // namespace moravine
