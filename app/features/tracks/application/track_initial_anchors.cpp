#include "features/tracks/application/track_initial_anchors.h"

#include <QHash>

#include <algorithm>

namespace moravine {

namespace {

bool isCjkInitial(const QString &text) {
    if (text.isEmpty()) return false;
    const QList<uint> points = text.toUcs4();
    if (points.size() != 1) return false;
    switch (QChar::script(points.front())) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Hangul:
    case QChar::Script_Bopomofo: return true;
    default: return false;
    }
}

}  // namespace

QStringList cjkInitialsOf(const QList<TrackInitialCount> &initials) {
    QStringList found;
    for (const TrackInitialCount &entry : initials)
        if (isCjkInitial(entry.initial) && !found.contains(entry.initial)) found.append(entry.initial);
    std::sort(found.begin(), found.end(), [](const QString &a, const QString &b) { return a.toUcs4() < b.toUcs4(); });
    return found;
}

QStringList trackInitialAlphabet(bool descending, const QStringList &cjkInitials) {
    QStringList letters;
    letters.reserve(27 + cjkInitials.size());
    for (char16_t c = u'A'; c <= u'Z'; ++c) letters.append(QString(QChar(c)));
    letters.append(cjkInitials);
    letters.append(QStringLiteral("#"));
    if (descending) std::reverse(letters.begin(), letters.end());
    return letters;
}

QList<TrackInitialCount> resolveTrackInitialAnchors(const QList<TrackInitialCount> &initials, bool descending) {
    QHash<QString, TrackInitialCount> byInitial;
    for (const TrackInitialCount &entry : initials) byInitial.insert(entry.initial, entry);
    QList<TrackInitialCount> anchors;
    int runningSum = 0;
    for (const QString &letter : trackInitialAlphabet(descending, cjkInitialsOf(initials))) {
        const auto it = byInitial.constFind(letter);
        if (it == byInitial.constEnd()) continue;
        TrackInitialCount anchor = *it;
        if (!anchor.offset) anchor.offset = runningSum;
        anchors.append(anchor);
        runningSum += it->count;
    }
    return anchors;
}

}  // namespace moravine
