#pragma once
// Reading a track's lyrics from the server.
//
// LyricsApi::fetchLyrics(id): a local file's id ("local:...") has no server
// lyrics (empty content); otherwise GET /api/v1/tracks/<id>/lyrics on the
// shared client. Every failure is logged and thrown as ApiError (a malformed
// reply too).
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

namespace moravine {

class LyricsApi {
public:
    explicit LyricsApi(std::shared_ptr<HttpClient> client);
    virtual ~LyricsApi() = default;

    virtual QCoro::Task<Lyrics> fetchLyrics(QString trackId) const;

protected:
    QCoro::Task<Lyrics> fetchFromServer(QString trackId) const;

private:
    std::shared_ptr<HttpClient> _client;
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
// changes. Its own definition is the plain API; the app's entry binds it to
// LyricsNotFoundFallbackApi.
extern const Provider<LyricsApi> lyricsApiProvider;

}  // namespace moravine
