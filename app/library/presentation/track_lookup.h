#pragma once
// TrackLookup: a page that shows tracks finds one of them by id, whole (its
// artist, album, duration and format). A control that is given only a
// track id and the page (a download button beside a row) asks the page for
// the track it acts on.
//
//   class AlbumPage : public QObject, public TrackLookup {
//       std::optional<Track> lookupTrack(const QString &trackId) const override;
//   };
//   if (auto *lookup = dynamic_cast<const TrackLookup *>(page)) track = lookup->lookupTrack(id);

#include "library/domain/track.h"

#include <QString>

#include <optional>

namespace moravine {

class TrackLookup {
public:
    virtual ~TrackLookup() = default;
    // The shown track with that id, or none when the page does not show it.
    virtual std::optional<Track> lookupTrack(const QString &trackId) const = 0;
};

}  // namespace moravine
