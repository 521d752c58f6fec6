/*
 * Builds one published state from the downloads repository and a saved queue, and runs the
 * downloads that change it. A build reads finished files, partial files and the queue, publishes
 * the result and then starts what still waits; later changes publish a modified copy of that
 * state. Each run waits for a slot, reports through a callback and removes its own handles when it
 * ends. The control and work maps, keyed by track id, tell which run speaks for a track, so a
 * replaced run can finish without disturbing its successor. Folder changes and transfers pause the
 * runs, wait for them to end and only then rebuild.
 */
#include "features/offline/application/offline_downloads_controller.h"

#include "core/config/server_config.h"
#include "core/diagnostics/diag_log.h"
#include "core/providers/provider_container.h"
#include "core/storage/preference_store.h"
#include "core/storage/preference_store_provider.h"
#include "features/offline/application/offline_cached_lyrics_provider.h"
#include "features/offline/application/offline_providers.h"
#include "features/offline/application/repository_controller_provider.h"
#include "features/offline/domain/offline_errors.h"

#include <QCoreApplication>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace moravine {

namespace {

const QString kOfflineDownloadsControllerModule = QStringLiteral("offline");
const QString kSignIn = QStringLiteral("Sign in before managing offline downloads.");

// Derived from the track id alone, so a track gets the same task id in every build: track "42"
// gives "offline-download:42".
QString taskIdFor(const QString &trackId) { return QStringLiteral("offline-download:") + trackId; }

// The address is derived again from the scope whenever a task is made, so a task restored from
// disk follows the scope's current server. For track 42 the path segments are api, v1, tracks, 42
// and offline, with the query embed=tags.
QUrl sourceUriFor(const OfflineCacheScope &scope, const QString &trackId) {
    return buildServerUri(scope.serverBaseUrl(), {QStringLiteral("api"), QStringLiteral("v1"), QStringLiteral("tracks"),
                                                  trackId, QStringLiteral("offline")},
                          ServerQueryParameters{{QStringLiteral("embed"), QStringLiteral("tags")}});
}

// A task for one of the repository's files: a completed entry or a paused
// partial download, with its byte counts.
OfflineDownloadTask storedTask(const OfflineCacheScope &scope, const QString &trackId, OfflineDownloadStatus status,
                               qint64 downloadedBytes, std::optional<qint64> totalBytes, const OfflineMediaMetadata &metadata,
                               const OfflineTrackSnapshot &trackSnapshot) {
    OfflineDownloadTask task{taskIdFor(trackId), scope, trackId, sourceUriFor(scope, trackId)};
    task.status = status;
    task.downloadedBytes = downloadedBytes;
    task.totalBytes = totalBytes;
    task.metadata = metadata;
    task.trackSnapshot = trackSnapshot;
    return task;
}

// A partial file found on disk has no run behind it, so it is shown as paused and stays so until
// resume() or downloadTrack() starts one.
OfflineDownloadTask pausedTask(const OfflineCacheScope &scope, const OfflinePartialDownload &partial) {
    return storedTask(scope, partial.trackId, OfflineDownloadStatus::paused, partial.downloadedBytes,
                      partial.totalBytes, partial.metadata, partial.trackSnapshot);
}

}  // namespace

// ---- quota store ------------------------------------------------------------------

const Provider<OfflineQuotaStore> offlineQuotaStoreProvider(
    QStringLiteral("offlineQuotaStoreProvider"),
    [](ProviderRef &ref) -> std::shared_ptr<OfflineQuotaStore> {
        return std::make_shared<StoredQuotaStore>(ref.watch(preferenceStoreProvider),
                                                  QStringLiteral("offline_cache_quota_bytes.v1"),
                                                  kOfflineQuotaDefaultBytes);
    },
    ProviderLifetime::keepAlive);

// ---- controller ------------------------------------------------------------------

OfflineDownloadsController::OfflineDownloadsController(ProviderContainer &container) : _container(&container) {}

// A save still posted to the event loop holds only a weak pointer and would find the controller
// gone, so queue changes not yet written are written here.
OfflineDownloadsController::~OfflineDownloadsController() {
    _pauseAll();
    _saveQueue();
}

// _container is a QPointer and turns null when the container is destroyed, so a read after that
// answers null instead of following a dangling pointer.
template <typename T>
std::shared_ptr<T> OfflineDownloadsController::_read(const Provider<T> &provider) const {
    if (!_container) return nullptr;
    return _container->read(provider);
}

// Null has two causes that callers treat alike: the container is gone, or the provider's slot
// holds no repository.
std::shared_ptr<OfflineCacheRepository> OfflineDownloadsController::_repository() const {
    auto slot = _read(offlineCacheRepositoryProvider);
    return slot ? slot->repository : nullptr;
}

std::shared_ptr<OfflineCacheRepository> OfflineDownloadsController::_requireRepository() const {
    auto repository = _repository();
    if (!repository) throw OfflineStateError(kSignIn);
    return repository;
}

// Replaces the whole state and clears a former build error. Directly connected slots run inside
// this call and may publish again, so a task pointer taken from _state before the call must not be
// used after it.
void OfflineDownloadsController::_publish(OfflineDownloadsState state) {
    if (_disposed) return;
    _state = std::move(state);
    _error = nullptr;
    emit stateChanged();
}

void OfflineDownloadsController::dispose() {
    // Set before pausing, so reports caused by the pause are no longer published and the runs that
    // end now leave their tracks in the queue.
    _disposed = true;
    _pauseAll();
    _saveQueue();
}

// The order matters: _pauseAll needs the handles that _retireRuns clears, and _startDownload
// refuses a track that still has a handle, so the build's waiting downloads could not start if the
// old ones stayed.
void OfflineDownloadsController::rebuild() {
    if (_disposed) return;
    _pauseAll();
    _retireRuns();
    _build();
}

void OfflineDownloadsController::_retireRuns() {
    // The paused runs end on their own; their last reports belong to the
    // state being replaced and are ignored (their handles are no longer the
    // tracks' handles), and a new download of the same track may start at
    // once. Folder changes and transfers still wait for them.
    for (const auto &work : std::as_const(_works))
        if (!work->isCompleted()) _retiredWorks.append(work);
    _controls.clear();
    _works.clear();
}

// Signed out, the state still shows the quota and folder, with no tasks. A failure drops the state
// and keeps the exception in _error. Success, the signed-out case and a recorded failure all
// complete _built, which wakes the operations waiting in _waitState.
void OfflineDownloadsController::_build() {
    // Work posted to the event loop below carries this number and steps aside when a newer build
    // has raised it.
    const quint64 generation = ++_generation;
    std::shared_ptr<OfflineCacheRepository> repository;
    QList<OfflineDownloadTask> waiting;
    // Unsaved changes live only in the old queue object. They are written before it is dropped, or
    // the load further down would read an older list.
    _saveQueue();
    _queue.reset();
    try {
        const qint64 quota = _read(offlineQuotaStoreProvider)->read();
        repository = _repository();
        if (!repository) {
            const auto directory = _read(offlineDownloadDirectoryProvider);
            // Thrown into the handler below, so a folder that cannot be resolved counts as a
            // failed build also while signed out.
            if (directory->error) std::rethrow_exception(directory->error);
            OfflineDownloadsState state;
            state.quotaBytes = quota;
            state.directoryPath = directory->directory ? directory->directory->path : QString();
            _publish(std::move(state));
            _built->complete();
            return;
        }
        const QString writeProblem = _read(offlineDownloadDirectoryProvider)->writeProblem;
        // A folder that cannot be written is only read.
        if (writeProblem.isEmpty()) repository->initialize();
        const QList<OfflineCacheEntry> entries = repository->listEntries();
        const QList<OfflinePartialDownload> partials = repository->listIndexedPartials();
        OfflineDownloadsState state;
        state.quotaBytes = quota;
        state.signedIn = true;
        state.directoryPath = repository->rootPath();
        state.directoryWriteProblem = writeProblem;
        // A finished file gives its size for both counts, so an entry of 5000 bytes shows as 5000
        // of 5000.
        for (const OfflineCacheEntry &entry : entries)
            state = state.withTask(storedTask(repository->scope(), entry.trackId, OfflineDownloadStatus::completed,
                                              entry.bytes, entry.bytes, entry.metadata, entry.trackSnapshot));
        for (const OfflinePartialDownload &partial : partials)
            state = state.withTask(pausedTask(repository->scope(), partial));
        // Downloads asked for that never began are queued again; those with
        // a file on disk are shown from it (a begun one as paused).
        _queue = std::make_unique<OfflineDownloadQueue>(repository->scopeDirectory(), repository->fileSystem());
        _queueOwner = repository->scopeDirectory();
        _queue->load();
        // Walks a copy, because remove() in the body changes the queue's own list.
        for (const OfflineQueuedDownload &item : QList<OfflineQueuedDownload>(_queue->items())) {
            // With a writable folder, an item that already has a task from disk leaves the queue.
            // With a folder that cannot be written, every item is skipped but kept, so it can be
            // queued again by a build that finds the folder writable.
            if (state.task(item.trackId) || !writeProblem.isEmpty()) {
                if (writeProblem.isEmpty() && _queue->remove(item.trackId)) _queueDirty = true;
                continue;
            }
            OfflineDownloadTask task{taskIdFor(item.trackId), repository->scope(), item.trackId,
                                     sourceUriFor(repository->scope(), item.trackId)};
            task.status = OfflineDownloadStatus::queued;
            task.trackSnapshot = item.trackSnapshot;
            state = state.withTask(task);
            waiting.append(task);
        }
        if (_queueDirty) _scheduleQueueSave();
        // Worked out from the two lists already read; _refreshUsedBytes replaces it with the
        // repository's storageUsage() when a run ends.
        state.usedBytes = repository->estimatedStorageUsage(entries, partials);
        _publish(std::move(state));
    } catch (...) {
        // A listener may start another build while this one publishes. The failure of an overtaken
        // build must not wipe the state or error the newer one recorded.
        if (generation != _generation || _disposed) return;
        _state.reset();
        _error = std::current_exception();
        DiagLog::warn(kOfflineDownloadsControllerModule, QStringLiteral("downloads_state_failed"), {}, DiagError(_error));
        emit stateChanged();
        _built->complete();
        return;
    }
    _built->complete();
    if (!waiting.isEmpty()) {
        // Started once the build is over (a build may run inside the
        // provider's own construction), unless another build came first.
        const std::weak_ptr<OfflineDownloadsController> weak = weak_from_this();
        QMetaObject::invokeMethod(
            this,
            [weak, waiting, generation]() {
                auto self = weak.lock();
                if (!self || generation != self->_generation) return;
                for (const OfflineDownloadTask &task : waiting) {
                    // Looked up again, since the track may have been deleted or its download begun
                    // between the build and this turn of the event loop. Only a task still shown
                    // as queued is started.
                    const OfflineDownloadTask *shown = self->_state ? self->_state->task(task.trackId) : nullptr;
                    if (shown && shown->status == OfflineDownloadStatus::queued) self->_startDownload(*shown);
                }
            },
            Qt::QueuedConnection);
    }
    if (!repository->hasPartialIndex()) {
        // Downloads staged before the partial index existed are found by
        // scanning; after the state is shown, so a large folder does not
        // hold up the first frame.
        const std::weak_ptr<OfflineDownloadsController> weak = weak_from_this();
        QMetaObject::invokeMethod(
            this,
            [weak, repository, generation]() {
                if (auto self = weak.lock()) self->_restoreLegacyPartials(repository, generation);
            },
            Qt::QueuedConnection);
    }
}

// Adds partials found by a full scan to the state already shown. A failed scan is only logged and
// leaves that state as it is.
void OfflineDownloadsController::_restoreLegacyPartials(std::shared_ptr<OfflineCacheRepository> repository,
                                                        quint64 generation) {
    try {
        const QList<OfflinePartialDownload> partials = repository->listPartials();
        // If another build has begun since this call was posted, the scan belongs to a state that
        // was replaced and is dropped.
        if (generation != _generation || !_state || partials.isEmpty()) return;
        OfflineDownloadsState state = *_state;
        for (const OfflinePartialDownload &partial : partials) {
            // A task already shown wins: it came from the build or from a newer action, and the
            // scan would set it back to paused.
            if (state.task(partial.trackId)) continue;
            state = state.withTask(pausedTask(repository->scope(), partial));
        }
        _publish(std::move(state));
    } catch (const std::exception &e) {
        DiagLog::warn(kOfflineDownloadsControllerModule, QStringLiteral("legacy_partial_restore_failed"), {}, DiagError(e));
    }
}

// Waits only while there is neither a state nor an error, then returns a copy or rethrows the
// failure of the build. Other code may publish between this answer and its use, so callers that
// change the state read _state again.
QCoro::Task<OfflineDownloadsState> OfflineDownloadsController::_waitState() {
    auto self = shared_from_this();
    if (!self->_state && !self->_error) {
        auto built = self->_built;
        auto wait = built->future();
        co_await std::move(wait);
    }
    if (self->_error && !self->_state) std::rethrow_exception(self->_error);
    if (!self->_state) throw OfflineStateError(kSignIn);
    const OfflineDownloadsState copy = *self->_state;
    co_return copy;
}

QCoro::Task<void> OfflineDownloadsController::downloadTrack(Track track) {
    auto self = shared_from_this();
    auto waitTask = self->_waitState();
    co_await std::move(waitTask);
    const auto repository = self->_requireRepository();
    // A copy, so that existing, which points into it, stays valid when the publish below replaces
    // _state.
    const OfflineDownloadsState state = *self->_state;
    if (!state.directoryWriteProblem.isEmpty()) throw OfflineStateError(state.directoryWriteProblem);
    const OfflineDownloadTask *existing = state.task(track.id);
    // Only a transfer in progress ends the call here. Any other earlier task passes its id, byte
    // counts and metadata on to the new one, while the snapshot is taken afresh from the given
    // track.
    if (existing && existing->status == OfflineDownloadStatus::downloading) co_return;
    OfflineDownloadTask task{existing ? existing->id : taskIdFor(track.id), repository->scope(), track.id,
                             sourceUriFor(repository->scope(), track.id)};
    task.status = OfflineDownloadStatus::queued;
    task.downloadedBytes = existing ? existing->downloadedBytes : 0;
    task.totalBytes = existing ? existing->totalBytes : std::nullopt;
    task.metadata = existing ? existing->metadata : OfflineMediaMetadata();
    task.trackSnapshot = OfflineTrackSnapshot::fromTrack(track);
    // Published before the start, because the run executes at once up to its first wait and may
    // already report; publishing afterwards would cover that report with "queued".
    self->_publish(state.withTask(task));
    self->_queueAdd(repository, task.trackId, task.trackSnapshot);
    self->_startDownload(task);
}

// Keeps one current run per track: while a work handle exists for the track, another call does
// nothing.
void OfflineDownloadsController::_startDownload(const OfflineDownloadTask &task, bool force) {
    if (_works.contains(task.trackId) || _disposed) return;
    auto control = std::make_shared<OfflineDownloadControl>();
    auto work = std::make_shared<Completer<>>();
    // Both handles must be in place before the run begins. It may report or even end before
    // _runDownload returns, and it finds itself by comparing these entries.
    _controls.insert(task.trackId, control);
    _works.insert(task.trackId, work);
    // Runs on by itself; the work completer tells when it is over.
    auto run = _runDownload(shared_from_this(), task, control, force, work);
    // A QCoro task starts at once and its coroutine goes on after the task object is destroyed, so
    // dropping it here does not stop the download.
    Q_UNUSED(run);
}

// The controller, task and handles are taken by value, so they live as long as the coroutine even
// when a rebuild drops them from the maps.
QCoro::Task<void> OfflineDownloadsController::_runDownload(std::shared_ptr<OfflineDownloadsController> self,
                                                           OfflineDownloadTask task,
                                                           std::shared_ptr<OfflineDownloadControl> control, bool force,
                                                           std::shared_ptr<Completer<>> work) {
    const QString trackId = task.trackId;
    // Compared again at the end to tell who stopped the run. Started at epoch 4 and paused by a
    // transfer that raises it to 5, the run ends with 4 against 5 and its track stays in the
    // queue.
    const quint64 epoch = self->_pauseEpoch;
    auto slotTask = self->_acquireSlot(control);
    const bool granted = co_await std::move(slotTask);
    if (granted) {
        // Read only after the slot is granted, so a run that waited through a change uses the
        // manager of that moment.
        const auto managerSlot = self->_read(offlineDownloadManagerProvider);
        const auto manager = managerSlot ? managerSlot->manager : nullptr;
        if (manager && self->_state) {
            const std::weak_ptr<OfflineDownloadsController> weak = self;
            auto onReport = [weak, trackId, control](const OfflineDownloadTask &reported) {
                auto alive = weak.lock();
                // Comparing the control and not just the track id tells an old run from a new one
                // for the same track, whose control is a different object.
                if (!alive || !alive->_state || alive->_controls.value(trackId) != control) return;
                alive->_publish(alive->_state->withTask(reported));
                if (reported.status == OfflineDownloadStatus::completed) alive->_invalidateSidecars(trackId);
            };
            // Nothing awaits this coroutine's result, so exceptions end here. The slot and the
            // handles below are then released as after a normal end.
            try {
                // The quota is read from the state now, so a change made while the run waited for
                // its slot applies to it.
                auto run = manager->download(task, control, self->_state->quotaBytes, force, onReport);
                co_await std::move(run);
            } catch (const std::exception &e) {
                DiagLog::warn(kOfflineDownloadsControllerModule, QStringLiteral("fallback_after_error"), {{QStringLiteral("track_id"), trackId}},
                              DiagError(e));
            } catch (...) {
                DiagLog::warn(kOfflineDownloadsControllerModule, QStringLiteral("fallback_after_error"), {{QStringLiteral("track_id"), trackId}});
            }
        }
        // Only after a grant: a run refused while waiting was never counted in _running.
        self->_releaseSlot();
    }
    // A run retired by a rebuild may end after a new one for the same track began. The map then
    // holds the newer work, and this run must leave those entries alone.
    if (self->_works.value(trackId) == work) {
        self->_works.remove(trackId);
        self->_controls.remove(trackId);
        // Ended by itself or by the listener: no longer asked for. A run the
        // controller paused (a rebuild, a close) stays in the queue.
        if (epoch == self->_pauseEpoch && !self->_disposed) self->_queueRemove(trackId);
    }
    // Completed after the slot and handles are released, so a waiter such as deleteDownload
    // continues with the track free of this run.
    work->complete();
    self->_refreshUsedBytes();
}

// Answers true with the slot already counted in _running, so the caller owes exactly one
// _releaseSlot. Answers false, with nothing counted, when the control is paused before a slot
// comes.
QCoro::Task<bool> OfflineDownloadsController::_acquireSlot(std::shared_ptr<OfflineDownloadControl> control) {
    auto self = shared_from_this();
    if (control->isPaused()) co_return false;
    // With a limit of 3, a run that finds two running takes the third slot at once, and the next
    // one has to wait in _slotWaiters.
    if (self->_running < kMaxRunningDownloads) {
        ++self->_running;
        co_return true;
    }
    SlotWaiter waiter{control, std::make_shared<Completer<bool>>(), 0};
    const std::weak_ptr<OfflineDownloadsController> weak = self;
    auto granted = waiter.granted;
    // A pause (or delete, or rebuild) while waiting gives up the place.
    waiter.subscription = control->subscribe([weak, granted, control]() {
        // The completer settles once. If the slot was already granted, complete() answers false
        // and the pause changes nothing here; the transfer itself has to act on the control.
        if (!granted->complete(false)) return;
        if (auto alive = weak.lock())
            alive->_slotWaiters.removeIf([&](const SlotWaiter &w) { return w.control == control; });
    });
    // If the callback has already refused the place, it found no entry to remove, so adding one
    // now would leave a dead waiter in the list.
    if (!granted->isCompleted()) self->_slotWaiters.append(waiter);
    auto wait = granted->future();
    const bool answer = co_await std::move(wait);
    control->unsubscribe(waiter.subscription);
    co_return answer;
}

void OfflineDownloadsController::_releaseSlot() {
    --_running;
    // Example: three run and one ends, so _running falls to 2; the first waiter accepts, it is 3
    // again and the loop stops. A waiter that a pause has already refused takes no slot, and the
    // next in line is tried.
    while (_running < kMaxRunningDownloads && !_slotWaiters.isEmpty()) {
        const SlotWaiter next = _slotWaiters.takeFirst();
        // The slot is handed over here, so a download asked for meanwhile
        // cannot take it first.
        if (next.granted->complete(true)) ++_running;
    }
}

// Does nothing while there is no repository or state. If the disk cannot be read, the last figure
// stays.
void OfflineDownloadsController::_refreshUsedBytes() {
    const auto repository = _repository();
    if (!repository || !_state) return;
    try {
        const qint64 used = repository->storageUsage();
        if (!_state) return;
        OfflineDownloadsState state = *_state;
        state.usedBytes = used;
        _publish(std::move(state));
    } catch (const std::exception &e) {
        DiagLog::warn(kOfflineDownloadsControllerModule, QStringLiteral("storage_usage_failed"), {}, DiagError(e));
    }
}

void OfflineDownloadsController::_pauseAll() {
    // Raised before the pauses, so a run that ends while being paused already sees the new number.
    ++_pauseEpoch;
    // A copy, because a run that ends during the loop removes its own entry from _controls.
    const auto controls = _controls;
    for (const auto &control : controls) control->pause();
}

// Waits for current and retired runs alike, from a list taken at the start, since runs remove
// their handles as they end. Call _pauseAll first, or this lasts as long as the downloads do.
QCoro::Task<void> OfflineDownloadsController::_waitAllWork() {
    auto self = shared_from_this();
    self->_retiredWorks.removeIf([](const auto &work) { return work->isCompleted(); });
    const auto works = self->_works.values() + self->_retiredWorks;
    for (const auto &work : works) {
        auto wait = work->future();
        co_await std::move(wait);
    }
}

// Cached lyric and artwork answers depend on the track's files, so they are dropped when a
// download completes and when one is deleted.
void OfflineDownloadsController::_invalidateSidecars(const QString &trackId) {
    if (!_container) return;
    _container->invalidate(offlineCachedLyricsProvider(trackId));
    _container->invalidate(offlineCachedArtworkUriProvider(trackId));
}

void OfflineDownloadsController::_queueAdd(const std::shared_ptr<OfflineCacheRepository> &repository,
                                           const QString &trackId, const OfflineTrackSnapshot &snapshot) {
    // The queue file of the repository the state was built from.
    if (!_queue || !repository || _queueOwner != repository->scopeDirectory()) return;
    if (_queue->add(trackId, snapshot)) _scheduleQueueSave();
}

void OfflineDownloadsController::_queueRemove(const QString &trackId) {
    if (_queue && _queue->remove(trackId)) _scheduleQueueSave();
}

void OfflineDownloadsController::_scheduleQueueSave() {
    // A batch of downloads asked for in one go is written once.
    _queueDirty = true;
    if (_queueSaveScheduled) return;
    _queueSaveScheduled = true;
    const std::weak_ptr<OfflineDownloadsController> weak = weak_from_this();
    QMetaObject::invokeMethod(
        this,
        [weak]() {
            if (auto self = weak.lock()) {
                // Cleared before saving, so a change made from here on can schedule another save.
                self->_queueSaveScheduled = false;
                self->_saveQueue();
            }
        },
        Qt::QueuedConnection);
}

void OfflineDownloadsController::_saveQueue() {
    if (!_queueDirty || !_queue) return;
    // Cleared before the attempt: a failed save is logged, and the next change to the queue marks
    // it dirty again.
    _queueDirty = false;
    try {
        _queue->save();
    } catch (const std::exception &e) {
        DiagLog::warn(kOfflineDownloadsControllerModule, QStringLiteral("download_queue_save_failed"), {}, DiagError(e));
    }
}

// Acts only on a task shown as downloading; one waiting for a slot is left as it is.
QCoro::Task<void> OfflineDownloadsController::pause(QString trackId) {
    auto self = shared_from_this();
    auto waitTask = self->_waitState();
    const OfflineDownloadsState state = co_await std::move(waitTask);
    const OfflineDownloadTask *task = self->_state ? self->_state->task(trackId) : nullptr;
    if (!task || task->status != OfflineDownloadStatus::downloading) co_return;
    // Copied before the control is paused, since a report sent by the pause may replace the state
    // that task points into. The publish below reads _state again and so keeps such changes.
    const OfflineDownloadTask paused = task->copyWith({.status = OfflineDownloadStatus::paused});
    if (auto control = self->_controls.value(trackId)) control->pause();
    if (self->_state) self->_publish(self->_state->withTask(paused));
}

// Accepts queued, paused and failed tasks; downloading and completed ones are left alone. The
// track joins the queue again, because it left it when its earlier run ended.
QCoro::Task<void> OfflineDownloadsController::resume(QString trackId) {
    auto self = shared_from_this();
    auto waitTask = self->_waitState();
    co_await std::move(waitTask);
    const OfflineDownloadTask *task = self->_state ? self->_state->task(trackId) : nullptr;
    if (!task) co_return;
    const auto status = task->status;
    if (status != OfflineDownloadStatus::queued && status != OfflineDownloadStatus::paused &&
        status != OfflineDownloadStatus::failed)
        co_return;
    // Copied before the publish, which replaces the state task points into. The published copy
    // also clears the error of the former attempt.
    const OfflineDownloadTask handed = task->copyWith({.status = OfflineDownloadStatus::queued});
    self->_publish(self->_state->withTask(task->copyWith({.status = OfflineDownloadStatus::queued, .clearError = true})));
    self->_queueAdd(self->_repository(), handed.trackId, handed.trackSnapshot);
    self->_startDownload(handed);
}

// The run is paused and waited for before the files go, or it could still be writing to what is
// being removed. Both the finished file and the partial one are dropped, whichever the task
// showed.
QCoro::Task<void> OfflineDownloadsController::deleteDownload(QString trackId) {
    auto self = shared_from_this();
    if (auto control = self->_controls.value(trackId)) control->pause();
    if (auto work = self->_works.value(trackId)) {
        auto wait = work->future();
        co_await std::move(wait);
    }
    const auto repository = self->_requireRepository();
    self->_queueRemove(trackId);
    repository->removeEntry(trackId);
    repository->discardPartial(trackId);
    auto waitTask = self->_waitState();
    const OfflineDownloadsState state = co_await std::move(waitTask);
    // Prefers the newest state, so progress of other tasks published during the waits is not lost.
    OfflineDownloadsState next = self->_state.value_or(state).withoutTask(trackId);
    next.usedBytes = repository->storageUsage();
    self->_publish(std::move(next));
    self->_invalidateSidecars(trackId);
}

// Negative values are refused before any wait; 0 is accepted. The new quota is shown first and
// then stored, and if storing fails the former state is published again and the caller gets the
// exception.
QCoro::Task<void> OfflineDownloadsController::setQuotaBytes(qint64 bytes) {
    if (bytes < 0)
        throw OfflineArgumentError(QStringLiteral("quotaBytes"), QStringLiteral("Value not in range"), QString::number(bytes));
    auto self = shared_from_this();
    auto waitTask = self->_waitState();
    const OfflineDownloadsState previous = co_await std::move(waitTask);
    OfflineDownloadsState next = self->_state.value_or(previous);
    const OfflineDownloadsState before = next;
    next.quotaBytes = bytes;
    self->_publish(next);
    try {
        self->_read(offlineQuotaStoreProvider)->write(bytes);
    } catch (...) {
        self->_publish(before);
        throw;
    }
}

QCoro::Task<bool> OfflineDownloadsController::selectDownloadDirectory() {
    auto self = shared_from_this();
    // Also after a failed build: choosing another folder is how a folder
    // that cannot be written is put right.
    if (self->isLoading()) {
        auto built = self->_built->future();
        co_await std::move(built);
    }
    const QString currentPath = self->_state ? self->_state->directoryPath : QString();
    auto picker = self->_read(offlineDownloadDirectoryPickerProvider);
    if (!picker) co_return false;
    auto pick = picker->selectDirectory(currentPath.isEmpty() ? std::nullopt : std::optional<QString>(currentPath));
    const std::optional<QString> answer = co_await std::move(pick);
    if (!self->_container || !answer || answer->trimmed().isEmpty()) co_return false;
    // A folder that cannot be written is refused here rather than quietly
    // replaced by the default folder: the listener chose it and is told.
    if (!isWritableOfflineDownloadDirectory(*answer)) co_return false;
    // Normalized before the comparison, so another spelling of the current folder can be
    // recognised as the same one and need not pause anything.
    const QString resolved = normalizeSelectedDownloadDirectory(*answer);
    if (resolved == currentPath && self->_state) co_return true;
    // Runs still write into the old folder, so they must be over before the stored folder changes.
    self->_pauseAll();
    auto waitWork = self->_waitAllWork();
    co_await std::move(waitWork);
    // The container may have been destroyed during the wait, and the store read next would then be
    // null.
    if (!self->_container) co_return false;
    auto store = self->_read(offlineDownloadDirectoryStoreProvider);
    // Remembers the old folder only when it has tasks to move; transferDownloadsToCurrentDirectory
    // reads it as its source.
    if (self->_state && !self->_state->tasks.isEmpty() && !self->_state->directoryPath.isEmpty())
        store->writeMigrationSource(self->_state->directoryPath);
    store->write(resolved);
    // The repositories and managers follow the folder provider.
    self->_container->invalidate(offlineDownloadDirectoryProvider);
    // Comes after the invalidation, because the build reads folder and repository through the
    // providers and would otherwise show the old ones.
    self->rebuild();
    co_return true;
}

QCoro::Task<OfflineCacheTransferResult> OfflineDownloadsController::transferDownloadsToCurrentDirectory(
    std::function<void(OfflineCacheTransferProgress)> onProgress, std::shared_ptr<std::atomic_bool> cancel) {
    auto self = shared_from_this();
    auto waitTask = self->_waitState();
    co_await std::move(waitTask);
    self->_pauseAll();
    auto waitWork = self->_waitAllWork();
    co_await std::move(waitWork);
    const auto repository = self->_requireRepository();
    auto store = self->_read(offlineDownloadDirectoryStoreProvider);
    QString source;
    // Without a remembered folder, the source is the one resolved for no chosen folder inside the
    // application data directory.
    if (const auto stored = store->readMigrationSource()) {
        source = normalizeSelectedDownloadDirectory(*stored);
    } else {
        source = resolveOfflineDownloadDirectory(std::nullopt, *self->_read(offlineApplicationDataDirectoryProvider)).path;
    }
    if (source == repository->rootPath()) co_return OfflineCacheTransferResult{};
    // The copy runs on a worker: the downloads are paused and waited for,
    // so nothing else touches either folder meanwhile. Progress comes back
    // to this thread through the application object's queue.
    QPointer<QCoreApplication> app = QCoreApplication::instance();
    auto report = [onProgress, app](OfflineCacheTransferProgress progress) {
        if (!onProgress || !app) return;
        QMetaObject::invokeMethod(app, [onProgress, progress]() { onProgress(progress); }, Qt::QueuedConnection);
    };
    // An empty cancel pointer means the move cannot be stopped. The flag is atomic because the
    // worker reads it while another thread may set it.
    auto stopped = [cancel]() { return cancel && cancel->load(); };
    // Carries an exception out of the worker as a value, so the state can be rebuilt on this
    // thread before it is thrown again.
    struct Outcome {
        OfflineCacheTransferResult result;
        std::exception_ptr failure;
    };
    auto future = QtConcurrent::run([repository, source, report, stopped]() {
        Outcome outcome;
        try {
            OfflineCacheRepository from(source, repository->scope());
            outcome.result = repository->transferFrom(from, report, stopped);
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        return outcome;
    });
    const Outcome outcome = co_await future;
    // Whatever was moved in is read again: the repository and its manager,
    // and with them every cached lyric and artwork answer that read the
    // folder before (a watched "none" would stay).
    const auto reread = [self]() {
        if (!self->_container) return;
        self->_container->invalidate(offlineCacheRepositoryProvider);
        self->_container->invalidate(offlineDownloadManagerProvider);
    };
    // Some files may have moved before the failure, so the folder is read again before the
    // exception goes on. The remembered source is kept, and the move can be tried again.
    if (outcome.failure) {
        reread();
        self->rebuild();
        std::rethrow_exception(outcome.failure);
    }
    // After a cancelled move the source stays remembered and the former queue is left alone, since
    // part of the downloads is still there.
    if (!outcome.result.cancelled) {
        store->clearMigrationSource();
        // Downloads still waiting in the former folder wait here now.
        OfflineDownloadQueue former(offlineJoinPath(source, repository->scope().cacheKey()), repository->fileSystem());
        former.load();
        // Entries are taken over only into a queue that belongs to this repository's directory.
        if (self->_queue && self->_queueOwner == repository->scopeDirectory() && !former.items().isEmpty()) {
            for (const OfflineQueuedDownload &item : former.items())
                if (self->_queue->add(item.trackId, item.trackSnapshot)) self->_queueDirty = true;
            // Written at once and not scheduled, because the former folder's queue is emptied
            // right after.
            self->_saveQueue();
            try {
                // An empty queue removes its file.
                OfflineDownloadQueue(offlineJoinPath(source, repository->scope().cacheKey()), repository->fileSystem())
                    .save();
            } catch (const std::exception &e) {
                DiagLog::warn(kOfflineDownloadsControllerModule, QStringLiteral("download_queue_save_failed"), {}, DiagError(e));
            }
        }
    }
    reread();
    // This build loads the merged queue, so waiting downloads brought over from the former folder
    // are started from here.
    self->rebuild();
    co_return outcome.result;
}

// ---- provider -----------------------------------------------------------------------

const Provider<OfflineDownloadsController> offlineDownloadsControllerProvider(
    QStringLiteral("offlineDownloadsControllerProvider"),
    [](ProviderRef &ref) { return makeRepositoryController<OfflineDownloadsController>(ref, offlineCacheRepositoryProvider); },
    ProviderLifetime::keepAlive);

}  // namespace moravine
