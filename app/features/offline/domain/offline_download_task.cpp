/*
 * Builds changed copies of a download task and delivers a run's pause signal. copyWith overlays
 * the set fields on a copy and leaves the original alone. The control keeps listeners by id until
 * pause() takes them all out and runs them, in order of subscription. It has no lock, so callers
 * must keep its calls from overlapping across threads.
 */
#include "features/offline/domain/offline_download_task.h"

namespace moravine {

QString offlineDownloadStatusName(OfflineDownloadStatus status) {
    switch (status) {
    case OfflineDownloadStatus::queued: return QStringLiteral("OfflineDownloadStatus.queued");
    case OfflineDownloadStatus::downloading: return QStringLiteral("OfflineDownloadStatus.downloading");
    case OfflineDownloadStatus::paused: return QStringLiteral("OfflineDownloadStatus.paused");
    case OfflineDownloadStatus::failed: return QStringLiteral("OfflineDownloadStatus.failed");
    case OfflineDownloadStatus::completed: return QStringLiteral("OfflineDownloadStatus.completed");
    }
    return {};
}

OfflineDownloadTask OfflineDownloadTask::copyWith(const Changes &changes) const {
    OfflineDownloadTask copy = *this;
    if (changes.status) copy.status = *changes.status;
    if (changes.downloadedBytes) copy.downloadedBytes = *changes.downloadedBytes;
    // An unset value keeps the old total, so a known total can be replaced here but not cleared.
    if (changes.totalBytes) copy.totalBytes = changes.totalBytes;
    if (changes.metadata) copy.metadata = *changes.metadata;
    if (changes.trackSnapshot) copy.trackSnapshot = *changes.trackSnapshot;
    if (changes.clearError)
        copy.errorMessage.reset();
    else if (changes.errorMessage)
        copy.errorMessage = changes.errorMessage;
    return copy;
}

void OfflineDownloadControl::pause() {
    if (_paused) return;
    _paused = true;
    // The map is moved out first, so a listener may call unsubscribe() without disturbing the
    // loop.
    auto listeners = std::move(_listeners);
    _listeners.clear();
    for (auto &[id, listener] : listeners) listener();
}

quint64 OfflineDownloadControl::subscribe(std::function<void()> onPause) {
    if (_paused) {
        onPause();
        // Ids start at 1, so 0 matches no listener and unsubscribing it does nothing.
        return 0;
    }
    const quint64 id = _nextId++;
    _listeners.emplace(id, std::move(onPause));
    return id;
}

void OfflineDownloadControl::unsubscribe(quint64 id) { _listeners.erase(id); }

}  // namespace moravine
