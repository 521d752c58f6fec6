#pragma once
// OfflineDownloadsController: everything the listener does with offline
// downloads (download, pause, resume, delete, the quota, the folder and
// moving old downloads into it), published as OfflineDownloadsState.
//
// One controller lives as long as the app. Its state is rebuilt from disk
// whenever the downloads repository is rebuilt (sign-in, sign-out, account
// or endpoint switch, folder change); every rebuild first pauses every
// running download, whose partial download then shows as `paused`.
//
// At most kMaxRunningDownloads transfers run at once; further downloads
// wait as `queued` and start, in the order asked, as slots free. Every
// download asked for is kept in the owner's queue file until it ends (done,
// failed, paused or deleted by the listener), so one still waiting for a
// slot when the state is rebuilt or the app closes is queued again and
// started by the next build; one that had begun shows as `paused` from its
// staged file. Without
// the cap a batch download of a whole library would hand hundreds of
// requests to the network layer, which opens only a few connections per
// host and queues the rest: a queued request's connect timer runs while it
// waits, so most of the batch would fail with a connection timeout.
//
//   auto downloads = ProviderContainer::instance().read(offlineDownloadsControllerProvider);
//   auto task = downloads->downloadTrack(track);
//   co_await task;   // started, not finished

#include "core/async/completer.h"
#include "core/providers/provider.h"
#include "features/offline/application/quota_store.h"
#include "features/offline/data/offline_download_queue.h"
#include "features/offline/data/offline_cache_repository.h"
#include "features/offline/domain/offline_download_task.h"
#include "library/domain/track.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <atomic>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

class PreferenceStore;
class ProviderContainer;

struct OfflineDownloadsState {
    qint64 quotaBytes = 0;
    qint64 usedBytes = 0;
    QList<OfflineDownloadTask> tasks;  // one per track, in insertion order
    bool signedIn = false;
    QString directoryPath;
    // Why new downloads cannot be saved in the folder (empty: they can).
    QString directoryWriteProblem;

    const OfflineDownloadTask *task(const QString &trackId) const;
    // Sorted by track id.
    QList<OfflineDownloadTask> orderedTasks() const;
    OfflineDownloadsState withTask(const OfflineDownloadTask &task) const;
    OfflineDownloadsState withoutTask(const QString &trackId) const;
};

struct OfflineDownloadsOverview {
    qint64 quotaBytes = 0;
    qint64 usedBytes = 0;
    bool signedIn = false;
    QString directoryPath;
    QStringList trackIds;  // sorted
    QString directoryWriteProblem;

    static OfflineDownloadsOverview fromState(const OfflineDownloadsState &state);
    friend bool operator==(const OfflineDownloadsOverview &, const OfflineDownloadsOverview &) = default;
};

// "offline_cache_quota_bytes.v1"; missing or negative reads as 5 GiB.
using OfflineQuotaStore = QuotaStore;
inline constexpr qint64 kOfflineQuotaDefaultBytes = 5'368'709'120;

extern const Provider<OfflineQuotaStore> offlineQuotaStoreProvider;

class OfflineDownloadsController : public QObject, public std::enable_shared_from_this<OfflineDownloadsController> {
    Q_OBJECT
public:
    static constexpr int kMaxRunningDownloads = 3;

    explicit OfflineDownloadsController(ProviderContainer &container);
    ~OfflineDownloadsController() override;

    // The state; none until the first build and after a failed one.
    const std::optional<OfflineDownloadsState> &state() const { return _state; }
    std::exception_ptr error() const { return _error; }
    bool isLoading() const { return !_state && !_error; }

    // Rebuilds the state from disk (pausing every running download first).
    void rebuild();
    // Pauses every running download; later reports change nothing.
    void dispose();

    // Completes once the download has been started (or queued for a slot).
    // OfflineStateError while signed out.
    virtual QCoro::Task<void> downloadTrack(Track track);
    QCoro::Task<void> pause(QString trackId);
    QCoro::Task<void> resume(QString trackId);
    QCoro::Task<void> deleteDownload(QString trackId);
    // OfflineArgumentError("quotaBytes", "Value not in range") for a negative value.
    QCoro::Task<void> setQuotaBytes(qint64 bytes);
    // True when a usable folder was chosen (also the current one again).
    QCoro::Task<bool> selectDownloadDirectory();
    // Moves the downloads of the previous folder into the current one. The
    // files are copied on a worker thread (the window stays responsive);
    // `onProgress` is called on this thread after each file; setting
    // `cancel` stops the move after the file being copied (what was moved
    // stays moved, the rest stays in the old folder and the old folder is
    // remembered, so the move can be started again).
    QCoro::Task<OfflineCacheTransferResult> transferDownloadsToCurrentDirectory(
        std::function<void(OfflineCacheTransferProgress)> onProgress = {},
        std::shared_ptr<std::atomic_bool> cancel = {});

    // How many transfers run now (not those waiting for a slot).
    int runningDownloads() const { return _running; }

Q_SIGNALS:
    void stateChanged();

private:
    template <typename T>
    std::shared_ptr<T> _read(const Provider<T> &provider) const;
    std::shared_ptr<OfflineCacheRepository> _repository() const;
    std::shared_ptr<OfflineCacheRepository> _requireRepository() const;
    QCoro::Task<OfflineDownloadsState> _waitState();
    void _build();
    void _restoreLegacyPartials(std::shared_ptr<OfflineCacheRepository> repository, quint64 generation);
    void _publish(OfflineDownloadsState state);
    void _startDownload(const OfflineDownloadTask &task, bool force = false);
    static QCoro::Task<void> _runDownload(std::shared_ptr<OfflineDownloadsController> self, OfflineDownloadTask task,
                                          std::shared_ptr<OfflineDownloadControl> control, bool force,
                                          std::shared_ptr<Completer<>> work);
    QCoro::Task<bool> _acquireSlot(std::shared_ptr<OfflineDownloadControl> control);
    void _releaseSlot();
    void _refreshUsedBytes();
    void _pauseAll();
    void _retireRuns();
    QCoro::Task<void> _waitAllWork();
    void _invalidateSidecars(const QString &trackId);
    void _queueAdd(const std::shared_ptr<OfflineCacheRepository> &repository, const QString &trackId,
                   const OfflineTrackSnapshot &snapshot);
    void _queueRemove(const QString &trackId);
    void _scheduleQueueSave();
    void _saveQueue();

    QPointer<ProviderContainer> _container;
    std::optional<OfflineDownloadsState> _state;
    std::exception_ptr _error;
    quint64 _generation = 0;
    bool _disposed = false;
    std::shared_ptr<Completer<>> _built = std::make_shared<Completer<>>();
    QHash<QString, std::shared_ptr<OfflineDownloadControl>> _controls;
    QHash<QString, std::shared_ptr<Completer<>>> _works;
    QList<std::shared_ptr<Completer<>>> _retiredWorks;
    int _running = 0;
    // Bumped whenever the controller itself pauses every run (rebuild,
    // folder change, transfer, close): such a run ends still asked for.
    quint64 _pauseEpoch = 0;
    std::unique_ptr<OfflineDownloadQueue> _queue;
    QString _queueOwner;  // the directory of the repository _queue belongs to
    bool _queueDirty = false;
    bool _queueSaveScheduled = false;
    struct SlotWaiter {
        std::shared_ptr<OfflineDownloadControl> control;
        std::shared_ptr<Completer<bool>> granted;
        quint64 subscription = 0;
    };
    QList<SlotWaiter> _slotWaiters;
};

extern const Provider<OfflineDownloadsController> offlineDownloadsControllerProvider;

// The task of one track (none while the state loads or failed); its
// listeners hear only changes of that task.
struct OfflineDownloadTaskValue {
    std::optional<OfflineDownloadTask> task;
};
extern const ProviderFamily<OfflineDownloadTaskValue, QString> offlineDownloadTaskProvider;

// The overview for the downloads page; its listeners hear only changes of
// the overview (not the progress of a task).
struct OfflineDownloadsOverviewValue {
    bool loading = true;
    std::exception_ptr error;
    std::optional<OfflineDownloadsOverview> overview;
};
extern const Provider<OfflineDownloadsOverviewValue> offlineDownloadsOverviewProvider;

// The completed downloads, in the state's order (empty while none is known).
struct OfflineCompletedDownloadTasks {
    QList<OfflineDownloadTask> tasks;
};
extern const Provider<OfflineCompletedDownloadTasks> offlineCompletedDownloadTasksProvider;

}  // namespace moravine
