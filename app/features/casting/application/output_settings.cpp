/*
 * Keeps two settings records in memory in step with the preference store. Building a holder queues
 * one read of its stored record; the setters make a changed copy of the state and hand it to
 * saveConfig(), which writes through writeRecord() and only then publishes through
 * publishConfig(). Reads and saves share the _loaded flag, so a queued read never overwrites a
 * record that was saved before it ran. The provider builder creates each holder over the shared
 * store and hands its stateChanged signal to the provider.
 */
#include "features/casting/application/output_settings.h"

#include "core/providers/provider_container.h"
#include "core/storage/preference_store.h"
#include "core/storage/preference_store_provider.h"
#include "features/casting/application/remote_output_log.h"
#include "features/casting/application/stored_preference_values.h"

#include <QPointer>
#include <QTimer>

namespace moravine {

namespace {

// A renamed key no longer finds the value saved under the old one, so that setting would fall back
// to its default in read().
const QString kAirPlayEnabled = QStringLiteral("airplay_enabled");
const QString kAirPlayAutoPush = QStringLiteral("airplay_auto_push_enabled");
const QString kAirPlayDeviceId = QStringLiteral("airplay_selected_device_id");
const QString kAirPlayDeviceName = QStringLiteral("airplay_selected_device_name");
const QString kLocalEnabled = QStringLiteral("local_output_enabled");
const QString kLocalAutoPush = QStringLiteral("local_output_auto_push_enabled");

// Runs `load` on the next turn of the event loop while `object` lives.
template <typename Object>
void loadSoon(Object *object, void (Object::*load)()) {
    // The object is also the timer's context, so Qt drops the call if the object is destroyed
    // first. The zero delay lets the constructor return before the load can emit anything.
    QTimer::singleShot(0, object, [guard = QPointer<Object>(object), load]() {
        if (guard) (guard.data()->*load)();
    });
}

// Writes a record in one step; a failure is logged after `failed` and
// answers false.
bool writeRecord(PreferenceStore &store, const char *failed, const std::function<void(PreferenceBatch &)> &fill) {
    // Only std::exception is turned into false; anything else thrown passes on to the caller.
    try {
        store.batch(fill);
    } catch (const std::exception &error) {
        qCWarning(remoteOutputLog) << failed << error.what();
        return false;
    }
    return true;
}

// Makes `config` the state; a state equal to it tells nothing.
template <typename Config, typename Notify>
void publishConfig(Config &state, const Config &config, Notify notify) {
    if (config == state) return;
    // The state is assigned before the notification because stateChanged carries no value: a
    // listener has to read state() back and must find the new record there.
    state = config;
    notify();
}

// Notifier needs a constructor over the store and a stateChanged signal. The shared pointer owns
// the holder, so no QObject parent may be given as a second owner.
template <typename Notifier>
std::shared_ptr<Notifier> storedConfigHolder(ProviderRef &ref) {
    auto notifier = std::make_shared<Notifier>(ref.read(preferenceStoreProvider));
    ref.bindChanges(notifier.get(), &Notifier::stateChanged);
    return notifier;
}

}  // namespace

AirPlayConfig AirPlayConfig::copyWith(std::optional<bool> autoPush, std::optional<QString> deviceId,
                                      std::optional<QString> deviceName) const {
    // Starting from the whole record carries over `enabled`, which has no parameter here. For
    // example, copyWith(true) on a record with device "a" turns auto-push on and keeps device "a".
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
    // Set before publishing, so a listener that asks isLoaded() during stateChanged gets true.
    // When the stored record equals the defaults, the flag turns true without a signal.
    _loaded = true;
    publishConfig(_state, read(*_store), [this] { emit stateChanged(); });
}

bool AirPlayConfigNotifier::saveConfig(const AirPlayConfig &config) {
    const bool written = writeRecord(*_store, "AirPlay settings not saved:", [&](PreferenceBatch &batch) {
        batch.set(kAirPlayEnabled, config.enabled);
        batch.set(kAirPlayAutoPush, config.autoPushEnabled);
        // None is kept by removing the key, so an earlier receiver does not come back at the next
        // start.
        if (config.selectedDeviceId) batch.set(kAirPlayDeviceId, *config.selectedDeviceId);
        else batch.remove(kAirPlayDeviceId);
        if (config.selectedDeviceName) batch.set(kAirPlayDeviceName, *config.selectedDeviceName);
        else batch.remove(kAirPlayDeviceName);
    });
    // _loaded is left as it was, so after a failed early save the queued read still takes place.
    if (!written) return false;
    // A save before the stored record was read replaces it.
    _loaded = true;
    publishConfig(_state, config, [this] { emit stateChanged(); });
    return true;
}

void AirPlayConfigNotifier::setAutoPushEnabled(bool value) {
    if (value == _state.autoPushEnabled) return;
    // The result is dropped: after a failed write the old state stays, and only the log tells of
    // it.
    saveConfig(_state.copyWith(value));
}

void AirPlayConfigNotifier::setSelectedDevice(const std::optional<QString> &id, const std::optional<QString> &name) {
    // An id of none keeps the stored id as well; clearing the receiver takes a saveConfig() with a
    // record whose device fields are none.
    saveConfig(_state.copyWith(std::nullopt, id, name));
}

// ---- local output ----------------------------------------------------------------------------

LocalOutputConfigNotifier::LocalOutputConfigNotifier(std::shared_ptr<PreferenceStore> store, QObject *parent)
    : QObject(parent), _store(std::move(store)) {
    loadSoon(this, &LocalOutputConfigNotifier::_loadFromPreferences);
}

LocalOutputConfig LocalOutputConfigNotifier::read(const PreferenceStore &store) {
    // The fields are filled by position and both are bool, so a swapped order would still compile.
    // The fallbacks equal the struct's initial values: with neither key stored, the first load
    // publishes nothing.
    return {storedBool(store, kLocalEnabled, true), storedBool(store, kLocalAutoPush, false)};
}

void LocalOutputConfigNotifier::_loadFromPreferences() {
    if (_loaded) return;
    _loaded = true;
    publishConfig(_state, read(*_store), [this] { emit stateChanged(); });
}

bool LocalOutputConfigNotifier::saveConfig(const LocalOutputConfig &config) {
    const bool written = writeRecord(*_store, "Local output settings not saved:", [&](PreferenceBatch &batch) {
        batch.set(kLocalEnabled, config.enabled);
        batch.set(kLocalAutoPush, config.autoPushEnabled);
    });
    if (!written) return false;
    _loaded = true;
    publishConfig(_state, config, [this] { emit stateChanged(); });
    return true;
}

void LocalOutputConfigNotifier::setAutoPushEnabled(bool value) {
    if (value == _state.autoPushEnabled) return;
    saveConfig(_state.copyWith(value));
}

// ---- providers -------------------------------------------------------------------------------

const Provider<AirPlayConfigNotifier> airPlayConfigProvider(QStringLiteral("airPlayConfigProvider"),
                                                            storedConfigHolder<AirPlayConfigNotifier>,
                                                            ProviderLifetime::keepAlive);

const Provider<LocalOutputConfigNotifier> localOutputConfigProvider(QStringLiteral("localOutputConfigProvider"),
                                                                    storedConfigHolder<LocalOutputConfigNotifier>,
                                                                    ProviderLifetime::keepAlive);


}  // namespace moravine
