#pragma once
// TracksApi: the client of the server's track endpoints: paged and unpaged
// track lists of a library, tracks by id (in batches of 50), the ordered id
// list, initial-letter counts, lyric full-text search, metadata edits and
// the user's hidden tracks. TrackPlaybackFailureApi reports a track that
// failed to play.
//
// Every call goes through the shared HTTP client and fails with ApiError
// (searchLyrics lets a failure that is not the client's pass unchanged;
// reportFailure never fails). Log entries use the module "tracks".
//
// All calls may outlive the API object that started them: they keep the
// client alive themselves.

#include "core/network/http_request.h"
#include "core/providers/provider.h"
#include "library/domain/library_group_index.h"
#include "library/domain/track.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

class HttpClient;

// Whether the id stands for every library: absent, blank, or (trimmed, any
// case) "all", "__all__" or "*".
bool isAllLibrariesId(const std::optional<QString> &libraryId);
// The library_id to send: nothing for an all-libraries id, else the trimmed id.
std::optional<QString> libraryQueryParameter(const std::optional<QString> &libraryId);

// One page of the track list.
struct TrackPageRequest {
    int limit = 100;
    int offset = 0;
    QString query;                     // sent untrimmed when not blank
    std::optional<QString> sort;       // "title", "artist", "album" or "created"
    std::optional<QString> order;      // "asc" or "desc"
    std::optional<QString> libraryId;  // an all-libraries id lists every library

    // limit, offset, then query, sort and order when not blank, then library_id.
    HttpQueryItems queryParameters() const;
};

struct TracksPageResult {
    TrackList trackList;
    bool isFallback = false;  // the unpaged list answered instead of a page
};

struct TrackInitialCount {
    QString initial;  // the initial as the server groups it
    int count = 0;    // tracks under it
    std::optional<int> offset;       // index of its first track in the sorted list
    std::optional<QString> trackId;  // id of that first track
};

struct TrackInitialsResponse {
    bool ready = false;
    QList<TrackInitialCount> initials;  // in reply order
};

// The four values of an initials request; keys a family of providers.
struct TrackInitialsRequest {
    QString query;
    QString sort;
    QString order;
    QString libraryId;

    friend bool operator==(const TrackInitialsRequest &, const TrackInitialsRequest &) = default;
    friend auto operator<=>(const TrackInitialsRequest &a, const TrackInitialsRequest &b) {
        if (const int c = QString::compare(a.query, b.query); c != 0) return c <=> 0;
        if (const int c = QString::compare(a.sort, b.sort); c != 0) return c <=> 0;
        if (const int c = QString::compare(a.order, b.order); c != 0) return c <=> 0;
        return QString::compare(a.libraryId, b.libraryId) <=> 0;
    }
};
size_t qHash(const TrackInitialsRequest &request, size_t seed = 0);

class TracksApi {
public:
    // Tracks fetched by id per request.
    static constexpr int idBatchSize = 50;

    explicit TracksApi(std::shared_ptr<HttpClient> client);

    // One page. A server that cannot page (404, 405 or 501) answers with the
    // whole unfiltered library instead (isFallback true); any other failure,
    // a 400 for a bad parameter included, is an ApiError.
    QCoro::Task<TracksPageResult> fetchTracksPage(TrackPageRequest request) const;
    // Every track of the library, unpaged.
    QCoro::Task<TrackList> fetchTracks(std::optional<QString> libraryId = std::nullopt) const;
    // The tracks of the ids (trimmed, blanks dropped, repeats kept) in the
    // server's order, fetched 50 ids at a time, one request after another.
    QCoro::Task<QList<Track>> fetchTracksByIds(QStringList ids) const;
    // The tracks of the distinct ids in the order of the ids; ids the server
    // does not know are left out. Up to 4 requests of 50 ids go at once.
    QCoro::Task<QList<Track>> fetchAllTracksByIds(QStringList ids) const;
    // The library's ids in the server's order.
    QCoro::Task<QStringList> fetchTrackIds(std::optional<QString> libraryId = std::nullopt,
                                           std::optional<QString> query = std::nullopt,
                                           std::optional<QString> sort = std::nullopt,
                                           std::optional<QString> order = std::nullopt) const;
    // Every track of the library in one request (the unpaged list, in the
    // server's order), equal artist/album/genre texts shared. A server
    // without the unpaged list (404, 405, 501) is read through the id list
    // and its batches instead: id order, total the number of ids.
    QCoro::Task<TrackList> fetchAllTracks(std::optional<QString> libraryId = std::nullopt) const;
    // The same list in its compact form (LibraryGroupIndex), read off the
    // window's thread straight from the reply's bytes: no record is made for
    // most tracks. A large reply is read as it arrives (LibraryGroupStream)
    // and its body never kept whole. A reply the scanner does not read is
    // asked for again and read whole instead, with the same result or error
    // as fetchAllTracks.
    QCoro::Task<LibraryGroupIndex> fetchLibraryGroupIndex(std::optional<QString> libraryId = std::nullopt) const;
    QCoro::Task<TrackInitialsResponse> fetchTrackInitials(QString libraryId, QString order, QString query,
                                                          QString sort) const;
    // No request for a query of fewer than 3 characters.
    QCoro::Task<QList<LyricSearchResult>> searchLyrics(std::optional<QString> libraryId, QString query) const;
    // The track editor sends "title", "artist", "album" and "genre".
    QCoro::Task<Track> updateMetadata(QString trackId, QJsonObject fields) const;

    QCoro::Task<void> hideTrack(QString trackId) const;
    QCoro::Task<void> restoreHiddenTrack(QString trackId) const;
    QCoro::Task<QStringList> fetchHiddenTrackIds() const;
    QCoro::Task<QList<Track>> fetchHiddenTracks() const;
    // One DELETE per hidden id, in order; the first failure ends it.
    QCoro::Task<void> restoreAllHiddenTracks() const;

    const std::shared_ptr<HttpClient> &client() const { return _client; }

private:
    std::shared_ptr<HttpClient> _client;
};

class TrackPlaybackFailureApi {
public:
    explicit TrackPlaybackFailureApi(std::shared_ptr<HttpClient> client);

    // Tells the server that the track failed to play. Local and audiobook ids
    // and blank ids send nothing; failures are logged and swallowed.
    QCoro::Task<void> reportFailure(QString trackId, QString message) const;

private:
    std::shared_ptr<HttpClient> _client;
};

// The path segment of a track id: percent-encoded as one URI component.
QString trackIdPathSegment(const QString &trackId);

// Both are built on the shared HTTP client and rebuilt with it.
extern const Provider<TracksApi> tracksApiProvider;
extern const Provider<TrackPlaybackFailureApi> trackPlaybackFailureApiProvider;

}  // namespace moravine
