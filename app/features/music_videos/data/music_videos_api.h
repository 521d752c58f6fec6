#pragma once
// The server's music-video endpoints for every signed-in user, and the
// management endpoints of the video manage sheet (MvAdminApi, below).
//
//   GET    /api/v1/mv/list?library_id&artist&album&q&ktv_only&unlinked_only&sort&limit&offset=0
//   GET    /api/v1/mv/{id}                        then GET /api/v1/mv/{id}/subtitles
//   GET    /api/v1/mv/{id}/subtitles?include=text  the subtitle text
//   GET    /api/v1/mv/overview[?library_id]
//   GET    /api/v1/tracks/{id}/mvs                the track's links
//   POST   /api/v1/tracks/{id}/mvs/link           {"mv_id", "is_primary": true, "sync_offset_ms": 0}
//   PATCH  /api/v1/tracks/{id}/mvs/link/{mv}      {"is_primary"?, "sync_offset_ms"?}
//   DELETE /api/v1/tracks/{id}/mvs/link/{mv}
//
// Every id placed into a path is percent-encoded as one path segment, so an
// id holding "/", "?" or "#" cannot change which endpoint is asked; an id
// made only of dots is refused before anything is sent. Every failure (the
// exchange, the status, an answer that cannot be read) reaches the caller as
// ApiError, except the subtitle text, which is none on any failure. An
// answer body that is not a JSON object reads as an empty object.

#include "core/providers/provider.h"
#include "library/domain/music_video.h"
#include "features/music_videos/domain/mv_admin_records.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace moravine {

class HttpClient;

// An id as one percent-encoded path segment (a URI component). Throws
// ApiError for an id made only of dots, which no escape keeps from being
// read as a step up the path.
QString musicVideoPathSegment(const QString &id);

struct MusicVideoListRequest {
    QString search;
    int limit = 200;
    std::optional<QString> libraryId;
    std::optional<QString> artist;
    std::optional<QString> album;
    bool ktvOnly = false;
    bool unlinkedOnly = false;
    std::optional<QString> sort;
};

class MusicVideosApi {
public:
    virtual ~MusicVideosApi() = default;

    virtual QCoro::Task<MusicVideoListPage> list(MusicVideoListRequest request) = 0;
    // The id is trimmed; a blank id fails with "mv_id is required" at once.
    // The subtitle listing is asked for as well and its failure ignored.
    virtual QCoro::Task<MusicVideoDetail> detail(QString mvId) = 0;
    // The subtitle text when the answer's "content" is text that is not
    // blank (returned as sent); none otherwise and on any failure.
    virtual QCoro::Task<std::optional<QString>> subtitleText(QString mvId) = 0;
    // The id is trimmed; a blank id gives an empty list without a request.
    virtual QCoro::Task<QList<MusicVideoLink>> trackLinks(QString trackId) = 0;
    virtual QCoro::Task<MusicVideoLink> link(QString trackId, QString mvId) = 0;
    virtual QCoro::Task<MusicVideoLink> updateLink(QString trackId, QString mvId, std::optional<bool> isPrimary,
                                                   std::optional<qint64> syncOffsetMs) = 0;
    virtual QCoro::Task<void> unlink(QString trackId, QString mvId) = 0;
    virtual QCoro::Task<MusicVideoOverview> overview(std::optional<QString> libraryId) = 0;
};

class HttpMusicVideosApi : public MusicVideosApi {
public:
    explicit HttpMusicVideosApi(std::shared_ptr<HttpClient> client);

    QCoro::Task<MusicVideoListPage> list(MusicVideoListRequest request) override;
    QCoro::Task<MusicVideoDetail> detail(QString mvId) override;
    QCoro::Task<std::optional<QString>> subtitleText(QString mvId) override;
    QCoro::Task<QList<MusicVideoLink>> trackLinks(QString trackId) override;
    QCoro::Task<MusicVideoLink> link(QString trackId, QString mvId) override;
    QCoro::Task<MusicVideoLink> updateLink(QString trackId, QString mvId, std::optional<bool> isPrimary,
                                           std::optional<qint64> syncOffsetMs) override;
    QCoro::Task<void> unlink(QString trackId, QString mvId) override;
    QCoro::Task<MusicVideoOverview> overview(std::optional<QString> libraryId) override;

private:
    std::shared_ptr<HttpClient> _client;
};

// Management of one video. A user without the contribute permission on the
// video's library gets ApiError with status 403.
//
//   GET   /api/v1/mv/{id}/tracks          {"items": [linked track]}
//   POST  /api/v1/mv/{id}/scrape/search   {"title"?, "limit": 10}
//   POST  /api/v1/mv/{id}/scrape/apply    {"candidate": {...}}
//   PATCH /api/v1/mv/{id}                 {"title", "artist", "album", "version_tag", "release_year"?}
class MvAdminApi {
public:
    virtual ~MvAdminApi() = default;

    virtual QCoro::Task<QList<MvLinkedTrack>> linkedTracks(QString mvId) = 0;
    // The title goes along trimmed, only when it is not blank.
    virtual QCoro::Task<MvCandidateSearchResult> searchCandidates(QString mvId, QString title) = 0;
    virtual QCoro::Task<MusicVideo> applyCandidate(QString mvId, MvCandidate candidate) = 0;
    virtual QCoro::Task<MusicVideo> updateMetadata(QString mvId, QString title, QString artist, QString album,
                                                   QString versionTag, std::optional<int> releaseYear) = 0;
};

class HttpMvAdminApi : public MvAdminApi {
public:
    explicit HttpMvAdminApi(std::shared_ptr<HttpClient> client);

    QCoro::Task<QList<MvLinkedTrack>> linkedTracks(QString mvId) override;
    QCoro::Task<MvCandidateSearchResult> searchCandidates(QString mvId, QString title) override;
    QCoro::Task<MusicVideo> applyCandidate(QString mvId, MvCandidate candidate) override;
    QCoro::Task<MusicVideo> updateMetadata(QString mvId, QString title, QString artist, QString album,
                                           QString versionTag, std::optional<int> releaseYear) override;

private:
    std::shared_ptr<HttpClient> _client;
};

// Both made again when the shared HTTP client is replaced.
extern const Provider<MusicVideosApi> musicVideosApiProvider;
extern const Provider<MvAdminApi> mvAdminApiProvider;

}  // namespace moravine
