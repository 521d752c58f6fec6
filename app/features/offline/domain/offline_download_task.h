#pragma once
// One track's download into one offline cache, as callers publish it
// (OfflineDownloadTask), and the pause handle of one run
// (OfflineDownloadControl).

#include "features/offline/domain/offline_cache_scope.h"
#include "features/offline/domain/offline_records.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace moravine {

enum class OfflineDownloadStatus { queued, downloading, paused, failed, completed };
QString offlineDownloadStatusName(OfflineDownloadStatus status);

struct OfflineDownloadTask {
    QString id;  // "offline-download:<trackId>" or "playback-cache:<trackId>"
    OfflineCacheScope scope;
    QString trackId;
    QUrl sourceUri;
    OfflineDownloadStatus status = OfflineDownloadStatus::queued;
    qint64 downloadedBytes = 0;
    std::optional<qint64> totalBytes;
    OfflineMediaMetadata metadata;
    OfflineTrackSnapshot trackSnapshot;
    std::optional<QString> errorMessage;

    struct Changes {
        std::optional<OfflineDownloadStatus> status;
        std::optional<qint64> downloadedBytes;
        std::optional<qint64> totalBytes;
        std::optional<OfflineMediaMetadata> metadata;
        std::optional<OfflineTrackSnapshot> trackSnapshot;
        std::optional<QString> errorMessage;
        bool clearError = false;
    };
    // id, scope, trackId and sourceUri never change; clearError wins over errorMessage.
    OfflineDownloadTask copyWith(const Changes &changes) const;
};

// A one-shot pause signal. A resumed download gets a new control.
class OfflineDownloadControl {
public:
    void pause();
    bool isPaused() const { return _paused; }
    // Runs `onPause` when pause() is called (at once when already paused)
    // until the id is removed.
    quint64 subscribe(std::function<void()> onPause);
    void unsubscribe(quint64 id);

private:
    bool _paused = false;
    quint64 _nextId = 1;
    std::map<quint64, std::function<void()>> _listeners;
};

}  // namespace moravine
