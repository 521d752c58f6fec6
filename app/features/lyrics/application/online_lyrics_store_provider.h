#pragma once
// The online lyric override store of the signed-in user on the active server.
//
// onlineLyricsStoreProvider waits for the sign-in state and the server
// configuration and settles with a store for
// <application data>/moravine-online-lyrics/<cacheScopeId>/<stableUserId>,
// or with none when there is no session. Any change of either source builds
// a new store object (nothing loaded yet). The value settles once and never
// changes; a new value comes with every rebuild.

#include "core/providers/provider.h"
#include "features/lyrics/data/online_lyrics_store.h"
#include "library/application/tracks_async_value.h"

#include <memory>

namespace moravine {

// Settles with the store, or with nullptr when nobody is signed in.
using OnlineLyricsStoreValue = TracksAsyncValue<std::shared_ptr<OnlineLyricsStore>>;
extern const Provider<OnlineLyricsStoreValue> onlineLyricsStoreProvider;

}  // namespace moravine
