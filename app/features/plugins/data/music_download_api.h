#pragma once
// The server's music download (/api/v1/download): its sources, the search
// over them, queuing a download and the job list. Failures arrive as the
// HTTP client's own (HttpFailure) or as a reading error
// (json::JsonTypeError); the page shows their text.

#include "core/providers/provider.h"
#include "features/plugins/domain/music_download_models.h"

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

class HttpClient;

class MusicDownloadApi {
public:
    explicit MusicDownloadApi(std::shared_ptr<HttpClient> client);
    virtual ~MusicDownloadApi() = default;

    virtual QCoro::Task<QList<MusicDownloadProvider>> providers();
    // `query` as the user typed it, trimmed; no provider: every enabled source.
    virtual QCoro::Task<QList<MusicDownloadTrack>> search(QString query, std::optional<QString> providerId = std::nullopt);
    virtual QCoro::Task<QList<MusicDownloadJob>> jobs();
    virtual QCoro::Task<void> enqueue(MusicDownloadTrack track, MusicDownloadQuality quality);
    // The job id goes into the path as one encoded segment.
    virtual QCoro::Task<void> cancel(QString jobId);
    virtual QCoro::Task<void> remove(QString jobId);

private:
    std::shared_ptr<HttpClient> _client;
};

extern const Provider<MusicDownloadApi> musicDownloadApiProvider;

}  // namespace moravine
