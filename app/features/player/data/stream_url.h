#pragma once
// How a server track is played: the stream URL, the relay cookie the engine
// sends with it, and the probe that asks where a server-side seek started.
//
// The URL carries a credential (`access_token`). It is handed to the engine
// and kept as the current source, but never logged or shown: pass it
// through redactSensitiveUrl() first.

#include "core/config/server_config.h"
#include "core/network/http_client.h"
#include "features/player/data/audio_player_backend.h"
#include "features/player/domain/playback_settings.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

class HttpCancelToken;

struct TrackStreamOptions {
    std::optional<qint64> startMs;    // server-side seek: where the stream starts
    std::optional<qint64> seekNonce;  // makes each server-side seek a new URL
};

// <base>/api/v1/tracks/<id>/stream with, in this order: transcode (the
// target format when transcoding is in effect, flac for a DFF file), bitrate
// (only when enabled or the connection's strategy transcodes, and the target
// is lossy), proxy=1 (a .strm track with the proxy strategy), start_ms,
// seek_nonce, then access_token (the session token, else the media token;
// none without either). Transcoding is in effect unless forceDirect is on,
// when enabled is on or the strategy for the connection (LAN or WAN) is
// transcode. An empty base URL gives the unconfigured placeholder host;
// an invalid one throws ServerUrlError.
QUrl buildTrackStreamUri(const QString &baseUrl, bool isLan, const std::optional<QString> &extension,
                         const QString &trackId, const PlaybackTranscodingSettings &settings,
                         const TrackStreamOptions &options = {});

// The headers the engine sends with a stream: a single `Cookie` of
// "mode=relay" when the configuration is in relay mode (or its base URL is a
// relay host), and the fnOS token as "fnos-token=" and "token=" when there
// is one. The fnOS token goes only to https addresses on a relay host (the
// shared client's host-suffix rule): for any other stream URL, a LAN or
// plain-http one, it is left out. None without a configuration or when no
// part applies.
std::optional<PlayerHttpHeaders> playerHttpHeaders(const std::optional<ServerConfig> &config, const QUrl &streamUri);

// The start of a server-side seek as the server reports it: a HEAD request
// for the stream URL through the shared client, reading
// `X-Moravine-Stream-Origin-Ms`. One request at a time: a new probe cancels
// the one before it. The object may go away while a probe runs.
class StreamOriginProbe {
public:
    static constexpr const char *originHeader = "X-Moravine-Stream-Origin-Ms";

    explicit StreamOriginProbe(std::shared_ptr<HttpClient> client);

    // The header's value when it is a non-negative integer; none when it is
    // missing or not one, for any status below 500 and when the client fails
    // (cancelled, network error, a status of 500 or more). Other failures
    // pass on.
    QCoro::Task<std::optional<qint64>> probeStreamOrigin(QUrl uri);
    // Cancels the pending probe (it answers none) and forgets it.
    void cancelStreamOriginRequests();

private:
    struct State {
        std::shared_ptr<HttpClient> client;
        std::shared_ptr<HttpCancelToken> pending;
    };
    static QCoro::Task<std::optional<qint64>> run(std::shared_ptr<State> state, QUrl uri);

    std::shared_ptr<State> _state;
};

}  // namespace moravine
