/*
 * Fetches a track's visualizer record and publishes it as a shared provider value. Building the
 * provider returns the value at once and starts a load that fills it through a weak reference, so
 * a running request does not keep an abandoned value alive. When the value ends up holding data,
 * the load subscribes to the same provider, and a timer ends that subscription; this is what keeps
 * an auto-disposed record cached for a while.
 */
#include "features/player/application/track_visualizer_provider.h"

#include "core/diagnostics/diag_log.h"
#include "core/json/json_reader.h"
#include "core/network/api_error.h"
#include "core/network/http_client.h"
#include "core/network/http_client_provider.h"
#include "core/providers/provider_container.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace moravine {

namespace {

// 600'000 ms is ten minutes. A new lifetime applies only to holds started after the change,
// because a running timer already has its interval.
std::chrono::milliseconds &cacheLifetime() {
    static std::chrono::milliseconds lifetime{600'000};
    return lifetime;
}

// Keeps the value of `provider` for the cache lifetime by listening to it.
void holdInCache(QPointer<ProviderContainer> container, const Provider<TrackVisualizerValue> &provider) {
    if (!container) return;
    // Shared so that the timer's callback can own the subscription and end it.
    auto lease = std::make_shared<ProviderSubscription>(
        container->listen<TrackVisualizerValue>(provider, [](const std::shared_ptr<TrackVisualizerValue> &) {}));
    QTimer::singleShot(cacheLifetime(), container.data(), [lease]() { lease->reset(); });
}

QCoro::Task<void> load(std::weak_ptr<TrackVisualizerValue> target, std::shared_ptr<HttpClient> client,
                       QString trackId, QPointer<ProviderContainer> container) {
    auto fetch = fetchTrackVisualizer(std::move(client), trackId);
    auto settle = TrackVisualizerValue::settleFrom(target, std::move(fetch));
    co_await std::move(settle);
    // The value may be gone after the wait. A failed fetch is not held either, so an error is not
    // cached the way a record is.
    const auto value = target.lock();
    if (!value || value->status() != TracksAsyncNotifier::Status::data) co_return;
    holdInCache(container, trackVisualizerProvider(trackId));
}

}  // namespace

std::chrono::milliseconds trackVisualizerCacheLifetime() { return cacheLifetime(); }
void setTrackVisualizerCacheLifetime(std::chrono::milliseconds lifetime) { cacheLifetime() = lifetime; }

QCoro::Task<TrackVisualizer> fetchTrackVisualizer(std::shared_ptr<HttpClient> client, QString trackId) {
    // Local files have no server data, and their paths stay on this computer.
    if (trackId.startsWith(QLatin1String("local:"))) co_return TrackVisualizer::fromJson(QJsonValue());
    try {
        // The id must stay one path segment: the encoding also escapes a slash, so "a/b" is sent
        // as "a%2Fb".
        const QString path = QStringLiteral("/api/v1/tracks/") +
                             QString::fromLatin1(QUrl::toPercentEncoding(trackId)) + QStringLiteral("/visualizer");
        auto reply = client->send(HttpRequest::get(path));
        const HttpResponseData response = co_await std::move(reply);
        // A body that did not arrive as JSON is read as JSON text.
        QJsonValue body = response.json;
        if (body.isUndefined()) body = json::parseBody(response.body);
        co_return TrackVisualizer::fromJson(body);
    } catch (...) {
        DiagLog::error(QStringLiteral("player"), QStringLiteral("visualizer_fetch_failed"),
                       {{QStringLiteral("trackId"), trackId}}, std::current_exception());
        throw ApiError::fromObject(std::current_exception());
    }
}

const ProviderFamily<TrackVisualizerValue, QString> trackVisualizerProvider(
    QStringLiteral("trackVisualizerProvider"),
    [](ProviderRef &ref, const QString &trackId) {
        auto value = std::make_shared<TrackVisualizerValue>();
        // Bound before the load starts, because a local id needs no network wait and its result
        // may arrive before load() returns.
        ref.bindChanges(value.get(), &TracksAsyncNotifier::changed);
        auto client = ref.watch(httpClientProvider);
        std::weak_ptr<TrackVisualizerValue> target = value;
        load(target, client, trackId, QPointer<ProviderContainer>(&ref.container()));
        return value;
    },
    ProviderLifetime::autoDispose);

}  // namespace moravine
