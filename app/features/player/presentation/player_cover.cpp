/*
 * Finds a cover stored on this computer on a worker thread and chooses which cover URL to show.
 * The worker uses only captured copies, and its result comes back through a watcher to the
 * object's own thread, where the followed id decides whether it still matters. The found URL is
 * then passed to playerCoverUrl as its first choice.
 */
#include "features/player/presentation/player_cover.h"

#include "core/diagnostics/diag_log.h"
#include "core/providers/provider_container.h"
#include "features/offline/application/offline_providers.h"
#include "features/offline/data/offline_cache_repository.h"
#include "features/player/presentation/player_display_format.h"

#include <QFutureWatcher>
#include <QUrl>
#include <QtConcurrent>

#include <memory>
#include <optional>
#include <vector>

namespace moravine {

void KeptCover::follow(const QString &trackId) {
    if (trackId == _trackId) return;
    // Recorded before the lookup starts, so the finished handler can compare against it. Following
    // the same id again does not retry a lookup that found nothing.
    _trackId = trackId;
    _url.clear();
    QFuture<std::optional<QUrl>> future;
    if (trackId.startsWith(QLatin1String("local:"))) {
        // A local track's cover lies beside its file.
        future = QtConcurrent::run([trackId] { return localTrackArtworkUri(trackId); });
    } else {
        ProviderContainer &c = ProviderContainer::instance();
        std::vector<std::shared_ptr<OfflineCacheRepository>> repositories;
        // Offline downloads are searched before the playback cache. The shared pointers keep the
        // repositories alive while the worker uses them.
        for (const auto *provider : {&offlineCacheRepositoryProvider, &playbackCacheRepositoryProvider})
            if (auto slot = c.read(*provider); slot && slot->repository) repositories.push_back(slot->repository);
        if (repositories.empty()) return;
        future = QtConcurrent::run([repositories, trackId]() -> std::optional<QUrl> {
            for (const auto &repository : repositories) {
                // The try sits inside the loop so that an unreadable first repository does not
                // keep the second from being searched.
                try {
                    if (auto uri = repository->readArtworkUri(trackId)) return uri;
                } catch (const std::exception &e) {
                    DiagLog::warn(QStringLiteral("player"), QStringLiteral("cached_artwork_unreadable"),
                                  {{QStringLiteral("track_id"), trackId}}, DiagError(e));
                }
            }
            return std::nullopt;
        });
    }
    auto *watcher = new QFutureWatcher<std::optional<QUrl>>(this);
    connect(watcher, &QFutureWatcher<std::optional<QUrl>>::finished, this, [this, watcher, trackId] {
        watcher->deleteLater();
        const std::optional<QUrl> uri = watcher->result();
        // If track B is followed while A's lookup is running, A's late result is dropped here
        // instead of replacing B's cover.
        if (!uri || trackId != _trackId) return;
        _url = uri->toString();
        Q_EMIT found();
    });
    // Set after the connection, so that a lookup which finishes quickly is still reported.
    watcher->setFuture(future);
}

QString playerCoverUrl(const Track &track, const QString &keptUrl, const QString &baseUrl) {
    if (!keptUrl.isEmpty()) return keptUrl;
    if (track.artworkUrl && !track.artworkUrl->trimmed().isEmpty()) return *track.artworkUrl;
    return buildArtworkUrl(baseUrl, track.id);
}

}  // namespace moravine
