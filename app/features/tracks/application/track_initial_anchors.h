#pragma once
// The initial-letter rail of the all-tracks list: its 27 letters (with the
// Chinese, Japanese and Korean initials the server reports) and where each
// letter's first track stands in the sorted list.

#include "library/data/tracks_api.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace moravine {

// "A" to "Z", then "#"; when descending, the same texts in reverse order.
// Initials in other scripts are never rail letters: the server files those
// tracks under "#".
QStringList trackInitialAlphabet(bool descending);

// One anchor per rail letter that has an entry, in rail order. The offset is
// the server's when it sent one, else the running count of the tracks under
// the letters before it. When two entries share a letter the later one wins;
// a CJK initial is a letter of its own; entries under other texts (lower
// case, digits, other scripts) are never anchors and never count.
QList<TrackInitialCount> resolveTrackInitialAnchors(const QList<TrackInitialCount> &initials, bool descending);

}  // namespace moravine
