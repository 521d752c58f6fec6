/*
 * Keeps one server list current: loads, timer ticks and the update check hand their results to
 * _settle(), which updates the state and emits changed(). Actions such as perform() await their
 * API call first and then refresh(). Coroutines that use members after an await first test a
 * QPointer, because the controller may have been destroyed meanwhile.
 */
#include "features/plugins/application/sidecar_snapshot_controller.h"

#include "core/providers/provider_container.h"

namespace moravine {

SidecarSnapshotController::SidecarSnapshotController(std::shared_ptr<SidecarApi> api,
                                                     std::chrono::milliseconds pollInterval)
    : _api(std::move(api)) {
    // Sets the interval only; the timer is started by _schedulePolling() once a list shows active
    // work.
    _poll.setInterval(pollInterval);
    connect(&_poll, &QTimer::timeout, this, [this] {
        // A slow server does not pile up ticks: one tick's load at a time.
        if (!_tickRunning) _load(this, true);
    });
    // The first load, once the holder is in place.
    QMetaObject::invokeMethod(this, [this] { _initialLoad(this); }, Qt::QueuedConnection);
}

SidecarSnapshotController::~SidecarSnapshotController() { _poll.stop(); }

QCoro::Task<void> SidecarSnapshotController::_initialLoad(QPointer<SidecarSnapshotController> self) {
    // A refresh() or checkUpdates() may have run before the queued call arrived; its load or list
    // then serves as the first one.
    if (!self || self->isLoading() || self->_snapshot) co_return;
    auto load = _load(self, false);
    co_await std::move(load);
}

// An empty snapshot means failure: the status turns to error while _snapshot keeps its old list. A
// success clears the earlier error.
void SidecarSnapshotController::_settle(std::optional<SidecarSnapshot> snapshot, std::exception_ptr error) {
    if (snapshot) {
        _snapshot = std::move(snapshot);
        _error = nullptr;
        _status = Status::data;
    } else {
        _error = std::move(error);
        _status = Status::error;
    }
    emit changed();
}

QCoro::Task<void> SidecarSnapshotController::_load(QPointer<SidecarSnapshotController> self, bool tick) {
    if (!self) co_return;
    // A counter rather than a flag, because a tick looks only at _tickRunning and may start during
    // a refresh. With both running it is 2, and isLoading() stays true until the second one ends.
    ++self->_loadsRunning;
    if (tick) self->_tickRunning = true;
    std::optional<SidecarSnapshot> snapshot;
    std::exception_ptr failure;
    try {
        // Called inside the try, so an exception thrown before the first suspension is also
        // settled as an error.
        auto list = self->_api->list();
        snapshot = co_await std::move(list);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    --self->_loadsRunning;
    if (tick) self->_tickRunning = false;
    const bool failed = !snapshot;
    self->_settle(std::move(snapshot), failure);
    // Reading _snapshot is valid here: when the load did not fail, _settle() has just filled it.
    if (tick && (failed || !self->_snapshot->hasActiveWork())) {
        // A tick never starts the poll; a failed or quiet one ends it.
        self->_poll.stop();
        co_return;
    }
    if (!tick) self->_schedulePolling();
}

// Starting an active QTimer again would restart its interval: a refresh ending 1.0 s into a 1.2 s
// wait would push the next tick back to 2.2 s.
void SidecarSnapshotController::_schedulePolling() {
    // The snapshot the state holds, also beside an error.
    const bool active = _snapshot && _snapshot->hasActiveWork();
    if (!active) {
        _poll.stop();
        return;
    }
    // A running poll keeps its rhythm.
    if (!_poll.isActive()) _poll.start();
}

QCoro::Task<void> SidecarSnapshotController::refresh() {
    // Gives way to a running tick too, and returns without waiting for that load.
    if (isLoading()) co_return;
    auto load = _load(this, false);
    co_await std::move(load);
}

QCoro::Task<void> SidecarSnapshotController::perform(QString id, SidecarAction action) {
    QPointer<SidecarSnapshotController> self(this);
    // This copy keeps the API object alive during the call even if the controller goes away.
    const std::shared_ptr<SidecarApi> api = _api;
    // The last branch takes whatever is not download, start or stop, so a new SidecarAction value
    // needs its own case here.
    auto run = action == SidecarAction::download ? api->download(id)
               : action == SidecarAction::start  ? api->start(id)
               : action == SidecarAction::stop   ? api->stop(id)
                                                 : api->uninstall(id);
    co_await std::move(run);
    if (!self) co_return;
    auto again = self->refresh();
    co_await std::move(again);
}

QCoro::Task<void> SidecarSnapshotController::setPort(QString id, int port) {
    QPointer<SidecarSnapshotController> self(this);
    auto run = _api->setPort(std::move(id), port);
    co_await std::move(run);
    if (!self) co_return;
    auto again = self->refresh();
    co_await std::move(again);
}

QCoro::Task<void> SidecarSnapshotController::upload(QString id, QString fileName, QString filePath) {
    QPointer<SidecarSnapshotController> self(this);
    auto run = _api->upload(std::move(id), std::move(fileName), std::move(filePath));
    co_await std::move(run);
    if (!self) co_return;
    auto again = self->refresh();
    co_await std::move(again);
}

QCoro::Task<void> SidecarSnapshotController::upgrade(QString id) {
    QPointer<SidecarSnapshotController> self(this);
    auto run = _api->upgrade(std::move(id));
    co_await std::move(run);
    if (!self) co_return;
    auto again = self->refresh();
    co_await std::move(again);
}

// Does not count in _loadsRunning, so isLoading() does not reflect it. If the call throws, the
// exception reaches the caller and the state stays as it was.
QCoro::Task<void> SidecarSnapshotController::checkUpdates() {
    QPointer<SidecarSnapshotController> self(this);
    auto run = _api->checkUpdates();
    SidecarSnapshot snapshot = co_await std::move(run);
    if (!self) co_return;
    self->_settle(std::move(snapshot), nullptr);
    self->_schedulePolling();
}

const Provider<SidecarSnapshotController> sidecarSnapshotProvider(
    QStringLiteral("sidecarSnapshotProvider"),
    [](ProviderRef &ref) { return std::make_shared<SidecarSnapshotController>(ref.watch(sidecarApiProvider)); },
    ProviderLifetime::keepAlive);

}  // namespace moravine
