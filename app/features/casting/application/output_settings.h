#pragma once
// The settings of the two outputs the server drives for the program: AirPlay
// receivers (through the server's AirPlay proxy) and the server's own sound
// output. Each record says whether the output may be used and whether it
// follows the local players (auto-push); the AirPlay record also keeps the
// receiver chosen on the AirPlay page.
//
// The records are kept in the preference store, unscoped (the same for
// every server and account). A holder starts with the defaults and reads the
// stored record on the next turn of the event loop, so that whoever listens
// from the start sees a stored auto-push as a change. Every change is written
// in one step before it is published; a change equal to the state writes and
// tells nothing.
//
// The holders enforce nothing about which output is active: the players keep
// at most one output on auto-push.

#include "core/providers/provider.h"

#include <QObject>
#include <QString>

#include <optional>

namespace moravine {

class PreferenceStore;

struct AirPlayConfig {
    bool enabled = true;
    bool autoPushEnabled = false;
    std::optional<QString> selectedDeviceId;
    std::optional<QString> selectedDeviceName;

    bool isActive() const { return enabled && autoPushEnabled; }
    // A value of none keeps the current one: a copy never clears the receiver.
    AirPlayConfig copyWith(std::optional<bool> autoPushEnabled, std::optional<QString> selectedDeviceId = std::nullopt,
                           std::optional<QString> selectedDeviceName = std::nullopt) const;
    friend bool operator==(const AirPlayConfig &, const AirPlayConfig &) = default;
};

struct LocalOutputConfig {
    bool enabled = true;
    bool autoPushEnabled = false;

    bool isActive() const { return enabled && autoPushEnabled; }
    LocalOutputConfig copyWith(bool autoPushEnabled) const { return {enabled, autoPushEnabled}; }
    friend bool operator==(const LocalOutputConfig &, const LocalOutputConfig &) = default;
};

class AirPlayConfigNotifier : public QObject {
    Q_OBJECT
public:
    // `store` must outlive the notifier.
    explicit AirPlayConfigNotifier(std::shared_ptr<PreferenceStore> store, QObject *parent = nullptr);

    const AirPlayConfig &state() const { return _state; }
    bool isLoaded() const { return _loaded; }

    // Writes the record, then publishes it; a failed write publishes nothing
    // and returns false.
    bool saveConfig(const AirPlayConfig &config);
    void setAutoPushEnabled(bool value);
    // A name of none keeps the stored name.
    void setSelectedDevice(const std::optional<QString> &id, const std::optional<QString> &name);

    static AirPlayConfig read(const PreferenceStore &store);

Q_SIGNALS:
    void stateChanged();

private:
    void _loadFromPreferences();

    std::shared_ptr<PreferenceStore> _store;
    AirPlayConfig _state;
    bool _loaded = false;
};

class LocalOutputConfigNotifier : public QObject {
    Q_OBJECT
public:
    explicit LocalOutputConfigNotifier(std::shared_ptr<PreferenceStore> store, QObject *parent = nullptr);

    const LocalOutputConfig &state() const { return _state; }
    bool isLoaded() const { return _loaded; }

    bool saveConfig(const LocalOutputConfig &config);
    void setAutoPushEnabled(bool value);

    static LocalOutputConfig read(const PreferenceStore &store);

Q_SIGNALS:
    void stateChanged();

private:
    void _loadFromPreferences();

    std::shared_ptr<PreferenceStore> _store;
    LocalOutputConfig _state;
    bool _loaded = false;
};

// Both live for the process.
extern const Provider<AirPlayConfigNotifier> airPlayConfigProvider;
extern const Provider<LocalOutputConfigNotifier> localOutputConfigProvider;

}  // namespace moravine
