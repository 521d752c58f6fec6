#pragma once
// The home-screen widget feed: builds a WidgetSnapshot from the app's live
// state and hands it to the platform at most once per second.
//
// Triggers: a change of the current track or the play status, of the
// current lyric line, of the lyric context or of the number of favourites
// goes through the one-second throttle (a fixed window: the first change
// after a quiet spell is handed over one second later with the state of the
// last change in that second). A change of the player mode (music or
// audiobook) is handed over at once. The position is captured only when
// another trigger fires.
//
// This desktop has no home-screen widget: the hand-over (_push) does nothing
// beyond recording what it was given (lastPushed, pushed()), which is the
// whole contract a platform bridge would receive.

#include "core/providers/provider.h"
#include "features/widgets/domain/widget_snapshot.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace moravine {

class WidgetSyncService : public QObject {
    Q_OBJECT
public:
    using SnapshotBuilder = std::function<std::optional<WidgetSnapshot>()>;

    static inline constexpr std::chrono::milliseconds throttle{1000};

    explicit WidgetSyncService(SnapshotBuilder builder, QObject *parent = nullptr);
    ~WidgetSyncService() override;

    std::optional<WidgetSnapshot> buildSnapshot() const { return _builder(); }
    // Queues a snapshot for the next throttled hand-over.
    void schedule(std::optional<WidgetSnapshot> snapshot);
    // Builds a snapshot now and schedules it.
    void scheduleCurrent() { schedule(buildSnapshot()); }
    // Builds a snapshot now and hands it over at once.
    void pushCurrent() { _push(buildSnapshot()); }
    // Stops the service; a pending snapshot is dropped.
    void dispose();

    bool isDisposed() const { return _disposed; }
    bool isWaiting() const { return _timer.isActive(); }
    int pushCount() const { return _pushCount; }
    const std::optional<WidgetSnapshot> &lastPushed() const { return _lastPushed; }

Q_SIGNALS:
    void pushed();

private:
    void _push(std::optional<WidgetSnapshot> snapshot);
    void _onTimer();

    SnapshotBuilder _builder;
    QTimer _timer;
    std::optional<WidgetSnapshot> _pending;
    std::optional<WidgetSnapshot> _lastPushed;
    int _pushCount = 0;
    bool _disposed = false;
};

// Never disposed automatically: once created (the first time a
// WidgetSyncHost is shown) it lives for the rest of the run.
extern const Provider<WidgetSyncService> widgetSyncServiceProvider;

}  // namespace moravine
