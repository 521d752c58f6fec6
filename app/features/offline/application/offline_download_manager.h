#pragma once
// OfflineDownloadManager: moves one track's media from the server into one
// offline cache repository and keeps it there as a verified entry.
//
// A run resumes the staged partial download when it came from the same
// address ("Range" and "If-Range"), falls back once from the offline export
// ("/tracks/<id>/offline") to the plain stream on a 404, restarts from zero
// once on a 416, a Content-Range that does not fit or media that changed
// under the partial, checks the quota before the first byte is written,
// hashes the body while it streams, verifies length and SHA-256, stores the
// entry and then refreshes the lyrics and artwork sidecars.
//
// Every change is reported as a new task value through `onTaskChanged`; a
// pause (the control fires) ends the run as `paused` with the partial kept
// on disk for a later resume. Other failures are reported as `failed` with
// the error's text and rethrown.
//
//   auto manager = std::make_shared<OfflineDownloadManager>(repository, fetcher, transport, /*evictForQuota=*/false);
//   auto control = std::make_shared<OfflineDownloadControl>();
//   auto run = manager->download(task, control, quotaBytes, false, [](const OfflineDownloadTask &t) { ... });
//   OfflineDownloadTask last = co_await std::move(run);

#include "features/offline/data/offline_cache_repository.h"
#include "features/offline/data/offline_download_transport.h"
#include "features/offline/domain/offline_download_task.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

class OfflineDownloadManager : public std::enable_shared_from_this<OfflineDownloadManager> {
public:
    using Clock = std::function<OfflineTime()>;
    using TaskCallback = std::function<void(const OfflineDownloadTask &)>;

    static constexpr std::chrono::microseconds partialSaveInterval{5'000'000};
    static constexpr qint64 partialSaveBytes = 4 * 1024 * 1024;
    static constexpr std::chrono::microseconds progressInterval{250'000};

    OfflineDownloadManager(std::shared_ptr<OfflineCacheRepository> repository,
                           std::shared_ptr<OfflineSupplementalResourceFetcher> fetcher,
                           std::shared_ptr<OfflineDownloadTransport> transport, bool evictForQuota = true,
                           Clock now = offlineNow);

    const std::shared_ptr<OfflineCacheRepository> &repository() const { return _repository; }
    bool evictForQuota() const { return _evictForQuota; }

    // Throws OfflineArgumentError before reporting anything for a task of
    // another owner ("task.scope", "Wrong cache scope.") or a negative quota.
    QCoro::Task<OfflineDownloadTask> download(OfflineDownloadTask task, std::shared_ptr<OfflineDownloadControl> control,
                                              qint64 maxCacheBytes, bool force = false,
                                              TaskCallback onTaskChanged = {});

private:
    QCoro::Task<void> refreshSidecars(QString trackId);

    std::shared_ptr<OfflineCacheRepository> _repository;
    std::shared_ptr<OfflineSupplementalResourceFetcher> _fetcher;
    std::shared_ptr<OfflineDownloadTransport> _transport;
    bool _evictForQuota;
    Clock _now;
};

// "bytes <start>-<end>/<total|*>": the start and the total (none for "*").
struct OfflineContentRange {
    qint64 start = 0;
    std::optional<qint64> total;
};
std::optional<OfflineContentRange> parseOfflineContentRange(const std::optional<QByteArray> &header);

}  // namespace moravine
