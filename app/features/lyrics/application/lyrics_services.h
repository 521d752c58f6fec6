#pragma once
// The lyric controllers that live for the whole run once created, and the
// lyrics of one track per track id, as the rest of the app reaches them.
//
// Until the menu-bar lyrics are built, their provider holds a placeholder
// that does nothing (and reports once that it is unbound). The lyrics themselves are in lyrics_providers.h.

#include "core/providers/provider.h"
// The online lyric search (onlineLyricsControllerProvider).
#include "features/lyrics/application/online_lyrics_controller.h"

#include <QObject>

namespace moravine {

class ProviderContainer;

// Drives the menu-bar lyrics; created at start-up, then keeps itself alive.
class TaskbarLyricsController : public QObject {
    Q_OBJECT
public:
    ~TaskbarLyricsController() override = default;
};

extern const Provider<TaskbarLyricsController> taskbarLyricsControllerProvider;

// Makes every reader of a track's lyrics (lyricsProvider) load them again (lyrics loaded
// while offline are loaded anew once the session is confirmed).
void invalidateLyricsProviderFamily(ProviderContainer &container);

}  // namespace moravine
