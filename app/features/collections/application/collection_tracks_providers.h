#pragma once
// Favourites and playlists hold track ids; these providers turn them into
// full tracks for the screens that show and play them. Each list is one
// fetchAllTracksByIds call (50 ids a request, one after another, in the
// order of the ids; unknown ids are left out) and loads again when what it
// reads changes or when the library revision grows. Local files ("local:"
// ids) are taken from the local library and never asked of the server.

#include "library/application/tracks_async_value.h"
#include "library/domain/track.h"

#include "core/providers/provider.h"

#include <QList>
#include <QString>

namespace moravine {

// Grows by one after every burst of library updates (the library event
// refresh increases it; the collections code never does). Its only effect is
// that the lists below load again.
class CollectionTracksRevision : public QObject {
    Q_OBJECT
public:
    int value() const { return _value; }
    void increment() {
        ++_value;
        emit changed();
    }

Q_SIGNALS:
    void changed();

private:
    int _value = 0;
};

extern const Provider<CollectionTracksRevision> collectionTracksRevisionProvider;

// The favourite tracks in favourite order.
extern const Provider<TracksAsyncValue<QList<Track>>> favoriteTracksProvider;
// The tracks of one playlist; empty, without a request, for an unknown id.
extern const ProviderFamily<TracksAsyncValue<QList<Track>>, QString> playlistTracksProvider;
// The first track of each playlist that has one, in playlist order.
extern const Provider<TracksAsyncValue<QList<Track>>> playlistPreviewTracksProvider;

}  // namespace moravine
