#pragma once
// The files of this computer the scrape page works on: their scanned
// records, and where chosen metadata of theirs is written (this computer's
// records; the server never sees them). The scrape feature owns this port;
// the local music feature defines the provider over its controller
// (features/local_music/application/local_scrape_tracks_binding.cpp).

#include "core/providers/provider.h"
#include "features/scrape/domain/scrape_models.h"
#include "library/domain/track.h"

#include <QList>
#include <QString>

#include <optional>

namespace moravine {

class LocalScrapeTracks {
public:
    virtual ~LocalScrapeTracks() = default;
    // The track of that "local:" id, when a scan found it.
    virtual std::optional<Track> scannedTrack(const QString &trackId) const = 0;
    // Applies the chosen fields of `candidate` to the scanned `track`.
    virtual ScrapeApplyResult applyScrapedMetadata(const ScrapeCandidate &candidate, const QList<ScrapeField> &fields,
                                                   const Track &track) = 0;
};

extern const Provider<LocalScrapeTracks> localScrapeTracksProvider;

}  // namespace moravine
