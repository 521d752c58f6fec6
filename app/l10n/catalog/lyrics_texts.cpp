// Texts of the lyrics screens and lyric outputs.

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

constexpr TextEntry kTexts[] = {
    // Notes on the desktop lyric overlay, by platform.
    {"lyrics.overlayNotesWindows", "Native Windows transparent lyrics overlay is available.",
     "Windows 原生透明歌词悬浮窗已可用。"},
    {"lyrics.overlayNotesMacos", "Native macOS transparent lyrics overlay is available.",
     "macOS 原生透明歌词悬浮窗已可用。"},
    {"lyrics.overlayNotesAndroid", "Android system lyrics overlay is available after permission is granted.",
     "授予权限后可使用 Android 系统歌词悬浮窗。"},
    {"lyrics.overlayNotesUnsupported", "Lyrics overlay capabilities are not defined for this platform.",
     "当前平台未定义歌词悬浮窗能力。"},
};

const TextTable table("lyrics", kTexts);

}  // namespace
}  // namespace moravine
