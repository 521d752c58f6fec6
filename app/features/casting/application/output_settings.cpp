#include "features/casting/application/output_settings.h"

#include "core/providers/provider_container.h"
#include "core/storage/preference_store.h"
#include "core/storage/preference_store_provider.h"
#include "features/casting/application/remote_output_log.h"

#include <QPointer>
#include <QTimer>

namespace moravine {

namespace {

const QString kAirPlayEnabled = QStringLiteral("airplay_enabled");
const QString kAirPlayAutoPush = QStringLiteral("airplay_auto_push_enabled");
const QString kAirPlayDeviceId = QStringLiteral("airplay_selected_device_id");
const QString kAirPlayDeviceName = QStringLiteral("airplay_selected_device_name");
const QString kLocalEnabled = QStringLiteral("local_output_enabled");
const QString kLocalAutoPush = QStringLiteral("local_output_auto_push_enabled");

bool storedBool(const PreferenceStore &store, const QString &key, bool fallback) {
    const auto value = store.value(key);
    return value && value->toBool() ? *value->toBool() : fallback;
}

std::optional<QString> storedText(const PreferenceStore &store, const QString &key) {
    const auto value = store.value(key);
    return value ? value->toString() : std::nullopt;
}

// Runs `load` on the next turn of the event loop while `object` lives.
template <typename Object>
void loadSoon(Object *object, void (Object::*load)()) {
    QTimer::singleShot(0, object, [guard = QPointer<Object>(object), load]() {
        if (guard) (guard.data()->*load)();
    });
}

}  // namespace

AirPlayConfig AirPlayConfig::copyWith(std::optional<bool> autoPush, std::optional<QString> deviceId,
                                      std::optional<QString> deviceName) const {
    AirPlayConfig copy = *this;
    if (autoPush) copy.autoPushEnabled = *autoPush;
    if (deviceId) copy.selectedDeviceId = deviceId;
    if (deviceName) copy.selectedDeviceName = deviceName;
    return copy;
}

// ---- AirPlay ---------------------------------------------------------------------------------

AirPlayConfigNotifier::AirPlayConfigNotifier(std::shared_ptr<PreferenceStore> store, QObject *parent)
    : QObject(parent), _store(std::move(store)) {
    loadSoon(this, &AirPlayConfigNotifier::_loadFromPreferences);
}

AirPlayConfig AirPlayConfigNotifier::read(const PreferenceStore &store) {
    AirPlayConfig config;
    config.enabled = storedBool(store, kAirPlayEnabled, true);
    config.autoPushEnabled = storedBool(store, kAirPlayAutoPush, false);
    config.selectedDeviceId = storedText(store, kAirPlayDeviceId);
    config.selectedDeviceName = storedText(store, kAirPlayDeviceName);
    return config;
}

void AirPlayConfigNotifier::_loadFromPreferences() {
    if (_loaded) return;
    _loaded = true;
    const AirPlayConfig stored = read(*_store);
    if (stored == _state) return;
    _state = stored;
    emit stateChanged();
}

bool AirPlayConfigNotifier::saveConfig(const AirPlayConfig &config) {
    try {
        _store->batch([&](PreferenceBatch &batch) {
            batch.set(kAirPlayEnabled, config.enabled);
            batch.set(kAirPlayAutoPush, config.autoPushEnabled);
            if (config.selectedDeviceId) batch.set(kAirPlayDeviceId, *config.selectedDeviceId);
            else batch.remove(kAirPlayDeviceId);
            if (config.selectedDeviceName) batch.set(kAirPlayDeviceName, *config.selectedDeviceName);
            else batch.remove(kAirPlayDeviceName);
        });
    } catch (const std::exception &error) {
        qCWarning(remoteOutputLog) << "AirPlay settings not saved:" << error.what();
        return false;
    }
    // A save before the stored record was read replaces it.
    _loaded = true;
    const bool changed = !(config == _state);
    _state = config;
    if (changed) emit stateChanged();
    return true;
}

void AirPlayConfigNotifier::setAutoPushEnabled(bool value) {
    if (value == _state.autoPushEnabled) return;
    saveConfig(_state.copyWith(value));
}

void AirPlayConfigNotifier::setSelectedDevice(const std::optional<QString> &id, const std::optional<QString> &name) {
    saveConfig(_state.copyWith(std::nullopt, id, name));
}

// ---- local output ----------------------------------------------------------------------------

LocalOutputConfigNotifier::LocalOutputConfigNotifier(std::shared_ptr<PreferenceStore> store, QObject *parent)
    : QObject(parent), _store(std::move(store)) {
    loadSoon(this, &LocalOutputConfigNotifier::_loadFromPreferences);
}

LocalOutputConfig LocalOutputConfigNotifier::read(const PreferenceStore &store) {
    return {storedBool(store, kLocalEnabled, true), storedBool(store, kLocalAutoPush, false)};
}

void LocalOutputConfigNotifier::_loadFromPreferences() {
    if (_loaded) return;
    _loaded = true;
    const LocalOutputConfig stored = read(*_store);
    if (stored == _state) return;
    _state = stored;
    emit stateChanged();
}

bool LocalOutputConfigNotifier::saveConfig(const LocalOutputConfig &config) {
    try {
        _store->batch([&](PreferenceBatch &batch) {
            batch.set(kLocalEnabled, config.enabled);
            batch.set(kLocalAutoPush, config.autoPushEnabled);
        });
    } catch (const std::exception &error) {
        qCWarning(remoteOutputLog) << "Local output settings not saved:" << error.what();
        return false;
    }
    _loaded = true;
    const bool changed = !(config == _state);
    _state = config;
    if (changed) emit stateChanged();
    return true;
}

void LocalOutputConfigNotifier::setAutoPushEnabled(bool value) {
    if (value == _state.autoPushEnabled) return;
    saveConfig(_state.copyWith(value));
}

// ---- providers -------------------------------------------------------------------------------

const Provider<AirPlayConfigNotifier> airPlayConfigProvider(
    QStringLiteral("airPlayConfigProvider"),
    [](ProviderRef &ref) {
        auto notifier = std::make_shared<AirPlayConfigNotifier>(ref.read(preferenceStoreProvider));
        ref.bindChanges(notifier.get(), &AirPlayConfigNotifier::stateChanged);
        return notifier;
    },
    ProviderLifetime::keepAlive);

const Provider<LocalOutputConfigNotifier> localOutputConfigProvider(
    QStringLiteral("localOutputConfigProvider"),
    [](ProviderRef &ref) {
        auto notifier = std::make_shared<LocalOutputConfigNotifier>(ref.read(preferenceStoreProvider));
        ref.bindChanges(notifier.get(), &LocalOutputConfigNotifier::stateChanged);
        return notifier;
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
