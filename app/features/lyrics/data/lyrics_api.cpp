#include "features/lyrics/data/lyrics_api.h"

#include "core/diagnostics/diag_log.h"
#include "core/network/api_error.h"
#include "core/network/http_client_provider.h"
#include "core/providers/provider_container.h"

#include <QUrl>

namespace moravine {

namespace {

QCoro::Task<Lyrics> getLyrics(std::shared_ptr<HttpClient> client, QString trackId) {
    try {
        const QString path = QStringLiteral("/api/v1/tracks/") +
                             QString::fromLatin1(QUrl::toPercentEncoding(trackId)) + QStringLiteral("/lyrics");
        auto reply = client->send(HttpRequest::get(path));
        const HttpResponseData response = co_await std::move(reply);
        co_return Lyrics::fromJson(trackId, response.json);
    } catch (...) {
        const ApiError error = ApiError::fromObject(std::current_exception());
        DiagLog::error(QStringLiteral("lyrics"), QStringLiteral("operation_failed"),
                       {{QStringLiteral("trackId"), trackId}}, std::current_exception());
        throw error;
    }
}

QCoro::Task<Lyrics> fetchViaBase(const LyricsApi *api, QString trackId) {
    co_return co_await api->LyricsApi::fetchLyrics(trackId);
}

}  // namespace

LyricsApi::LyricsApi(std::shared_ptr<HttpClient> client) : _client(std::move(client)) {}

QCoro::Task<Lyrics> LyricsApi::fetchLyrics(QString trackId) const { return fetchFromServer(std::move(trackId)); }

QCoro::Task<Lyrics> LyricsApi::fetchFromServer(QString trackId) const {
    if (trackId.startsWith(QLatin1String("local:"))) {
        Lyrics empty;
        empty.trackId = trackId;
        return [](Lyrics value) -> QCoro::Task<Lyrics> { co_return value; }(std::move(empty));
    }
    return getLyrics(_client, std::move(trackId));
}

QCoro::Task<Lyrics> LyricsNotFoundFallbackApi::fetchLyrics(QString trackId) const {
    const LyricsApi *self = this;
    return loadLyricsAllowingNotFound([self, trackId]() { return fetchViaBase(self, trackId); }, trackId);
}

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
    [](ProviderRef &ref) { return std::make_shared<LyricsApi>(ref.watch(httpClientProvider)); },
    ProviderLifetime::keepAlive);

}  // namespace moravine
