/*
 * Reduces a parsed track list to compact rows and resolves those rows back to ids, texts and
 * records. A row points into one joined id string by offset and length, and into the list of
 * distinct texts by index. While building, looking up a new text marks the current row with an
 * empty record, which the loop replaces with a full copy once both of the row's texts are looked
 * up.
 */
#include "library/domain/library_group_index.h"

#include <algorithm>
#include <limits>

namespace moravine {

namespace {

// A copy that shares no data with `text` (the list it came from is freed
// right after, on another thread's heap).
QString ownCopy(const QString &text) { return QString(text.constData(), text.size()); }

std::optional<QString> ownCopy(const std::optional<QString> &text) {
    if (!text) return std::nullopt;
    return ownCopy(*text);
}

// Copied field by field because a plain copy would go on sharing the strings' data with the source
// list. A field not listed here keeps its default in the copy.
Track ownCopy(const Track &track) {
    Track copy(ownCopy(track.id), ownCopy(track.title));
    copy.artist = ownCopy(track.artist);
    copy.album = ownCopy(track.album);
    for (const QString &genre : track.genres) copy.genres.append(ownCopy(genre));
    copy.durationSeconds = track.durationSeconds;
    copy.sampleRateHz = track.sampleRateHz;
    copy.streamUrl = ownCopy(track.streamUrl);
    copy.artworkUrl = ownCopy(track.artworkUrl);
    copy.addedAt = track.addedAt;
    copy.fileName = ownCopy(track.fileName);
    copy.extension = ownCopy(track.extension);
    copy.format = ownCopy(track.format);
    copy.path = ownCopy(track.path);
    copy.sizeBytes = track.sizeBytes;
    copy.bitrateKbps = track.bitrateKbps;
    copy.trackNumber = track.trackNumber;
    copy.discNumber = track.discNumber;
    copy.cueOffsetMs = track.cueOffsetMs;
    copy.cueDurationMs = track.cueDurationMs;
    copy.parentPath = ownCopy(track.parentPath);
    return copy;
}

}  // namespace

QString LibraryGroupIndex::idAt(qsizetype row) const {
    if (row < 0 || row >= rows.size()) return {};
    const Row &r = rows.at(row);
    return ids.mid(r.idStart, r.idLength);
}

// A stored record wins over stored bytes. Bytes are parsed anew on each call and the result is not
// kept.
std::optional<Track> LibraryGroupIndex::firstTrack(qint32 row) const {
    if (const auto record = firstTracks.constFind(row); record != firstTracks.constEnd()) return *record;
    if (const auto item = firstItems.constFind(row); item != firstItems.constEnd()) return Track::fromJsonItem(*item);
    return std::nullopt;
}

std::optional<QString> LibraryGroupIndex::textAt(qint32 index) const {
    if (index < 0 || index >= texts.size()) return std::nullopt;
    return texts.at(index);
}

LibraryGroupIndex LibraryGroupIndex::fromTracks(const QList<Track> &tracks) {
    LibraryGroupIndex index;
    qsizetype idChars = 0;
    for (const Track &track : tracks) idChars += track.id.size();
    // Offsets are 32-bit: a list past that many id characters keeps its
    // first tracks only (some 50 million tracks).
    constexpr qsizetype kMaxChars = std::numeric_limits<qint32>::max();
    // Capped at the limit, as the loop below stops before the ids grow past it.
    index.ids.reserve(std::min(idChars, kMaxChars));
    index.rows.reserve(tracks.size());
    // Texts repeat and mostly share their data once parsed: each text's data
    // is looked up by its address first, by its characters only once.
    QHash<const QChar *, qint32> indexOfData;
    // For tracks (A, B), (A, C), (A, C) the texts become A, B, C at 0, 1, 2; rows 0 and 1 each
    // bring a new text and get a record, row 2 gets none.
    QHash<QString, qint32> textIndex;
    const auto indexOf = [&](const std::optional<QString> &text, qint32 row) -> qint32 {
        if (!text) return none;
        const QChar *data = text->isEmpty() ? nullptr : text->constData();
        if (data) {
            // The size must match too, since strings can start at one address with different
            // lengths. Addresses stay valid as keys because `tracks` keeps its strings alive
            // throughout.
            const auto byData = indexOfData.constFind(data);
            if (byData != indexOfData.constEnd() && index.texts.at(*byData).size() == text->size()) return *byData;
        }
        auto found = textIndex.constFind(*text);
        if (found != textIndex.constEnd()) {
            if (data) indexOfData.insert(data, *found);
            return *found;
        }
        const qint32 at = qint32(index.texts.size());
        index.texts.append(ownCopy(*text));
        textIndex.insert(index.texts.last(), at);
        if (data) indexOfData.insert(data, at);
        // Only a placeholder. When artist and album are both new, the second insert replaces the
        // first, so the row still has one entry.
        index.firstTracks.insert(row, Track(QString(), QString()));
        return at;
    };
    for (const Track &track : tracks) {
        // Tested before anything of the track is added, so ids and rows stay in step and the
        // 32-bit casts below cannot overflow.
        if (index.ids.size() + track.id.size() > kMaxChars) break;
        const qint32 row = qint32(index.rows.size());
        Row r;
        r.idStart = qint32(index.ids.size());
        r.idLength = qint32(track.id.size());
        index.ids.append(track.id);
        r.artist = indexOf(track.artist, row);
        r.album = indexOf(track.album, row);
        index.rows.append(r);
        // Done after both lookups, so the record is copied once per row at most, and not at all
        // for a row whose texts were already known.
        if (auto first = index.firstTracks.find(row); first != index.firstTracks.end()) *first = ownCopy(track);
    }
    index.texts.squeeze();
    return index;
}

}  // namespace moravine
