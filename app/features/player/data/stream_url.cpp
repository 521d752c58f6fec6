/*
 * Builds the address and the cookie for playing a server track, and asks the server where a seek
 * really began. The two builders keep no state; the URL builder also reads the current session
 * token. The probe keeps its client and the pending cancel token in a shared state that a running
 * request co-owns, and that token tells a finishing request whether it is still the latest.
 */
#include "features/player/data/stream_url.h"

#include "core/config/fnos_relay_domains.h"
#include "core/network/http_request.h"
#include "core/network/media_access_token.h"
#include "library/domain/bitrate_rules.h"

namespace moravine {

QUrl buildTrackStreamUri(const QString &baseUrl, bool isLan, const std::optional<QString> &extension,
                         const QString &trackId, const PlaybackTranscodingSettings &settings,
                         const TrackStreamOptions &options) {
    // Makes ".DFF", "dff" and " dff " equal before the comparisons below.
    const QString ext = extension.value_or(QString()).toLower().remove(QLatin1Char('.')).trimmed();
    const bool dff = ext == QLatin1String("dff");
    const bool strm = ext == QLatin1String("strm");

    const PlaybackStrategy strategy = isLan ? settings.lanStrategy : settings.wanStrategy;
    const bool requested = settings.enabled || strategy == PlaybackStrategy::transcode;
    const bool transcoding = !settings.forceDirect && requested;

    // A DFF file gets flac even with forceDirect on, because the second branch looks only at the
    // extension. When transcoding is in effect the chosen format comes first, for DFF files too.
    std::optional<QString> target;
    if (transcoding)
        target = playbackTranscodingFormatName(settings.format);
    else if (dff)
        target = QStringLiteral("flac");

    ServerQueryParameters query;
    if (target) {
        query.append({QStringLiteral("transcode"), *target});
        if (requested && !isLosslessTranscodeFormat(target))
            query.append({QStringLiteral("bitrate"), settings.bitrate});
    }
    if (strm && settings.strmStrategy == StrmPlaybackStrategy::proxy)
        query.append({QStringLiteral("proxy"), QStringLiteral("1")});
    // The test is for presence, not for a non-zero value, so a start of 0 is still sent as
    // start_ms=0.
    if (options.startMs) query.append({QStringLiteral("start_ms"), QString::number(*options.startMs)});
    if (options.seekNonce) query.append({QStringLiteral("seek_nonce"), QString::number(*options.seekNonce)});

    const QUrl uri = buildServerUri(baseUrl, {QStringLiteral("api"), QStringLiteral("v1"), QStringLiteral("tracks"),
                                              trackId, QStringLiteral("stream")},
                                    query.isEmpty() ? std::nullopt : std::optional(query));
    // The session token recorded at sign-in; without one the effective media token.
    return appendMediaAccessToken(uri, MediaAccessToken::sessionToken());
}

// The mode part depends on the configuration and the token part on the stream address, so either
// can appear alone: a relay configuration with a LAN stream sends just "mode=relay".
std::optional<PlayerHttpHeaders> playerHttpHeaders(const std::optional<ServerConfig> &config, const QUrl &streamUri) {
    if (!config) return std::nullopt;
    const bool relay = config->isRelayMode || isFnosRelayUrl(config->baseUrl);
    QStringList parts;
    if (relay) parts << QStringLiteral("mode=relay");
    const QString token = config->fnosToken.value_or(QString());
    // The fnOS token is the NAS account's credential: it goes to the relay
    // over TLS and nowhere else.
    const bool relayTarget = streamUri.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
                             && isFnosRelayHost(streamUri.host());
    // The same token goes out under both names, so with a token T the full cookie reads
    // "mode=relay; fnos-token=T; token=T".
    if (!token.isEmpty() && relayTarget) parts << QStringLiteral("fnos-token=") + token << QStringLiteral("token=") + token;
    if (parts.isEmpty()) return std::nullopt;
    return PlayerHttpHeaders{{QStringLiteral("Cookie"), parts.join(QLatin1String("; "))}};
}

StreamOriginProbe::StreamOriginProbe(std::shared_ptr<HttpClient> client)
    : _state(std::make_shared<State>(State{std::move(client), nullptr})) {}

// The coroutine is static and receives its own reference to the state, so it never touches this
// object after it has started.
QCoro::Task<std::optional<qint64>> StreamOriginProbe::probeStreamOrigin(QUrl uri) { return run(_state, std::move(uri)); }

void StreamOriginProbe::cancelStreamOriginRequests() {
    // The slot is emptied before cancelling, so whatever the cancellation sets off already finds
    // no pending probe.
    if (auto pending = std::exchange(_state->pending, nullptr)) pending->cancel();
}

QCoro::Task<std::optional<qint64>> StreamOriginProbe::run(std::shared_ptr<State> state, QUrl uri) {
    if (auto previous = std::exchange(state->pending, nullptr)) previous->cancel();
    auto token = std::make_shared<HttpCancelToken>();
    state->pending = token;

    HttpRequest request = HttpRequest::make("HEAD", uri.toString(QUrl::FullyEncoded));
    request.withStatusRule([](int status) { return status < 500; })
        .withResponseType(HttpResponseType::bytes)
        .withCancelToken(token);

    std::optional<qint64> origin;
    try {
        auto send = state->client->send(std::move(request));
        const HttpResponseData response = co_await std::move(send);
        bool ok = false;
        // An empty text fails the conversion, so a missing header gives none, as do "12.5" and
        // "-1"; "0" is a valid origin.
        const qint64 value = response.headers.value(originHeader).trimmed().toLongLong(&ok);
        if (ok && value >= 0) origin = value;
    } catch (const HttpFailure &) {
        origin.reset();
    } catch (...) {
        if (state->pending == token) state->pending = nullptr;
        throw;
    }
    // Cleared only while it is still this request's token. A newer probe may have put its own
    // there, and wiping that would leave cancelStreamOriginRequests nothing to cancel.
    if (state->pending == token) state->pending = nullptr;
    co_return origin;
}

}  // namespace moravine
