#pragma once
// The asynchronous track values of the library screens, each loaded through
// the tracks API and released when nothing watches it.

#include "core/providers/provider.h"
#include "library/application/tracks_async_value.h"
#include "library/data/tracks_api.h"

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace moravine {

// The track of an id is not (or no longer) on the server.
class TrackUnavailableError : public std::logic_error {
public:
    TrackUnavailableError() : std::logic_error("Track is no longer available.") {}
};

// Every track of the current library (fetchAllTracks); loaded again when the
// current library changes.
extern const Provider<TracksAsyncValue<TrackList>> tracksProvider;

// The ids of the user's hidden tracks.
extern const Provider<TracksAsyncValue<QStringList>> hiddenTracksProvider;

// One track by id; fails with TrackUnavailableError when the server returns none.
extern const ProviderFamily<TracksAsyncValue<Track>, QString> trackByIdProvider;

// The initial-letter counts of one query.
extern const ProviderFamily<TracksAsyncValue<TrackInitialsResponse>, TrackInitialsRequest> trackInitialsProvider;

}  // namespace moravine
