#pragma once
// DesktopVolumeModel: the state behind the desktop volume control (a mute
// toggle and a 0..100 slider), for QML.
//
//   DesktopVolumeModel { id: volume }
//   Slider { value: volume.shownVolume
//            onMoved: volume.handleChanged(value)
//            onPressedChanged: if (!pressed) volume.handleChangeEnd(value) }
//
// A movement reaches the engine at once, then at most once per 24 ms window
// (the newest value when the window closes); the music volume preference is
// written 300 ms after the last movement, and at once when the drag ends.
// While a value is not saved yet the slider shows it instead of the stored
// volume. A save that fails leaves the slider on its own value (the one heard).

#include "features/player/application/sleep_timer_controller.h"

#include "core/providers/provider_container.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace moravine {

class DesktopVolumeModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double shownVolume READ shownVolume NOTIFY changed)
    Q_PROPERTY(double storedVolume READ storedVolume NOTIFY changed)
    Q_PROPERTY(bool muted READ muted NOTIFY changed)
    // "volumeOff", "volumeUp" or "volumeDown".
    Q_PROPERTY(QString iconName READ iconName NOTIFY changed)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY changed)

public:
    static constexpr std::chrono::milliseconds sendWindow{24};
    static constexpr std::chrono::milliseconds saveDelay{300};

    struct Hooks {
        std::function<QCoro::Task<void>(double)> setEngineVolume;
        std::function<QCoro::Task<void>(double)> saveVolume;
        std::function<double()> readStoredVolume;
        std::shared_ptr<SleepTimerScheduler> scheduler;
    };

    // Bound to the music player and the player preferences.
    explicit DesktopVolumeModel(QObject *parent = nullptr);
    explicit DesktopVolumeModel(Hooks hooks, QObject *parent = nullptr);
    ~DesktopVolumeModel() override;

    double storedVolume() const;
    double shownVolume() const;
    bool muted() const { return shownVolume() <= 0.001; }
    QString iconName() const;
    QString tooltip() const;
    double lastAudibleVolume() const { return _lastAudibleVolume; }
    std::optional<double> dragValue() const { return _dragValue; }

    Q_INVOKABLE void handleChanged(double value);
    Q_INVOKABLE void handleChangeEnd(double value);
    Q_INVOKABLE void toggleMute();

public Q_SLOTS:
    // The stored volume may have changed.
    void storedVolumeChanged() { Q_EMIT changed(); }

Q_SIGNALS:
    void changed();

private:
    void flushPendingVolume();
    void sendToEngine(double value);
    static QCoro::Task<void> persistVolume(QPointer<DesktopVolumeModel> self, std::function<QCoro::Task<void>(double)> save,
                                           double value);
    static QCoro::Task<void> runQuietly(std::function<QCoro::Task<void>(double)> call, double value);

    Hooks _hooks;
    ProviderSubscription _storedSubscription;
    double _lastAudibleVolume = 50;
    std::optional<double> _dragValue;
    std::optional<double> _pendingVolume;
    bool _sendRunning = false;
    std::unique_ptr<SleepTimerTask> _sendTimer;
    std::unique_ptr<SleepTimerTask> _saveTimer;
};

}  // namespace moravine
