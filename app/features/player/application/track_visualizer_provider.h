#pragma once
// trackVisualizerProvider(track id): the track's visualizer data from
// GET /api/v1/tracks/<id>/visualizer on the shared HTTP client, loading,
// then the record or the ApiError of a failed request or unreadable body
// (logged as "visualizer_fetch_failed"). A fetched record stays cached for
// cacheLifetime even when nothing watches it; after that it goes once
// nothing watches it. A new HTTP client fetches again.

#include "core/providers/provider.h"
#include "features/player/domain/track_visualizer.h"
#include "library/application/tracks_async_value.h"

#include <QString>

#include <chrono>

namespace moravine {

class HttpClient;

using TrackVisualizerValue = TracksAsyncValue<TrackVisualizer>;

extern const ProviderFamily<TrackVisualizerValue, QString> trackVisualizerProvider;

// How long a fetched record is kept without watchers (tests shorten it).
std::chrono::milliseconds trackVisualizerCacheLifetime();
void setTrackVisualizerCacheLifetime(std::chrono::milliseconds lifetime);

// The request itself: fails with an ApiError.
QCoro::Task<TrackVisualizer> fetchTrackVisualizer(std::shared_ptr<HttpClient> client, QString trackId);

}  // namespace moravine
