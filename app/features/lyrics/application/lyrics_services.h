#pragma once
// The lyric controllers that live for the whole run once created, and the
// lyrics of one track per track id, as the rest of the app reaches them.
//
// The tray lyric controller (TaskbarLyricsController) is in
// desktop_lyrics/taskbar_lyrics_controller.h. Until the online lyric search
// is built, its provider holds a placeholder that does nothing (and reports
// once that it is unbound). The lyrics themselves are in lyrics_providers.h.

#include "core/providers/provider.h"
#include "features/lyrics/desktop_lyrics/taskbar_lyrics_controller.h"

#include <QObject>

namespace moravine {

class ProviderContainer;

// Searches lyrics online; created at the first sign-in, then keeps itself
// alive.
class OnlineLyricsController : public QObject {
    Q_OBJECT
public:
    ~OnlineLyricsController() override = default;
};

// Drives the tray lyric; created at start-up, then keeps itself alive.
extern const Provider<TaskbarLyricsController> taskbarLyricsControllerProvider;
extern const Provider<OnlineLyricsController> onlineLyricsControllerProvider;

// Makes every reader of a track's lyrics (lyricsProvider) load them again (lyrics loaded
// while offline are loaded anew once the session is confirmed).
void invalidateLyricsProviderFamily(ProviderContainer &container);

}  // namespace moravine
