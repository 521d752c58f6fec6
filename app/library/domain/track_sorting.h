#pragma once
// Client-side ordering of track lists, for the sections that the server does
// not sort (favourites, downloads, local files, a selection).

#include "library/domain/track.h"

#include <QList>

namespace moravine {

enum class TrackSortField { title, artist, album, created };

enum class TrackSortDirection { ascending, descending };

// A new list of the same tracks, ordered by the field: title, artist, album,
// or for created the time added (as ISO-8601 text), else the path. Values are
// compared trimmed and lower-cased, by character code. Blank and absent
// values come last in both directions, and tracks with equal values keep
// their input order in both directions.
QList<Track> sortTracks(const QList<Track> &tracks, TrackSortField field, TrackSortDirection direction);

}  // namespace moravine
