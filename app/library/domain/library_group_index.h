#pragma once
// LibraryGroupIndex: the whole library as the album and artist lists need
// it, and no more: each track's id and the indexes of its artist and album
// texts, every distinct text held once, and of only the first track of each
// text the full record (a list card's cover, placeholder and row): read
// from a reply, its item's bytes as they stood, read into a record only
// when a card shows it. A library of 100,000 tracks holds some 10 MB this
// way, against some 150 MB as records.
//
// Built off the GUI thread, from a reply's bytes (fromJsonBody) or from a
// parsed list (fromTracks); everything it holds is its own, so freeing the
// reply or the list frees all of it.

#include "library/domain/library_group_tally.h"
#include "library/domain/track.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace moravine {

struct LibraryGroupIndex {
    static constexpr qint32 none = -1;
    struct Row {
        qint32 idStart = 0;   // in `ids`
        qint32 idLength = 0;
        qint32 artist = none; // in `texts`
        qint32 album = none;
    };

    QString ids;        // every track's id, one after the other
    QStringList texts;  // the distinct artist and album texts as written
    QList<Row> rows;    // one a track, in the library's order
    // Row -> its track, for the first row of each text: the record when
    // made from records, else the item's bytes.
    QHash<qint32, Track> firstTracks;
    QHash<qint32, QByteArray> firstItems;
    // The albums and artists of these rows, when tallied as they were read
    // (a reply's bytes); else nothing, and a list tallies them in one pass.
    std::shared_ptr<const LibraryGroupTally> groups;

    qsizetype size() const { return rows.size(); }
    QString idAt(qsizetype row) const;
    // The text of an index (none: nothing).
    std::optional<QString> textAt(qint32 index) const;
    // The album (artist) text of a row.
    qint32 textOf(const Row &row, bool album) const { return album ? row.album : row.artist; }
    // The rows of firstTracks and firstItems, and the record of one (read
    // from its bytes; nothing when they do not read as a record).
    QList<qint32> firstRows() const { return firstTracks.keys() + firstItems.keys(); }
    std::optional<Track> firstTrack(qint32 row) const;

    static LibraryGroupIndex fromTracks(const QList<Track> &tracks);
    // The same straight from the bytes of a track-list reply ({"tracks":
    // [...], ...}): each item's id, artist and album only, and the bytes of
    // the first item of each text; no record is made. Large replies are read
    // by several threads at once. Nothing when the body is not in the form
    // the scanner reads: the caller then reads the list whole, which gives
    // the answer (or the error) for such a body.
    static std::optional<LibraryGroupIndex> fromJsonBody(QByteArrayView body);
};

}  // namespace moravine
