#pragma once
// Favourites and playlists may hold files of this computer ("local:" + a
// path). The server never knows them, so their tracks come from the local
// library through this port; local_music defines its provider.

#include "library/domain/track.h"

#include "core/providers/provider.h"

#include <QObject>
#include <QString>

#include <optional>

namespace moravine {

class CollectionLocalTracks : public QObject {
    Q_OBJECT
public:
    ~CollectionLocalTracks() override = default;
    // The scanned track with this "local:" id; none for a file the library
    // no longer lists.
    virtual std::optional<Track> localTrack(const QString &trackId) const = 0;

Q_SIGNALS:
    // The local library's tracks changed.
    void changed();
};

// Bound to the change signal: the collections' track lists load again
// when the local library changes.
extern const Provider<CollectionLocalTracks> collectionLocalTracksProvider;

bool isLocalCollectionTrack(const QString &trackId);

}  // namespace moravine
