#pragma once
// The server's official sidecars as the plug-in centre shows them: the last
// list (kept readable when a later load fails), refreshed after every
// action, and polled every 1.2 s while a sidecar downloads or starts,
// whether or not a page shows the list.
//
//   auto sidecars = container.read(sidecarSnapshotProvider);
//   co_await sidecars->perform("airplay_bridge", SidecarAction::start);
//
// The poll stops on the first tick that finds nothing downloading or
// starting and on the first tick that fails; a later load, refresh or
// update check whose list (or, after a failed refresh, the list still kept)
// shows active work starts it anew.

#include "core/providers/provider.h"
#include "features/plugins/data/sidecar_api.h"
#include "features/plugins/domain/sidecar_models.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

class SidecarSnapshotController : public QObject {
    Q_OBJECT
public:
    enum class Status { loading, data, error };
    static constexpr std::chrono::milliseconds defaultPollInterval{1200};

    explicit SidecarSnapshotController(std::shared_ptr<SidecarApi> api,
                                       std::chrono::milliseconds pollInterval = defaultPollInterval);
    ~SidecarSnapshotController() override;

    Status status() const { return _status; }
    // The last list loaded; also kept beside a later error.
    const std::optional<SidecarSnapshot> &snapshot() const { return _snapshot; }
    std::exception_ptr error() const { return _error; }
    bool isPolling() const { return _poll.isActive(); }
    // Some load of the list is under way (a tick's included).
    bool isLoading() const { return _loadsRunning > 0; }
    const std::shared_ptr<SidecarApi> &api() const { return _api; }

    // Loads the list; does nothing while a load is under way.
    QCoro::Task<void> refresh();
    // The action, then a refresh. A failure is passed on and nothing is refreshed.
    QCoro::Task<void> perform(QString id, SidecarAction action);
    QCoro::Task<void> setPort(QString id, int port);
    QCoro::Task<void> upload(QString id, QString fileName, QString filePath);
    QCoro::Task<void> upgrade(QString id);
    // The list after the server looked for newer versions becomes the state.
    QCoro::Task<void> checkUpdates();

Q_SIGNALS:
    void changed();

private:
    void _start();
    void _settle(std::optional<SidecarSnapshot> snapshot, std::exception_ptr error);
    void _schedulePolling();
    static QCoro::Task<void> _initialLoad(QPointer<SidecarSnapshotController> self);
    static QCoro::Task<void> _load(QPointer<SidecarSnapshotController> self, bool tick);

    std::shared_ptr<SidecarApi> _api;
    Status _status = Status::loading;
    std::optional<SidecarSnapshot> _snapshot;
    std::exception_ptr _error;
    int _loadsRunning = 0;
    bool _tickRunning = false;
    QTimer _poll;
};

extern const Provider<SidecarSnapshotController> sidecarSnapshotProvider;

}  // namespace moravine
