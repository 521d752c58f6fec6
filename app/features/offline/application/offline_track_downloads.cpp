// trackDownloadsProvider: the track actions' port to the offline downloads,
// over offlineDownloadsControllerProvider and
// offlineCompletedDownloadTasksProvider (read at every call).

#include "core/providers/container_bound.h"
#include "core/providers/provider_container.h"
#include "features/offline/application/offline_downloads_controller.h"
#include "library/application/track_action_ports.h"

namespace moravine {

namespace {

class OfflineTrackDownloads : public ContainerBoundPort<TrackDownloads> {
public:
    using ContainerBoundPort::ContainerBoundPort;

    // Holds the controller until the download has been queued or refused.
    QCoro::Task<void> downloadTrack(Track track) override {
        const auto downloads = container().read(offlineDownloadsControllerProvider);
        auto step = downloads->downloadTrack(std::move(track));
        co_await std::move(step);
    }
    QSet<QString> downloadedTrackIds() const override {
        QSet<QString> ids;
        for (const OfflineDownloadTask &task : container().read(offlineCompletedDownloadTasksProvider)->tasks)
            ids.insert(task.trackId);
        return ids;
    }
};

}  // namespace

const Provider<TrackDownloads> trackDownloadsProvider(QStringLiteral("trackDownloadsProvider"), madeWithContainer<TrackDownloads, OfflineTrackDownloads>(), ProviderLifetime::keepAlive);

}  // namespace moravine
