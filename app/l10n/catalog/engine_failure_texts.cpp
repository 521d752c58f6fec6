// What a playback engine's failure means to the listener
// (EngineFailureText in l10n/engine_failure_text.h).

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

// Explains a playback failure to the listener by crossing three situations with four causes, which
// makes twelve rows. The key names both: "engineFailure.chapterOpen.unreachable" is a chapter that
// could not be opened because the server was out of reach. "other" states the failure without a
// cause, for when none of the three named ones fits. A new cause needs a row for track, chapter
// and chapterOpen alike, or one situation would lack its text.
constexpr TextEntry kEngineFailureTexts[] = {
    {"engineFailure.track.notSent", "This track could not be played: the server did not send it.",
     "这首歌无法播放：服务器没有发送它。"},
    {"engineFailure.track.unreachable", "This track could not be played: the server could not be reached.",
     "这首歌无法播放：无法连接服务器。"},
    {"engineFailure.track.unsupported", "This track could not be played: its format is not supported.",
     "这首歌无法播放：不支持它的格式。"},
    {"engineFailure.track.other", "This track could not be played.", "这首歌无法播放。"},
    {"engineFailure.chapter.notSent", "This chapter could not be played: the server did not send it.",
     "这一章无法播放：服务器没有发送它。"},
    {"engineFailure.chapter.unreachable", "This chapter could not be played: the server could not be reached.",
     "这一章无法播放：无法连接服务器。"},
    {"engineFailure.chapter.unsupported", "This chapter could not be played: its format is not supported.",
     "这一章无法播放：不支持它的格式。"},
    {"engineFailure.chapter.other", "This chapter could not be played.", "这一章无法播放。"},
    {"engineFailure.chapterOpen.notSent", "This chapter could not be opened: the server did not send it.",
     "这一章无法打开：服务器没有发送它。"},
    {"engineFailure.chapterOpen.unreachable", "This chapter could not be opened: the server could not be reached.",
     "这一章无法打开：无法连接服务器。"},
    {"engineFailure.chapterOpen.unsupported", "This chapter could not be opened: its format is not supported.",
     "这一章无法打开：不支持它的格式。"},
    {"engineFailure.chapterOpen.other", "This chapter could not be opened.", "这一章无法打开。"},
};

// The prefix covers just the part before the first dot; situation and cause both remain in the
// rest of the key.
const TextTable engineFailureTextsTable("engineFailure", kEngineFailureTexts);

}  // namespace
}  // namespace moravine
