#pragma once
// Albums and artists of a library: the server keeps no records of them, so
// they are derived here from the tracks' album and artist texts. Names are
// grouped by their normalised form (trimmed, lower-cased), each group shown
// under the first written form met; the album disc split for the album page.
// Pure functions: no state, never fail.

#include "library/domain/track.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>

namespace moravine {

enum class TrackGroupType { album, artist };

struct TrackGroup {
    QString name;         // the first written form met, trimmed
    QList<Track> tracks;  // library order; never empty
};

// The grouping key: trimmed, locale-independent lower case; none is "".
QString normalizedGroupName(const std::optional<QString> &name);

// The album (artist) text of a track, or none.
const std::optional<QString> &groupNameOf(const Track &track, TrackGroupType type);

// Groups the tracks by their name (tracks with a blank name are left out),
// sorted by the lower-cased display name, compared by UTF-16 code units.
QList<TrackGroup> groupTracks(const QList<Track> &tracks, TrackGroupType type);

// The tracks whose name has the same normalised form as `name`, in order.
QList<Track> tracksOfGroup(const QList<Track> &tracks, TrackGroupType type, const QString &name);

// The trimmed, non-blank texts, first written form of each normalised value,
// in order of first appearance.
QStringList uniqueGroupValues(const QList<std::optional<QString>> &values);

// disc number -> the disc's tracks. A missing disc number, or one below 1,
// counts as disc 1; discs ascend; within a disc numbered tracks come first
// by number, then the unnumbered (missing or 0) ones; ties keep their order.
std::map<int, QList<Track>> discGroupsOf(const QList<Track> &tracks);

// The tracks of one album in the order it is listed and played: by disc,
// then by track number as discGroupsOf orders each disc.
QList<Track> inAlbumOrder(const QList<Track> &tracks);

}  // namespace moravine
