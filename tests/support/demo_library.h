#pragma once
// A generated music library served by the fake server: the track endpoints
// with paging, search, sorting, ids=, the ordered id list, initial-letter
// counts, lyric search, metadata edits, hidden tracks and playback-failure
// reports. Deterministic: the same count gives the same tracks.
//
//   auto library = registerDemoLibraryRoutes(server, 1000);
//   library->trackId(0)   // "trk-000001"
//
// Tracks belong to library "1" (four in five) or "2" (the rest); a request
// without library_id lists both. Hidden tracks are left out of every list.
//
// GET /api/v1/tracks answers, by its parameters:
//   ids=a,b,c            the known ones of these tracks, in the order asked;
//   limit= (and offset=) one page of the filtered, sorted list with its total;
//   neither              the whole library, unpaged.
// query= matches title, artist or album (any case); sort= is title, artist,
// album or created; order= is asc or desc. A limit outside 1..500, a
// negative offset or an unknown sort or order answers 400. More than 200
// ids answers 400 too.
//
// GET /api/v1/libraries lists "1" (Demo Music) and "2" (Demo Archive), both
// music libraries with their visible track counts, and "3" (Demo Videos), a
// music-video library without tracks.

#include "support/fake_moravine_server.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace moravine::test {

class DemoLibrary {
public:
    explicit DemoLibrary(int trackCount);

    int trackCount() const { return int(_tracks.size()); }
    static QString trackId(int index);
    // The track's JSON as the server sends it.
    QJsonObject track(int index) const { return _tracks.at(index); }
    std::optional<int> indexOf(const QString &id) const;

    // Indexes of the visible tracks of the library (all when libraryId is
    // empty), matching the query, in the sort order.
    QList<int> select(const QString &libraryId, const QString &query, const QString &sort,
                      const QString &order) const;

    const QSet<QString> &hiddenIds() const { return _hidden; }
    void hide(const QString &id) {
        _hidden.insert(id);
        ++_revision;
    }
    void restore(const QString &id) {
        _hidden.remove(id);
        ++_revision;
    }
    // Applies a metadata edit (title, artist, album, genre) to a track.
    void updateTrack(int index, const QJsonObject &fields);
    // The edits applied so far, by track id: the last value of each field.
    const QHash<QString, QJsonObject> &editedFields() const { return _edits; }
    // Sets (or, with an undefined value, removes) one field of a track as
    // the server sends it.
    void setTrackField(int index, const QString &key, const QJsonValue &value);

    // Who may edit metadata: when set and it answers false for a request,
    // the edit is refused with 403 (only administrators edit on a real
    // server). Unset: every request may.
    std::function<bool(const RecordedRequest &)> canEditMetadata;

    // The first letter a track sorts under for the sort key: an upper-case
    // letter, "#" for digits and marks, or the character itself.
    static QString initialOf(const QString &value);
    QString sortValue(int index, const QString &sort) const;
    QString lyricsOf(int index) const;

    // The answers of the list endpoints, for tests that wrap them (to delay
    // or fail some requests).
    HttpResponse answerTracks(const RecordedRequest &request);
    HttpResponse answerIds(const RecordedRequest &request);
    HttpResponse answerInitials(const RecordedRequest &request);

private:
    QList<QJsonObject> _tracks;
    QHash<QString, int> _indexById;
    QSet<QString> _hidden;
    QHash<QString, QJsonObject> _edits;
    int _revision = 0;  // changes whenever a track or the hidden set changes

    struct Selection {
        QString key;
        QList<int> indexes;
    };
    mutable std::optional<Selection> _lastSelection;

public:
    // The unpaged list's reply for a library, kept until the library
    // changes: a server answers it from what it has at hand, and building
    // 100,000 tracks' worth of JSON again for every ask would make the fake
    // server, not the client, the slow part of a large-library run.
    QByteArray wholeListReply(const QString &libraryId) const;

private:
    struct WholeList {
        QString key;
        QByteArray body;
    };
    mutable std::optional<WholeList> _lastWholeList;
};

// Registers the library's routes on `server` and gives the library, so that
// tests can look at it or change it.
std::shared_ptr<DemoLibrary> registerDemoLibraryRoutes(FakeMoravineServer &server, int trackCount = 240);

}  // namespace moravine::test
