#pragma once
// The client of the server's lyric plug-in gateway: online lyric search,
// preview, apply and remove for one track, and the list of configured lyric
// providers.
//
//   GET    /api/v1/tracks/<id>/lyrics/remote/search                  30 s
//   GET    /api/v1/tracks/<id>/lyrics/remote/preview?candidate_id=   30 s
//   POST   /api/v1/tracks/<id>/lyrics/remote/apply {candidate_id,...} 30 s
//   DELETE /api/v1/tracks/<id>/lyrics/remote                         client default
//   GET    /api/v1/admin/lyrics/providers                            client default
//
// The track id is one encoded path segment. Every failure (transport,
// time-out, error status, a reply that is not a map, a known key with a
// value of the wrong kind) is thrown as ApiError; nothing is logged or
// retried here. After a successful apply the track's lyric endpoint returns
// the applied lyrics; after remove it no longer does.

#include "core/network/http_client.h"
#include "core/providers/provider.h"
#include "features/lyrics/domain/remote_lyrics.h"

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace moravine {

class LyricsPluginApi {
public:
    static constexpr std::chrono::milliseconds gatewayReceiveTimeout{30000};

    explicit LyricsPluginApi(std::shared_ptr<HttpClient> client) : _client(std::move(client)) {}
    virtual ~LyricsPluginApi() = default;

    virtual QCoro::Task<RemoteLyricsSearchResult> search(QString trackId) const;
    virtual QCoro::Task<RemoteLyricsDocument> preview(QString trackId, QString candidateId) const;
    // Without a document only the candidate id is sent.
    virtual QCoro::Task<AppliedExternalLyrics> apply(QString trackId, QString candidateId,
                                                     std::optional<RemoteLyricsDocument> document) const;
    virtual QCoro::Task<void> remove(QString trackId) const;
    virtual QCoro::Task<QList<LyricsPluginProvider>> providers() const;

private:
    std::shared_ptr<HttpClient> _client;
};

// Rebuilt when the shared HTTP client changes.
extern const Provider<LyricsPluginApi> lyricsPluginApiProvider;

}  // namespace moravine
