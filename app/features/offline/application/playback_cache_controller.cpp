/*
 * Keeps the playback cache of the signed-in account: it starts downloads of single tracks into it,
 * applies a changed quota, empties it and publishes its size and quota as state. A run is
 * registered under its track id in two maps, one holding the control that pauses it and one
 * holding the completer that tells when it has ended. Changing the quota and clearing both pause
 * the runs and wait for those completers before they touch the stored files. rebuild() must have
 * published a state before a track can be cached. The two automatic playback settings, each a
 * stored switch with a provider for its plain value, are kept here too.
 */
#include "features/offline/application/playback_cache_controller.h"

#include "core/config/server_config.h"
#include "core/diagnostics/diag_log.h"
#include "core/providers/provider_container.h"
#include "core/storage/preference_store.h"
#include "core/storage/preference_store_provider.h"
#include "features/offline/application/offline_playback_services.h"
#include "features/offline/application/offline_providers.h"
#include "features/offline/application/repository_controller_provider.h"
#include "features/offline/domain/offline_errors.h"

namespace moravine {

namespace {

const QString kPlaybackCacheControllerModule = QStringLiteral("offline");
const QString kPlaybackCacheControllerSignIn = QStringLiteral("Sign in before managing playback cache.");

// The stream of the track on the server the cache belongs to. An address
// the track names itself is not followed: it may lead anywhere, and the
// download would carry the session's token there.
QUrl cacheSourceUri(const OfflineCacheScope &scope, const Track &track) {
    // A track with id "42" gives the path api/v1/tracks/42/stream on the scope's server.
    return buildServerUri(scope.serverBaseUrl(), {QStringLiteral("api"), QStringLiteral("v1"), QStringLiteral("tracks"),
                                                  track.id, QStringLiteral("stream")});
}

}  // namespace

const Provider<PlaybackCacheQuotaStore> playbackCacheQuotaStoreProvider(
    QStringLiteral("playbackCacheQuotaStoreProvider"),
    [](ProviderRef &ref) -> std::shared_ptr<PlaybackCacheQuotaStore> {
        return std::make_shared<StoredQuotaStore>(ref.watch(preferenceStoreProvider),
                                                  QStringLiteral("playback_cache_quota_bytes.v1"),
                                                  kPlaybackCacheQuotaDefaultBytes);
    },
    ProviderLifetime::keepAlive);

PlaybackCacheController::PlaybackCacheController(ProviderContainer &container)
    : _container(&container), _quotaChain(std::make_shared<Completer<>>()) {
    // The chain starts out completed, so the first quota change has nothing to wait for.
    _quotaChain->complete();
}

PlaybackCacheController::~PlaybackCacheController() { _pauseAll(); }

template <typename T>
std::shared_ptr<T> PlaybackCacheController::_read(const Provider<T> &provider) const {
    // Gives null when there is no container, so a caller that may run that late has to check the
    // result.
    if (!_container) return nullptr;
    return _container->read(provider);
}

std::shared_ptr<OfflineCacheRepository> PlaybackCacheController::_repository() const {
    auto slot = _read(playbackCacheRepositoryProvider);
    return slot ? slot->repository : nullptr;
}

// A published state replaces an earlier error, while a failed rebuild() drops the state and keeps
// the error, so listeners find one or the other. After dispose() nothing is published, though runs
// still under way may reach this point.
void PlaybackCacheController::_publish(PlaybackCacheState state) {
    if (_disposed) return;
    _state = state;
    _error = nullptr;
    emit stateChanged();
}

void PlaybackCacheController::dispose() {
    _disposed = true;
    _pauseAll();
}

// Without a repository the state is still published, with the stored quota, no used bytes and
// `available` left false. cacheTrack() then gets past its state check and is refused at the
// repository check.
void PlaybackCacheController::rebuild() {
    if (_disposed) return;
    _pauseAll();
    // The paused runs end on their own; a new cache download of the same
    // track may start at once.
    _controls.clear();
    // Dropping the entries does not end the old runs: each holds its own control and completer,
    // and _run() compares completers before it removes anything.
    _works.clear();
    try {
        PlaybackCacheState state;
        state.quotaBytes = _read(playbackCacheQuotaStoreProvider)->read();
        if (auto repository = _repository()) {
            repository->initialize();
            // The quota is enforced before the size is measured, so the published size counts only
            // what is left.
            repository->enforceQuota(0, state.quotaBytes);
            state.usedBytes = repository->estimatedStorageUsage();
            state.available = true;
        }
        _publish(state);
    } catch (...) {
        _state.reset();
        _error = std::current_exception();
        DiagLog::warn(kPlaybackCacheControllerModule, QStringLiteral("playback_cache_state_failed"), {}, DiagError(_error));
        emit stateChanged();
    }
}

// Only asks the runs to pause; they end later, which is why callers that need them finished also
// await _waitAllWork(). The loop goes over a copy, so a run that ends meanwhile can take its entry
// out of the map.
void PlaybackCacheController::_pauseAll() {
    const auto controls = _controls;
    for (const auto &control : controls) control->pause();
}

QCoro::Task<void> PlaybackCacheController::_waitAllWork() {
    auto self = shared_from_this();
    // A copy of the completers, because runs remove themselves from the map while this waits. Runs
    // registered after this point are not waited for.
    const auto works = self->_works.values();
    for (const auto &work : works) {
        auto wait = work->future();
        co_await std::move(wait);
    }
}

// Measures the size again and keeps the rest of the state. When measuring fails the last known
// size stays published and the failure is only logged.
void PlaybackCacheController::_refreshUsedBytes() {
    const auto repository = _repository();
    if (!repository || !_state) return;
    try {
        PlaybackCacheState state = *_state;
        state.usedBytes = repository->estimatedStorageUsage();
        _publish(state);
    } catch (const std::exception &e) {
        DiagLog::warn(kPlaybackCacheControllerModule, QStringLiteral("storage_usage_failed"), {}, DiagError(e));
    }
}

// Returns once the run is registered and started, not when the track is stored. A track that
// already has a run is ignored, and so is a call while no manager exists; a missing state or
// repository throws.
QCoro::Task<void> PlaybackCacheController::cacheTrack(Track track) {
    if (_controls.contains(track.id)) co_return;
    auto self = shared_from_this();
    if (!self->_state) throw OfflineStateError(self->_error ? QStringLiteral("Playback cache unavailable.") : kPlaybackCacheControllerSignIn);
    const auto repository = self->_repository();
    if (!repository) throw OfflineStateError(kPlaybackCacheControllerSignIn);
    const auto managerSlot = self->_read(playbackCacheDownloadManagerProvider);
    if (!managerSlot || !managerSlot->manager) co_return;
    // Checked again when the run is registered: two quick calls start one run.
    if (self->_controls.contains(track.id)) co_return;
    auto control = std::make_shared<OfflineDownloadControl>();
    auto work = std::make_shared<Completer<>>();
    self->_controls.insert(track.id, control);
    self->_works.insert(track.id, work);
    // The task id carries a prefix, so track "42" becomes "playback-cache:42".
    OfflineDownloadTask task{QStringLiteral("playback-cache:") + track.id, repository->scope(), track.id,
                             cacheSourceUri(repository->scope(), track)};
    task.trackSnapshot = OfflineTrackSnapshot::fromTrack(track);
    // The task object is dropped on purpose: the coroutine starts at the call and goes on by
    // itself. The quota is handed over as it is now.
    auto run = _run(self, task, control, self->_state->quotaBytes, work);
    Q_UNUSED(run);
}

// Takes the controller as a shared pointer, so it stays alive until the download has ended.
QCoro::Task<void> PlaybackCacheController::_run(std::shared_ptr<PlaybackCacheController> self, OfflineDownloadTask task,
                                                std::shared_ptr<OfflineDownloadControl> control, qint64 quota,
                                                std::shared_ptr<Completer<>> work) {
    const auto managerSlot = self->_read(playbackCacheDownloadManagerProvider);
    if (managerSlot && managerSlot->manager) {
        try {
            auto download = managerSlot->manager->download(task, control, quota);
            co_await std::move(download);
        } catch (...) {
            // The manager has logged why; a later attempt resumes the partial.
        }
    }
    // After a rebuild() the same track may have a newer run in the maps. The completers then
    // differ, and the old run must leave those entries alone, or the new run could no longer be
    // paused or waited for.
    if (self->_works.value(task.trackId) == work) {
        self->_works.remove(task.trackId);
        self->_controls.remove(task.trackId);
    }
    // Reached after a failed download too, since the exception is swallowed above; otherwise
    // _waitAllWork() would wait forever.
    work->complete();
    self->_refreshUsedBytes();
}

// Zero is accepted, negative values throw. The new quota is published at once, before it is
// stored, and the state from before is kept so that a failure can bring it back.
QCoro::Task<void> PlaybackCacheController::setQuotaBytes(qint64 bytes) {
    if (bytes < 0) throw OfflineArgumentError(QStringLiteral("quotaBytes"), QStringLiteral("Invalid value"), QString::number(bytes));
    auto self = shared_from_this();
    const PlaybackCacheState previous = self->_state.value_or(PlaybackCacheState());
    const quint64 generation = ++self->_quotaGeneration;
    PlaybackCacheState next = previous;
    next.quotaBytes = bytes;
    self->_publish(next);
    auto step = _applyQuota(self, bytes, generation, previous);
    co_await std::move(step);
}

QCoro::Task<void> PlaybackCacheController::_applyQuota(std::shared_ptr<PlaybackCacheController> self, qint64 bytes,
                                                       quint64 generation, PlaybackCacheState previous) {
    // Each call takes the last completer as the one to wait for and puts its own in its place
    // before it first suspends. Quota changes therefore run one after another in call order.
    auto before = self->_quotaChain;
    auto mine = std::make_shared<Completer<>>();
    self->_quotaChain = mine;
    auto waitBefore = before->future();
    co_await std::move(waitBefore);
    std::exception_ptr failure;
    // Only the newest request still does work when its turn comes. If 5, 3 and 2 GB are asked for
    // while an earlier change is waiting for downloads, 5 and 3 find a newer generation and are
    // skipped, and 2 is applied.
    if (generation == self->_quotaGeneration) {
        try {
            self->_pauseAll();
            auto waitWork = self->_waitAllWork();
            co_await std::move(waitWork);
            self->_read(playbackCacheQuotaStoreProvider)->write(bytes);
            const auto repository = self->_repository();
            if (!repository) throw OfflineStateError(kPlaybackCacheControllerSignIn);
            repository->enforceQuota(0, bytes);
            // A later call may have published another quota during the wait; the size is then left
            // for that call to publish.
            if (self->_state && self->_state->quotaBytes == bytes) {
                PlaybackCacheState state = *self->_state;
                state.usedBytes = repository->estimatedStorageUsage();
                self->_publish(state);
            }
        } catch (...) {
            failure = std::current_exception();
            // Goes back to the earlier state only if no newer request has come in, whose published
            // quota would be overwritten.
            if (generation == self->_quotaGeneration) self->_publish(previous);
        }
    }
    // Completed before the failure is thrown on, because the next quota change waits for it.
    mine->complete();
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> PlaybackCacheController::clear() {
    auto self = shared_from_this();
    self->_pauseAll();
    auto waitWork = self->_waitAllWork();
    co_await std::move(waitWork);
    // Read after the wait, as the account may have changed meanwhile.
    const auto repository = self->_repository();
    if (!repository) throw OfflineStateError(kPlaybackCacheControllerSignIn);
    repository->clear();
    PlaybackCacheState state = self->_state.value_or(PlaybackCacheState());
    state.usedBytes = 0;
    self->_publish(state);
}

// ---- automatic settings ---------------------------------------------------------------

PlaybackAutomaticSetting::PlaybackAutomaticSetting(std::shared_ptr<PreferenceStore> prefs, QString key)
    : _prefs(std::move(prefs)), _key(std::move(key)) {
    // A missing value and one that cannot be read both count as off.
    try {
        _enabled = _prefs->getBool(_key).value_or(false);
    } catch (const std::exception &) {
        _enabled = false;
    }
}

// The value is stored on each call, but listeners hear of it only when it differs from the current
// one.
void PlaybackAutomaticSetting::setEnabled(bool enabled) {
    _prefs->set(_key, enabled);
    if (_enabled == enabled) return;
    _enabled = enabled;
    emit changed();
}

namespace {
std::shared_ptr<PlaybackAutomaticSetting> automaticSetting(ProviderRef &ref, const char *key) {
    auto setting = std::make_shared<PlaybackAutomaticSetting>(ref.watch(preferenceStoreProvider), QString::fromLatin1(key));
    // Ties the setting's signal to its provider, on which the plain bool providers below depend
    // for a new value.
    ref.bindChanges(setting.get(), &PlaybackAutomaticSetting::changed);
    return setting;
}
}  // namespace

const Provider<PlaybackAutomaticSetting> autoDownloadPlaybackControllerProvider(
    QStringLiteral("autoDownloadPlaybackControllerProvider"),
    [](ProviderRef &ref) { return automaticSetting(ref, "offline.auto_download_playback.v1"); },
    ProviderLifetime::keepAlive);

const Provider<PlaybackAutomaticSetting> autoCachePlaybackControllerProvider(
    QStringLiteral("autoCachePlaybackControllerProvider"),
    [](ProviderRef &ref) { return automaticSetting(ref, "offline.auto_cache_playback.v1"); },
    ProviderLifetime::keepAlive);

const Provider<bool> autoDownloadPlaybackProvider(
    QStringLiteral("autoDownloadPlaybackProvider"),
    [](ProviderRef &ref) { return std::make_shared<bool>(ref.watch(autoDownloadPlaybackControllerProvider)->isEnabled()); },
    ProviderLifetime::keepAlive);

const Provider<bool> autoCachePlaybackProvider(
    QStringLiteral("autoCachePlaybackProvider"),
    [](ProviderRef &ref) { return std::make_shared<bool>(ref.watch(autoCachePlaybackControllerProvider)->isEnabled()); },
    ProviderLifetime::keepAlive);

const Provider<PlaybackCacheController> playbackCacheControllerProvider(
    QStringLiteral("playbackCacheControllerProvider"),
    [](ProviderRef &ref) { return makeRepositoryController<PlaybackCacheController>(ref, playbackCacheRepositoryProvider); },
    ProviderLifetime::keepAlive);

}  // namespace moravine
