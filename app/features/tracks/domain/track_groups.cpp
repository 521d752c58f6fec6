/*
 * Derives albums, artists and disc order from plain track lists. Grouping and lookup normalise
 * names in the same way, so a group's displayed name finds its tracks again whatever its case or
 * outer blanks. Disc splitting feeds the album order, which joins the sorted discs into one list.
 */
#include "features/tracks/domain/track_groups.h"

#include <QHash>

#include <algorithm>

namespace moravine {

QString normalizedGroupName(const std::optional<QString> &name) {
    if (!name) return {};
    // QString::toLower is Unicode's default (locale-independent) case mapping.
    return name->trimmed().toLower();
}

// The result refers into the track itself, so it must not be used after the track is gone.
const std::optional<QString> &groupNameOf(const Track &track, TrackGroupType type) {
    return type == TrackGroupType::album ? track.album : track.artist;
}

QList<TrackGroup> groupTracks(const QList<Track> &tracks, TrackGroupType type) {
    QList<TrackGroup> groups;
    // Holds positions, not pointers, since appending may move the groups. The sort below makes
    // these positions stale, so it has to come last.
    QHash<QString, qsizetype> indexByKey;
    for (const Track &track : tracks) {
        const std::optional<QString> &name = groupNameOf(track, type);
        const QString trimmed = name ? name->trimmed() : QString();
        if (trimmed.isEmpty()) continue;
        const QString key = trimmed.toLower();
        const auto found = indexByKey.constFind(key);
        if (found == indexByKey.constEnd()) {
            indexByKey.insert(key, groups.size());
            // " Abba " followed by "ABBA" gives one group named "Abba" with both tracks.
            groups.append(TrackGroup{trimmed, {track}});
        } else {
            groups[*found].tracks.append(track);
        }
    }
    // QString's operator< compares UTF-16 code units; a prefix sorts first.
    std::stable_sort(groups.begin(), groups.end(), [](const TrackGroup &a, const TrackGroup &b) {
        return a.name.toLower() < b.name.toLower();
    });
    return groups;
}

QList<Track> tracksOfGroup(const QList<Track> &tracks, TrackGroupType type, const QString &name) {
    const QString key = normalizedGroupName(name);
    QList<Track> matching;
    // A blank name matches nothing; without this return it would collect every track that has no
    // name.
    if (key.isEmpty()) return matching;
    for (const Track &track : tracks)
        if (normalizedGroupName(groupNameOf(track, type)) == key) matching.append(track);
    return matching;
}

QStringList uniqueGroupValues(const QList<std::optional<QString>> &values) {
    QStringList unique;
    QStringList seen;
    for (const std::optional<QString> &value : values) {
        const QString trimmed = value ? value->trimmed() : QString();
        if (trimmed.isEmpty()) continue;
        const QString key = trimmed.toLower();
        if (seen.contains(key)) continue;
        seen.append(key);
        unique.append(trimmed);
    }
    return unique;
}

std::map<int, QList<Track>> discGroupsOf(const QList<Track> &tracks) {
    std::map<int, QList<Track>> discs;
    for (const Track &track : tracks) {
        const int disc = track.discNumber && *track.discNumber >= 1 ? *track.discNumber : 1;
        discs[disc].append(track);
    }
    for (auto &[disc, list] : discs) {
        std::stable_sort(list.begin(), list.end(), [](const Track &a, const Track &b) {
            // Numbers 3, none, 1, 0 come out as 1, 3, none, 0. Two unnumbered tracks compare as
            // equal, which leaves them in list order.
            const bool aNumbered = a.trackNumber && *a.trackNumber != 0;
            const bool bNumbered = b.trackNumber && *b.trackNumber != 0;
            if (aNumbered != bNumbered) return aNumbered;
            if (!aNumbered) return false;
            return *a.trackNumber < *b.trackNumber;
        });
    }
    return discs;
}

QList<Track> inAlbumOrder(const QList<Track> &tracks) {
    QList<Track> ordered;
    ordered.reserve(tracks.size());
    // The map iterates by ascending disc number, so joining its lists is enough.
    for (const auto &[disc, list] : discGroupsOf(tracks)) ordered += list;
    return ordered;
}

}  // namespace moravine
