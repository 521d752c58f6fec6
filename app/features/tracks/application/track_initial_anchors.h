#pragma once
// The initial-letter rail of the all-tracks list: its 27 letters (with the
// Chinese, Japanese and Korean initials the server reports) and where each
// letter's first track stands in the sorted list.

#include "library/data/tracks_api.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace moravine {

// "A" to "Z", then the given CJK initials in code point order, then "#";
// when descending, the same texts in reverse order.
QStringList trackInitialAlphabet(bool descending, const QStringList &cjkInitials = {});

// The distinct initials among `initials` that are one Han, kana, Hangul or
// Bopomofo character ("夜", "海"), in code point order.
QStringList cjkInitialsOf(const QList<TrackInitialCount> &initials);

// One anchor per rail letter that has an entry, in rail order. The offset is
// the server's when it sent one, else the running count of the tracks under
// the letters before it. When two entries share a letter the later one wins;
// a CJK initial is a letter of its own; entries under other texts (lower
// case, digits, other scripts) are never anchors and never count.
QList<TrackInitialCount> resolveTrackInitialAnchors(const QList<TrackInitialCount> &initials, bool descending);

}  // namespace moravine
