/*
 * Builds the letter rail of a sorted track list and works out where each letter's tracks start.
 * The resolver walks the alphabet in the rail's direction, so positions add up in list order.
 */
#include "features/tracks/application/track_initial_anchors.h"

#include <QHash>

#include <algorithm>

namespace moravine {

QStringList trackInitialAlphabet(bool descending) {
    QStringList letters;
    letters.reserve(27);
    for (char16_t c = u'A'; c <= u'Z'; ++c) letters.append(QString(QChar(c)));
    letters.append(QStringLiteral("#"));
    if (descending) std::reverse(letters.begin(), letters.end());
    return letters;
}

QList<TrackInitialCount> resolveTrackInitialAnchors(const QList<TrackInitialCount> &initials, bool descending) {
    QHash<QString, TrackInitialCount> byInitial;
    for (const TrackInitialCount &entry : initials) byInitial.insert(entry.initial, entry);
    QList<TrackInitialCount> anchors;
    int runningSum = 0;
    for (const QString &letter : trackInitialAlphabet(descending)) {
        const auto it = byInitial.constFind(letter);
        if (it == byInitial.constEnd()) continue;
        TrackInitialCount anchor = *it;
        if (!anchor.offset) anchor.offset = runningSum;
        anchors.append(anchor);
        // The sum also grows past letters with a server offset. Without offsets, A 3 and C 2 put C
        // at 3, or A at 2 when descending.
        runningSum += it->count;
    }
    return anchors;
}

}  // namespace moravine
