#pragma once
// Track: the one record of a playable track that the whole application
// passes around (library lists, the queue, lyrics, downloads, casting), read
// from the server's JSON; TrackList: a page of tracks with the query's total;
// LyricSearchResult: one hit of the server's lyric search.
//
// Records have no equality of their own: code that needs to know whether two
// records are the same track compares their ids (sameTrack()).
//
// Reading is lenient: each field tries its own ordered key list and the first
// key whose value is not null wins (see track.cpp for the lists). Only a
// value of the wrong JSON type under a text field (title, path, ...) makes a
// map unreadable (json::JsonTypeError); a map without an id is not a track
// (TrackWithoutIdError, or nothing from tryFromJson). Wrong types under
// number, date, list, extension or format keys read as absent.
//
// Ids beginning "local:" (followed by a file path) name local audio files,
// ids beginning "audiobook:" audiobook chapters; the server never sees them.

#include <QDateTime>
#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace moravine {

// The map has no id (missing or null).
class TrackWithoutIdError : public std::runtime_error {
public:
    TrackWithoutIdError() : std::runtime_error("Track has no id") {}
};

struct Track {
    // The title of a track whose source gives none; display code localises it.
    static constexpr QLatin1StringView untitledTitle{"Untitled track"};

    Track(QString id, QString title) : id(std::move(id)), title(std::move(title)) {}

    QString id;
    QString title;
    std::optional<QString> artist;
    std::optional<QString> album;
    QStringList genres;  // empty when there are none
    std::optional<int> durationSeconds;  // a CUE track: its own length
    std::optional<int> sampleRateHz;
    std::optional<QString> streamUrl;
    std::optional<QString> artworkUrl;
    std::optional<QDateTime> addedAt;
    std::optional<QString> fileName;
    std::optional<QString> extension;  // lower-case, without the leading dot
    std::optional<QString> format;     // format or MIME type as the source names it
    std::optional<QString> path;       // storage path on the server
    std::optional<qint64> sizeBytes;
    std::optional<int> bitrateKbps;  // the stored bitrate
    std::optional<int> trackNumber;
    std::optional<int> discNumber;
    std::optional<qint64> cueOffsetMs;    // start inside the parent file
    std::optional<qint64> cueDurationMs;  // length of the CUE track
    std::optional<QString> parentPath;    // the audio file that holds a CUE track

    // Reads one server (or queue-store) map. Throws json::JsonTypeError when a
    // text field holds another JSON type and TrackWithoutIdError when there
    // is no id.
    static Track fromJson(const QJsonObject &json);
    // The same, but a map without an id gives nothing instead of throwing
    // (type errors still throw).
    static std::optional<Track> tryFromJson(const QJsonObject &json);
    // One item of a track list ("{...}") read straight from its bytes, as
    // TrackList::fromJsonBody reads it; nothing when it has no id or is not
    // in the form the scanner reads (type errors included).
    static std::optional<Track> fromJsonItem(QByteArrayView item);
};

// Whether two records stand for the same track.
inline bool sameTrack(const Track &a, const Track &b) { return a.id == b.id; }

// The tracks of a JSON list: map items through Track::tryFromJson, in order;
// items that are not maps are skipped, and so are maps without an id (logged
// once per list as a warning, module "tracks", action "track_without_id_skipped",
// with their count). A value that is not a list gives no tracks. Type errors
// of a track propagate.
QList<Track> readTrackItems(const QJsonValue &list);

// Equal artist, album and genre texts of a list made one shared string
// each: a library of 100,000 tracks holds a few thousand distinct values.
void shareRepeatedTexts(QList<Track> &tracks);

struct TrackList {
    QList<Track> tracks;  // in reply order
    int total = 0;        // tracks of the whole query on the server
    // Entries of the reply's list, those skipped (no id, not an object)
    // included: how far a page moves through the server's list.
    int entryCount = 0;

    // Never fails on the shape of the value: anything but a map reads as an
    // empty map; "tracks" through readTrackItems; "total" through the integer
    // reader, else the number of tracks read. Type errors of a track propagate.
    static TrackList fromJson(const QJsonValue &json);
    // The same from a reply's body. A body in the common form (see
    // JsonByteScanner) is read straight from its bytes, without building a
    // document; any other goes through `decode` and fromJson, so both ways
    // give the same list, and the same errors. Repeated artist, album and
    // genre texts come shared (shareRepeatedTexts).
    static TrackList fromJsonBody(const QByteArray &body, QJsonValue (*decode)(const QByteArray &));
};

struct LyricSearchResult {
    Track track;
    QString snippet;  // empty when the server sends none

    // Nothing when the value is not a map, its "track" is not a map, or that
    // track has no id. Type errors of the track propagate.
    static std::optional<LyricSearchResult> fromJson(const QJsonValue &json);
};

}  // namespace moravine
