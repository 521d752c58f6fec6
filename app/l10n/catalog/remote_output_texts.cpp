// Texts of the remote outputs (AirPlay, the server's sound output, XiaoAi).

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

// Words the messages about playing through AirPlay or a XiaoAi speaker, for a table named
// remoteOutput. The two notes on http differ in the stretch of network they describe: straight to
// the bridge, or to the server that passes requests on. Their split literals are joined as they
// stand, so the space before each break is needed.
constexpr TextEntry kRemoteOutputTexts[] = {
    {"remoteOutput.noAirPlaySpeaker", "No AirPlay speaker is available. Scan for speakers or choose one first.",
     "未找到可用的 AirPlay 音箱，请先扫描或选择音箱"},
    {"remoteOutput.noSearchResult", "No song in the library matches “{query}”", "曲库中未找到与「{query}」相关的歌曲"},
    {"remoteOutput.emptyQueue", "The play queue is empty", "当前播放队列为空"},
    {"remoteOutput.xiaoAiTokenUnencrypted",
     "The bridge is reached directly over http: its access token crosses the network unencrypted. Use https or "
     "the server's proxy where you can.",
     "直连桥接器使用的是 http：访问令牌会以明文经过网络。可能的话请改用 https 或服务端代理。"},
    {"remoteOutput.xiaoAiTokenUnencryptedProxy",
     "The server is reached over http: the bridge's access token crosses the network unencrypted on its way "
     "there. Use https for the server where you can.",
     "服务端使用的是 http：桥接器访问令牌会以明文经过网络到达服务端。可能的话请让服务端改用 https。"},
    // The track menu's pushes to the speaker.
    {"remoteOutput.xiaoAiPushedTrack", "Sent “{title}” to the XiaoAi speaker", "已将《{title}》推送到小爱音箱播放"},
    plural("remoteOutput.xiaoAiPushedTracks", "Sent {count} track to the XiaoAi speaker's queue",
           "Sent {count} tracks to the XiaoAi speaker's queue", "已将 {count} 首歌曲推送到小爱音箱队列"),
    {"remoteOutput.xiaoAiPushFailed", "Could not send to the XiaoAi speaker: {error}", "推送到小爱音箱失败：{error}"},
};

// Pushing one named track and pushing a number of tracks are separate rows, since the first takes
// {title} and the second {count}. Quotation marks differ by language, “ ” against 《 》, so they
// stay in the templates and the title is passed bare.
const TextTable remoteOutputTextsTable("remoteOutput", kRemoteOutputTexts);


}  // namespace
}  // namespace moravine
