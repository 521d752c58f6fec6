#include "library/domain/track_sorting.h"

#include <algorithm>
#include <vector>

namespace moravine {

namespace {

// The time as ISO-8601 text with milliseconds, "Z" for UTC.
QString isoText(const QDateTime &time) {
    QString text = time.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
    if (time.timeSpec() == Qt::UTC) text.append(QLatin1Char('Z'));
    return text;
}

QString valueFor(const Track &track, TrackSortField field) {
    switch (field) {
    case TrackSortField::title:
        return track.title;
    case TrackSortField::artist:
        return track.artist.value_or(QString());
    case TrackSortField::album:
        return track.album.value_or(QString());
    case TrackSortField::created:
        if (track.addedAt) return isoText(*track.addedAt);
        return track.path.value_or(QString());
    }
    return {};
}

struct SortEntry {
    QString key;  // trimmed and lower-cased; empty for blank and absent values
    qsizetype position;
};

}  // namespace

QList<Track> sortTracks(const QList<Track> &tracks, TrackSortField field, TrackSortDirection direction) {
    std::vector<SortEntry> entries;
    entries.reserve(size_t(tracks.size()));
    for (qsizetype i = 0; i < tracks.size(); ++i)
        entries.push_back({valueFor(tracks[i], field).trimmed().toLower(), i});

    const bool descending = direction == TrackSortDirection::descending;
    // Blank values last; equal values keep input order (stable sort); only
    // the order of two non-blank values depends on the direction.
    std::stable_sort(entries.begin(), entries.end(), [descending](const SortEntry &a, const SortEntry &b) {
        const bool aBlank = a.key.isEmpty();
        const bool bBlank = b.key.isEmpty();
        if (aBlank || bBlank) return !aBlank && bBlank;
        const int c = QStringView(a.key).compare(QStringView(b.key));
        return descending ? c > 0 : c < 0;
    });

    QList<Track> sorted;
    sorted.reserve(tracks.size());
    for (const SortEntry &entry : entries) sorted.append(tracks[entry.position]);
    return sorted;
}

}  // namespace moravine
