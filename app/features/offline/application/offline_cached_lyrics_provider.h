#pragma once
// The lyric file kept with a track's offline download or playback-cache
// entry, as the lyric read path asks for it: the download's lyrics win over
// the playback cache's; a "local:" track reads the ".lrc" file beside it.
// Bound in offline_providers.cpp; settles at once.

#include "core/providers/provider.h"
#include "features/offline/domain/offline_records.h"
#include "library/application/tracks_async_value.h"

#include <QString>

#include <optional>

namespace moravine {

// Loading, then the track's cached lyrics or none (or the failure to read
// them). Released when nothing watches it.
using OfflineCachedLyricsValue = TracksAsyncValue<std::optional<OfflineCachedLyrics>>;
extern const ProviderFamily<OfflineCachedLyricsValue, QString> offlineCachedLyricsProvider;

}  // namespace moravine
