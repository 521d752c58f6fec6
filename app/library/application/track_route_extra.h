#pragma once
// The track a route was opened for, carried as the navigation's extra value
// (the details page shows it at once, before its own fetch returns).

#include "library/domain/track.h"

#include <QMetaType>
#include <QVariant>

#include <optional>

namespace moravine {

struct TrackRouteExtra {
    std::optional<Track> track;

    static QVariant wrap(const Track &track);
    // The track of an extra that is a TrackRouteExtra; none for any other value.
    static std::optional<Track> unwrap(const QVariant &extra);
};

}  // namespace moravine

// Declared before the first use of the type in a QVariant: an optimising
// build instantiates the metatype id at the first use.
Q_DECLARE_METATYPE(moravine::TrackRouteExtra)

namespace moravine {

inline QVariant TrackRouteExtra::wrap(const Track &track) { return QVariant::fromValue(TrackRouteExtra{track}); }

inline std::optional<Track> TrackRouteExtra::unwrap(const QVariant &extra) {
    if (extra.metaType() != QMetaType::fromType<TrackRouteExtra>()) return std::nullopt;
    return extra.value<TrackRouteExtra>().track;
}

}  // namespace moravine
