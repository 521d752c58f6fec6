#pragma once
// The platform named by the desktop lyric overlay's capability reply.

namespace moravine {

enum class LyricsOverlayPlatform { windows, macos, android, unsupported };

}  // namespace moravine
