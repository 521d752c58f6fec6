/*
 * Sends slider movements along two timed paths, a throttled one to the engine and a delayed one to
 * the stored preference. The drag value overrides the stored volume on display until its save
 * succeeds. Ending a drag cancels both timers and sends and saves at once; muting calls both hooks
 * directly. These calls run as coroutines nobody awaits, so they log their own failures and must
 * not rely on the model still existing.
 */
#include "features/player/presentation/desktop_volume_model.h"

#include "core/diagnostics/diag_log.h"
#include "features/player/application/player_controller.h"
#include "features/preferences/application/player_preferences_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "l10n/app_localizations.h"

#include <algorithm>
#include <cmath>

namespace moravine {

namespace {

DesktopVolumeModel::Hooks providerHooks() {
    DesktopVolumeModel::Hooks hooks;
    // Captures nothing, because captures live in the lambda object and not in the coroutine frame;
    // the parameter and locals do survive a suspension.
    hooks.setEngineVolume = [](double value) -> QCoro::Task<void> {
        auto player = ProviderContainer::instance().read(playerControllerProvider);
        auto task = player->setVolume(value);
        co_await task;
    };
    hooks.saveVolume = [](double value) -> QCoro::Task<void> {
        auto preferences = ProviderContainer::instance().read(playerPreferencesProvider);
        auto task = preferences->setMusicVolume(value);
        co_await task;
    };
    hooks.readStoredVolume = []() { return *ProviderContainer::instance().read(musicVolumeProvider); };
    return hooks;
}

}  // namespace

DesktopVolumeModel::DesktopVolumeModel(QObject *parent) : DesktopVolumeModel(providerHooks(), parent) {
    // The callback checks this guard, so a notification after the model's destruction does
    // nothing.
    QPointer<DesktopVolumeModel> guard(this);
    _storedSubscription = ProviderContainer::instance().listen<double>(musicVolumeProvider, [guard](const auto &) {
        if (guard) guard->storedVolumeChanged();
    });
}

DesktopVolumeModel::DesktopVolumeModel(Hooks hooks, QObject *parent) : QObject(parent), _hooks(std::move(hooks)) {
    // handleChanged uses the scheduler without a null check, so one must be set here.
    if (!_hooks.scheduler) _hooks.scheduler = std::make_shared<SystemSleepTimerScheduler>();
}

DesktopVolumeModel::~DesktopVolumeModel() {
    // A pending engine value or an unsaved drag value is dropped.
    if (_sendTimer) _sendTimer->cancel();
    if (_saveTimer) _saveTimer->cancel();
}

double DesktopVolumeModel::storedVolume() const { return _hooks.readStoredVolume ? _hooks.readStoredVolume() : 100.0; }

double DesktopVolumeModel::shownVolume() const { return std::clamp(_dragValue.value_or(storedVolume()), 0.0, 100.0); }

QString DesktopVolumeModel::iconName() const {
    if (muted()) return QStringLiteral("volumeOff");
    return shownVolume() >= 50 ? QStringLiteral("volumeUp") : QStringLiteral("volumeDown");
}

QString DesktopVolumeModel::tooltip() const {
    const AppLocalizations &l10n = AppLocalizations::of();
    if (muted()) return l10n.text(QStringLiteral("playerBar.unmuteTooltip"));
    return l10n.text(QStringLiteral("playerBar.muteTooltip"),
                     {{QStringLiteral("percent"), QString::number(qint64(std::round(shownVolume())))}});
}

// Static, with the function taken by value: the coroutine frame owns its copy, and the call can
// finish after the model is gone.
QCoro::Task<void> DesktopVolumeModel::runQuietly(std::function<QCoro::Task<void>(double)> call, double value) {
    try {
        auto task = call(value);
        co_await task;
    } catch (...) {
        DiagLog::warn(QStringLiteral("player"), QStringLiteral("volume_update_failed"), {}, std::current_exception());
    }
}

void DesktopVolumeModel::sendToEngine(double value) {
    if (_hooks.setEngineVolume) runQuietly(_hooks.setEngineVolume, value);
}

void DesktopVolumeModel::flushPendingVolume() {
    const auto value = _pendingVolume;
    // Emptied before sending, so a window that closes without a new movement sends nothing.
    _pendingVolume.reset();
    if (value) sendToEngine(*value);
}

void DesktopVolumeModel::handleChanged(double value) {
    // Zero is not remembered, so unmuting after a drag to the bottom returns to the last audible
    // value.
    if (value > 0) _lastAudibleVolume = value;
    _dragValue = value;
    _pendingVolume = value;
    Q_EMIT changed();
    QPointer<DesktopVolumeModel> guard(this);
    // Movements at 0, 10 and 20 ms send the first at once; the second is overwritten by the third,
    // which goes out when the window closes at 24 ms.
    if (!_sendRunning) {
        flushPendingVolume();
        _sendRunning = true;
        // An expired task is kept until the next one replaces it (never
        // destroyed from inside its own callback).
        _sendTimer = _hooks.scheduler->schedule(sendWindow, [guard]() {
            if (!guard) return;
            guard->_sendRunning = false;
            guard->flushPendingVolume();
        });
    }
    // Each movement restarts the delay, so a continuous drag writes nothing until it rests.
    if (_saveTimer) _saveTimer->cancel();
    _saveTimer = _hooks.scheduler->schedule(saveDelay, [guard]() {
        if (!guard) return;
        // Reads the drag value when the timer fires; if a save has already cleared it, there is
        // nothing left to write.
        if (guard->_dragValue) persistVolume(guard, guard->_hooks.saveVolume, *guard->_dragValue);
    });
}

// The value should equal the last one given to handleChanged: the drag value is not set here, and
// persistVolume clears it only on an exact match.
void DesktopVolumeModel::handleChangeEnd(double value) {
    if (_sendTimer) _sendTimer->cancel();
    // The cancelled timer can no longer clear this flag; left set, it would keep later movements
    // from reaching the engine.
    _sendRunning = false;
    _pendingVolume.reset();
    if (_saveTimer) _saveTimer->cancel();
    sendToEngine(value);
    persistVolume(QPointer<DesktopVolumeModel>(this), _hooks.saveVolume, value);
}

void DesktopVolumeModel::toggleMute() {
    const bool isMuted = muted();
    double target = 0;
    if (isMuted) {
        // Before any movement or mute, the remembered volume is its initial 50.
        target = _lastAudibleVolume > 0 ? _lastAudibleVolume : 50;
    } else {
        _lastAudibleVolume = storedVolume();
        target = 0;
    }
    if (_hooks.saveVolume) runQuietly(_hooks.saveVolume, target);
    sendToEngine(target);
    Q_EMIT changed();
}

// The model may be destroyed while the save is suspended, hence the guarded pointer, tested again
// after the wait. If a save of 40 finishes when the slider is already at 45, the 45 stays on
// display.
QCoro::Task<void> DesktopVolumeModel::persistVolume(QPointer<DesktopVolumeModel> self,
                                                    std::function<QCoro::Task<void>(double)> save, double value) {
    if (!self || !save) co_return;
    bool failed = false;
    try {
        auto task = save(value);
        co_await task;
    } catch (...) {
        failed = true;
        DiagLog::warn(QStringLiteral("player"), QStringLiteral("volume_save_failed"), {}, std::current_exception());
    }
    // A failed save leaves the slider on its own value: the engine plays at
    // it, and the stored preference is not what is heard.
    if (failed || !self) co_return;
    // Only the value this save was for: a newer movement keeps its own.
    if (self->_dragValue && *self->_dragValue == value) {
        self->_dragValue.reset();
        Q_EMIT self->changed();
    }
}

}  // namespace moravine
