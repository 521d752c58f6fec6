/*
 * Fetches a track's lyrics through free coroutines that own what they need across waits, so a
 * fetch can outlast the API object that began it. The plain API tries the device's cached lyrics
 * and then the server; the fallback variant runs that same path and turns a 404 into empty lyrics.
 * The provider at the end supplies a reader that looks up the offline cache at each fetch.
 */
#include "features/lyrics/data/lyrics_api.h"

#include "core/diagnostics/diag_log.h"
#include "core/network/api_error.h"
#include "core/network/http_client_provider.h"
#include "core/providers/provider_container.h"
#include "features/offline/application/offline_cached_lyrics_provider.h"

#include <QPointer>

#include <QUrl>

namespace moravine {

namespace {

QCoro::Task<Lyrics> getLyrics(std::shared_ptr<HttpClient> client, QString trackId) {
    try {
        const QString path = QStringLiteral("/api/v1/tracks/") +
                             QString::fromLatin1(QUrl::toPercentEncoding(trackId)) + QStringLiteral("/lyrics");
        auto reply = client->send(HttpRequest::get(path));
        const HttpResponseData response = co_await std::move(reply);
        // Parsed inside the try, so that a malformed reply is logged and converted like a failed
        // request.
        co_return Lyrics::fromJson(trackId, response.json);
    } catch (...) {
        const ApiError error = ApiError::fromObject(std::current_exception());
        DiagLog::error(QStringLiteral("lyrics"), QStringLiteral("operation_failed"),
                       {{QStringLiteral("trackId"), trackId}}, std::current_exception());
        throw error;
    }
}

// The qualified call bypasses virtual dispatch; a plain api->fetchLyrics() would come back to the
// fallback override and recurse without end. The raw pointer is used only before the first wait.
QCoro::Task<Lyrics> fetchViaBase(const LyricsApi *api, QString trackId) {
    auto fetchLyrics = api->LyricsApi::fetchLyrics(trackId);
    co_return co_await std::move(fetchLyrics);
}

// Runs without touching the API object after the first wait: the client and
// the reader are held by the coroutine itself.
QCoro::Task<Lyrics> fetchWith(std::shared_ptr<HttpClient> client, LyricsApi::CachedLyricsReader reader,
                              QString trackId) {
    // An empty optional means "go on", while cached lyrics with empty content still count as a hit
    // and end the fetch here.
    if (reader) {
        try {
            auto reading = reader(trackId);
            std::optional<Lyrics> cached = co_await std::move(reading);
            if (cached) co_return *std::move(cached);
        } catch (...) {
            DiagLog::warn(QStringLiteral("lyrics"), QStringLiteral("cache_fallback"),
                          {{QStringLiteral("trackId"), trackId}}, std::current_exception());
        }
    }
    // Comes after the reader, so a local file can still show lyrics cached on this device.
    if (trackId.startsWith(QLatin1String("local:"))) {
        Lyrics empty;
        empty.trackId = trackId;
        co_return empty;
    }
    auto fetching = getLyrics(std::move(client), std::move(trackId));
    co_return co_await std::move(fetching);
}

// The offline cached lyrics of a track, read once.
QCoro::Task<std::optional<Lyrics>> readOfflineCachedLyrics(QPointer<ProviderContainer> container, QString trackId) {
    // The pointer turns null once the container is destroyed. It is tested before its one use and
    // not needed after the wait, as the value is held by its own shared pointer.
    if (!container) co_return std::nullopt;
    const std::shared_ptr<OfflineCachedLyricsValue> value = container->read(offlineCachedLyricsProvider(trackId));
    auto ready = value->future();
    const std::optional<OfflineCachedLyrics> cached = co_await std::move(ready);
    if (!cached) co_return std::nullopt;
    Lyrics lyrics;
    lyrics.trackId = trackId;
    lyrics.content = cached->content;
    co_return lyrics;
}

}  // namespace

LyricsApi::LyricsApi(std::shared_ptr<HttpClient> client, CachedLyricsReader cachedLyricsReader)
    : _client(std::move(client)), _cachedLyricsReader(std::move(cachedLyricsReader)) {}

QCoro::Task<Lyrics> LyricsApi::fetchLyrics(QString trackId) const {
    return fetchWith(_client, _cachedLyricsReader, std::move(trackId));
}

QCoro::Task<Lyrics> LyricsNotFoundFallbackApi::fetchLyrics(QString trackId) const {
    const LyricsApi *self = this;
    return loadLyricsAllowingNotFound([self, trackId]() { return fetchViaBase(self, trackId); }, trackId);
}

// Both starting and awaiting the load happen inside the try, so a 404 is caught whichever step
// throws it. Errors of other types are not caught at all.
QCoro::Task<Lyrics> loadLyricsAllowingNotFound(std::function<QCoro::Task<Lyrics>()> load, QString trackId) {
    try {
        auto task = load();
        co_return co_await std::move(task);
    } catch (const ApiError &error) {
        if (error.statusCode() != 404) throw;
    }
    Lyrics empty;
    empty.trackId = trackId;
    co_return empty;
}

const Provider<LyricsApi> lyricsApiProvider(
    QStringLiteral("lyricsApiProvider"),
    [](ProviderRef &ref) {
        // The reader runs long after this builder has returned, so it captures a guarded container
        // pointer and not `ref`.
        QPointer<ProviderContainer> container(&ref.container());
        return std::make_shared<LyricsApi>(ref.watch(httpClientProvider), [container](QString trackId) {
            return readOfflineCachedLyrics(container, std::move(trackId));
        });
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
