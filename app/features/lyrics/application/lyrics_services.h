#pragma once
// The lyric controllers that live for the whole run once created, and the
// lyrics of one track per track id, as the rest of the app reaches them.
//
// The tray lyric controller (TaskbarLyricsController) is in
// desktop_lyrics/taskbar_lyrics_controller.h and the online lyric search
// (OnlineLyricsController) in online_lyrics_controller.h. The lyrics
// themselves are in lyrics_providers.h.

#include "core/providers/provider.h"
#include "features/lyrics/application/online_lyrics_controller.h"
#include "features/lyrics/desktop_lyrics/taskbar_lyrics_controller.h"

#include <QObject>

namespace moravine {

class ProviderContainer;

extern const Provider<TaskbarLyricsController> taskbarLyricsControllerProvider;

// Makes every reader of a track's lyrics (lyricsProvider) load them again (lyrics loaded
// while offline are loaded anew once the session is confirmed).
void invalidateLyricsProviderFamily(ProviderContainer &container);

}  // namespace moravine
