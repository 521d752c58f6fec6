#pragma once
// The lyric controllers that live for the whole run once created, and the
// lyrics of one track per track id, as the rest of the app reaches them.
//
// Until the lyric outputs and the online lyric search are built, their
// providers hold placeholders that do nothing (and report once that they
// are unbound). The lyrics themselves are in lyrics_providers.h.

#include "core/providers/provider.h"

#include <QObject>

namespace moravine {

class ProviderContainer;

// Drives the menu-bar lyrics; created at start-up, then keeps itself alive.
class TaskbarLyricsController : public QObject {
    Q_OBJECT
public:
    ~TaskbarLyricsController() override = default;
};

// Searches lyrics online; created at the first sign-in, then keeps itself
// alive.
class OnlineLyricsController : public QObject {
    Q_OBJECT
public:
    ~OnlineLyricsController() override = default;
};

extern const Provider<TaskbarLyricsController> taskbarLyricsControllerProvider;
extern const Provider<OnlineLyricsController> onlineLyricsControllerProvider;

// Makes every reader of a track's lyrics (lyricsProvider) load them again (lyrics loaded
// while offline are loaded anew once the session is confirmed).
void invalidateLyricsProviderFamily(ProviderContainer &container);

}  // namespace moravine
