#pragma once
// What the floating desktop lyric panel can do on this desktop, asked of the
// host once ("getCapability") and kept for the process. Any failure, or an
// answer from another platform, reads as a capability with every flag off.

#include "core/providers/provider.h"
#include "features/lyrics/desktop_lyrics/lyrics_overlay_status.h"
#include "library/application/tracks_async_value.h"

namespace moravine {

extern const Provider<TracksAsyncValue<LyricsOverlayCapability>> desktopLyricsCapabilityProvider;

}  // namespace moravine
