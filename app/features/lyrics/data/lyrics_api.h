#pragma once
// Reading a track's lyrics from the server.
//
// LyricsApi::fetchLyrics(id): first the cached-lyrics reader when one is set
// (its failure is logged as "cache_fallback" and skipped); then a local
// file's id ("local:...") has no server lyrics (empty content); otherwise
// GET /api/v1/tracks/<id>/lyrics on the shared client, the id as one encoded
// path segment. Every failure of the request is logged and thrown as
// ApiError (a malformed reply too).
//
// LyricsNotFoundFallbackApi answers a 404 with empty lyrics instead; the
// app binds lyricsApiProvider to it at start-up, so every lyric reader
// treats "no lyrics on the server" as empty lyrics.

#include "core/network/http_client.h"
#include "core/providers/provider.h"
#include "features/lyrics/domain/lyrics.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace moravine {

class LyricsApi {
public:
    // Lyrics kept on this device for a track, consulted before the server.
    using CachedLyricsReader = std::function<QCoro::Task<std::optional<Lyrics>>(QString trackId)>;

    explicit LyricsApi(std::shared_ptr<HttpClient> client, CachedLyricsReader cachedLyricsReader = {});
    virtual ~LyricsApi() = default;

    virtual QCoro::Task<Lyrics> fetchLyrics(QString trackId) const;

    bool hasCachedLyricsReader() const { return bool(_cachedLyricsReader); }

private:
    std::shared_ptr<HttpClient> _client;
    CachedLyricsReader _cachedLyricsReader;
};

class LyricsNotFoundFallbackApi : public LyricsApi {
public:
    using LyricsApi::LyricsApi;
    QCoro::Task<Lyrics> fetchLyrics(QString trackId) const override;
};

// Runs `load`; an ApiError with status 404 becomes empty lyrics for
// `trackId`, every other failure passes through.
QCoro::Task<Lyrics> loadLyricsAllowingNotFound(std::function<QCoro::Task<Lyrics>()> load, QString trackId);

// The lyrics API every lyric reader uses; rebuilt when the shared HTTP client
// changes. Its own definition is the plain API reading the offline cached
// lyrics of a track first (read once, not watched); the app's entry binds it
// to LyricsNotFoundFallbackApi without a cached-lyrics reader.
extern const Provider<LyricsApi> lyricsApiProvider;

}  // namespace moravine
