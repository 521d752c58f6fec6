#pragma once
// The asynchronous track values of the library screens, each loaded through
// the tracks API and released when nothing watches it.

#include "core/providers/provider.h"
#include "library/domain/library_group_index.h"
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

// The same list in the compact form of the album and artist lists, read
// from one whole-list fetch of its own and kept while signed in to the same
// library (it is small); loaded again whenever tracksProvider is dropped
// through invalidateLibraryTracks.
extern const Provider<TracksAsyncValue<LibraryGroupIndex>> libraryGroupIndexProvider;

// The tracks of one album or artist page, in library order: the ids of its
// group in the compact index, fetched by id (an album is a request or
// two). The argument is groupTracksKey(type, name).
extern const ProviderFamily<TracksAsyncValue<QList<Track>>, QString> libraryGroupTracksProvider;
QString groupTracksKey(bool album, const QString &name);

// The library's tracks changed on the server (an edit, a hidden track, a
// scan): both whole-list values are loaded again by those following them.
void invalidateLibraryTracks(ProviderContainer &container);

// The ids of the user's hidden tracks.
extern const Provider<TracksAsyncValue<QStringList>> hiddenTracksProvider;

// One track by id; fails with TrackUnavailableError when the server returns none.
extern const ProviderFamily<TracksAsyncValue<Track>, QString> trackByIdProvider;

// The initial-letter counts of one query.
extern const ProviderFamily<TracksAsyncValue<TrackInitialsResponse>, TrackInitialsRequest> trackInitialsProvider;

}  // namespace moravine
