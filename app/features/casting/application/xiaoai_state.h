#pragma once
// What the program knows of the XiaoAi bridge, in four holders that live for
// the process:
// - XiaoAiConfigNotifier (xiaoAiConfigProvider): the settings. The token is
//   kept in the secure credential store, the rest in the preference store;
//   the chosen speaker per user (the user name escaped in the key), the rest
//   shared. A change of server or account reads the settings again; until
//   that read has finished the previous values stay in force, so a speaker
//   that follows the player does not see auto-push go off and on.
// - XiaoAiStatusNotifier (xiaoAiStatusProvider): what the bridge plays; read
//   again on every settings change and, while somebody holds
//   xiaoAiStatusPollingProvider (the bridge page), every 2 seconds.
// - XiaoAiDevicesNotifier (xiaoAiDevicesProvider): the speakers; a stored
//   choice that is not listed is replaced by the user's speaker, else a
//   playing one, else the bridge's choice, else the first.
// - XiaoAiVolumeNotifier (xiaoAiVolumeProvider): the chosen speaker's volume.
// "Usable" settings are configured and enabled; otherwise the holders are
// empty and nothing is asked.

#include "core/providers/provider.h"
#include "features/casting/data/xiaoai_bridge_api.h"
#include "features/casting/domain/xiaoai_models.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

class PreferenceStore;
class SecureStore;

class XiaoAiConfigNotifier : public QObject, public std::enable_shared_from_this<XiaoAiConfigNotifier> {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<PreferenceStore> preferences;
        std::shared_ptr<SecureStore> secrets;
        // The signed-in user's name and the server address, at each call.
        std::function<std::optional<QString>()> username;
        std::function<std::optional<QString>()> serverBaseUrl;
        // The bridge client for settings (connection tests).
        std::function<std::shared_ptr<XiaoAiBridgeApi>(const XiaoAiConfig &)> bridgeFor;
    };
    static std::shared_ptr<XiaoAiConfigNotifier> create(Dependencies dependencies);

    const XiaoAiConfig &state() const { return _state; }
    // Whether the stored settings of the current account have been read.
    bool isLoaded() const { return _loaded; }

    // Reads the stored settings for the current account and server; the
    // state changes only once they are read.
    void reload();
    // Stores the settings, then publishes them. Fails (nothing published)
    // when the token cannot be kept in the secure store or the preferences
    // cannot be written.
    QCoro::Task<void> saveConfig(XiaoAiConfig config);
    QCoro::Task<void> setAutoPushEnabled(bool value);
    QCoro::Task<void> setSelectedDevice(std::optional<QString> id, std::optional<QString> name);
    // Whether the bridge answers its health check with these unsaved values.
    QCoro::Task<bool> testConnection(QString token, QString baseUrl, bool useServerProxy);

    // The per-user keys of the chosen speaker (the global ones without a user).
    static QString selectedDeviceIdKey(const std::optional<QString> &username);
    static QString selectedDeviceNameKey(const std::optional<QString> &username);

Q_SIGNALS:
    void stateChanged();
    // A save that left the settings as they were.
    void saved();

private:
    explicit XiaoAiConfigNotifier(Dependencies dependencies);
    QCoro::Task<void> _loadFromPreferences(quint64 generation);
    void _publish(XiaoAiConfig config);

    Dependencies _deps;
    XiaoAiConfig _state;
    // The token as the secure store holds it, when known.
    std::optional<QString> _storedToken;
    bool _loaded = false;
    quint64 _generation = 0;
};

// An asynchronous value with the last one kept readable while loading and
// after a failure.
template <typename T>
struct XiaoAiValue {
    T value{};
    bool isLoading = false;
    std::optional<QString> error;

    // The start of a refresh: a new read generation, counted on
    // `generation`; with a usable configuration the value shows loading,
    // without one it empties.
    quint64 startRefresh(const XiaoAiConfig &config, quint64 &generation) {
        if (config.isUsable())
            isLoading = true;
        else
            *this = {};
        return ++generation;
    }
};

class XiaoAiStatusNotifier : public QObject, public std::enable_shared_from_this<XiaoAiStatusNotifier> {
    Q_OBJECT
public:
    XiaoAiStatusNotifier(std::shared_ptr<XiaoAiConfigNotifier> config,
                         std::function<std::shared_ptr<XiaoAiBridgeApi>(const XiaoAiConfig &)> bridgeFor,
                         std::chrono::milliseconds pollInterval = std::chrono::milliseconds(2000));

    const XiaoAiValue<std::optional<XiaoAiPlaybackStatus>> &state() const { return _state; }
    bool isPolling() const { return _poll.isActive(); }

    // Reads the status once quietly (a failure gives none).
    QCoro::Task<void> build();
    // Reads it now; a failure is kept as the state's error.
    QCoro::Task<void> refresh();
    void startPolling();
    void stopPolling();

Q_SIGNALS:
    void stateChanged();

private:
    void _tick();
    // Shows `status` when `generation` is still the newest read.
    void _settle(quint64 generation, std::optional<XiaoAiPlaybackStatus> status);

    std::shared_ptr<XiaoAiConfigNotifier> _config;
    std::function<std::shared_ptr<XiaoAiBridgeApi>(const XiaoAiConfig &)> _bridgeFor;
    XiaoAiValue<std::optional<XiaoAiPlaybackStatus>> _state;
    QTimer _poll;
    quint64 _generation = 0;
};

class XiaoAiDevicesNotifier : public QObject, public std::enable_shared_from_this<XiaoAiDevicesNotifier> {
    Q_OBJECT
public:
    XiaoAiDevicesNotifier(std::shared_ptr<XiaoAiConfigNotifier> config,
                          std::function<std::shared_ptr<XiaoAiBridgeApi>(const XiaoAiConfig &)> bridgeFor);

    const XiaoAiValue<QList<XiaoAiDevice>> &state() const { return _state; }

    QCoro::Task<void> build();
    QCoro::Task<void> refresh();

    // The speaker to choose from `devices` when the stored one is not listed.
    static std::optional<XiaoAiDevice> defaultDevice(const QList<XiaoAiDevice> &devices);

Q_SIGNALS:
    void stateChanged();

private:
    void _syncDefaultSelectedDevice(const QList<XiaoAiDevice> &devices);
    // Shows `devices` when `generation` is still the newest read.
    void _settle(quint64 generation, const QList<XiaoAiDevice> &devices);

    std::shared_ptr<XiaoAiConfigNotifier> _config;
    std::function<std::shared_ptr<XiaoAiBridgeApi>(const XiaoAiConfig &)> _bridgeFor;
    XiaoAiValue<QList<XiaoAiDevice>> _state;
    quint64 _generation = 0;
};

class XiaoAiVolumeNotifier : public QObject, public std::enable_shared_from_this<XiaoAiVolumeNotifier> {
    Q_OBJECT
public:
    XiaoAiVolumeNotifier(std::shared_ptr<XiaoAiConfigNotifier> config,
                         std::function<std::shared_ptr<XiaoAiBridgeApi>(const XiaoAiConfig &)> bridgeFor);

    const std::optional<int> &state() const { return _state; }

    QCoro::Task<void> refresh();
    // Shows the clamped volume at once; a failed send reads the bridge's
    // volume anew (none when that fails too) and fails.
    QCoro::Task<void> setVolume(int volume);

Q_SIGNALS:
    void stateChanged();

private:
    QCoro::Task<void> _reload();

    std::shared_ptr<XiaoAiConfigNotifier> _config;
    std::function<std::shared_ptr<XiaoAiBridgeApi>(const XiaoAiConfig &)> _bridgeFor;
    std::optional<int> _state;
    quint64 _generation = 0;
};

// Holding it runs the status poll.
class XiaoAiStatusPolling {
public:
    explicit XiaoAiStatusPolling(std::shared_ptr<XiaoAiStatusNotifier> status);
    ~XiaoAiStatusPolling();

private:
    std::weak_ptr<XiaoAiStatusNotifier> _status;
};

extern const Provider<XiaoAiConfigNotifier> xiaoAiConfigProvider;
extern const Provider<XiaoAiStatusNotifier> xiaoAiStatusProvider;
extern const Provider<XiaoAiDevicesNotifier> xiaoAiDevicesProvider;
extern const Provider<XiaoAiVolumeNotifier> xiaoAiVolumeProvider;
// Disposed once nobody watches it; the poll runs while it exists.
extern const Provider<XiaoAiStatusPolling> xiaoAiStatusPollingProvider;

}  // namespace moravine
