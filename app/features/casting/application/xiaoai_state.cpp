/*
 * Keeps the XiaoAi bridge settings and what the bridge reports: playback status, speakers and
 * volume. The config notifier loads and saves the settings; its signals make the other notifiers
 * ask the bridge again. As answers may arrive late or out of order, the notifiers count
 * generations and drop the result of a superseded read. The speaker list can feed back into the
 * settings by choosing a default device, which in turn causes one more read. The providers at the
 * end wire this to the signed-in user, the server and the shared HTTP client, and put the first
 * reads off until the event loop runs.
 */
#include "features/casting/application/xiaoai_state.h"

#include "core/providers/container_bound.h"
#include "features/casting/application/cast_failure_text.h"

#include "core/config/server_config_controller.h"
#include "core/diagnostics/error_text.h"
#include "core/network/http_client.h"
#include "core/network/http_client_provider.h"
#include "core/providers/provider_container.h"
#include "core/storage/preference_store.h"
#include "core/storage/preference_store_provider.h"
#include "core/storage/secure_store.h"
#include "core/storage/secure_store_provider.h"
#include "features/auth/application/auth_controller.h"
#include "features/casting/application/remote_output_log.h"
#include "features/casting/application/stored_preference_values.h"

#include <QPointer>

#include <algorithm>

namespace moravine {

namespace {

// These strings name values already stored on users' devices: changing one makes the saved setting
// unreachable.
const QString kBaseUrl = QStringLiteral("xiaoai_bridge_base_url");
// This key belongs to the secret store; the others here are preference keys.
const QString kXiaoaiStateToken = QStringLiteral("xiaoai_bridge_token");
const QString kEnabled = QStringLiteral("xiaoai_bridge_enabled");
const QString kUseProxy = QStringLiteral("xiaoai_bridge_use_server_proxy");
const QString kAutoPush = QStringLiteral("xiaoai_bridge_auto_push_enabled");
// Used for the speaker when there is no user name; with one, the keys are built per user.
const QString kGlobalDeviceId = QStringLiteral("xiaoai_bridge_selected_device_id");
const QString kGlobalDeviceName = QStringLiteral("xiaoai_bridge_selected_device_name");

bool hasUser(const std::optional<QString> &username) { return username && !username->isEmpty(); }

// "%", "/" and "\" of a user name are escaped: a name never adds a level to a key.
QString escapedUser(const QString &username) {
    // The user name "a/b" becomes "a%2Fb". The percent sign must be escaped too, or a user really
    // called "a%2Fb" would end up with the same text; that name becomes "a%252Fb".
    QString out;
    out.reserve(username.size());
    for (const QChar c : username) {
        if (c == QLatin1Char('%')) out += QStringLiteral("%25");
        else if (c == QLatin1Char('/')) out += QStringLiteral("%2F");
        else if (c == QLatin1Char('\\')) out += QStringLiteral("%5C");
        else out += c;
    }
    return out;
}

// Runs the holder's build() after either signal. A save emits just one of the two, so it does not
// cause two builds. The holder must be owned by a shared_ptr before a signal arrives, because the
// handler calls shared_from_this.
template <typename Holder>
void whenConfigChanges(Holder *holder, const std::shared_ptr<XiaoAiConfigNotifier> &config) {
    const auto rebuild = [holder]() {
        // The owner is handed to the coroutine as a parameter, which is copied into its frame. A
        // capture would live in the temporary lambda and be gone after the first suspension.
        auto self = holder->shared_from_this();
        [](std::shared_ptr<Holder> h) -> QCoro::Task<void> {
            auto run = h->build();
            co_await std::move(run);
        }(self);
    };
    // The holder is the context object, so Qt drops both connections when it is destroyed and the
    // raw pointer in the handler is not used after that.
    QObject::connect(config.get(), &XiaoAiConfigNotifier::stateChanged, holder, rebuild);
    QObject::connect(config.get(), &XiaoAiConfigNotifier::saved, holder, rebuild);
}

}  // namespace

// ---- settings --------------------------------------------------------------------------------

std::shared_ptr<XiaoAiConfigNotifier> XiaoAiConfigNotifier::create(Dependencies dependencies) {
    // Shared ownership is required: loading and saving call shared_from_this to stay alive across
    // their waits.
    return std::shared_ptr<XiaoAiConfigNotifier>(new XiaoAiConfigNotifier(std::move(dependencies)));
}

XiaoAiConfigNotifier::XiaoAiConfigNotifier(Dependencies dependencies) : _deps(std::move(dependencies)) {}

// For the user "a/b" the key is "xiaoai_selected_device_a%2Fb". An empty user name counts as no
// user.
QString XiaoAiConfigNotifier::selectedDeviceIdKey(const std::optional<QString> &username) {
    return hasUser(username) ? QStringLiteral("xiaoai_selected_device_") + escapedUser(*username) : kGlobalDeviceId;
}

QString XiaoAiConfigNotifier::selectedDeviceNameKey(const std::optional<QString> &username) {
    return hasUser(username) ? QStringLiteral("xiaoai_selected_device_name_") + escapedUser(*username)
                             : kGlobalDeviceName;
}

void XiaoAiConfigNotifier::reload() {
    // Raising the generation first makes a load that is still waiting for the token outdated. The
    // task is not awaited; it runs on by itself.
    _loadFromPreferences(++_generation);
}

QCoro::Task<void> XiaoAiConfigNotifier::_loadFromPreferences(quint64 generation) {
    auto self = shared_from_this();
    // Both lookups may be unset, which counts as no user and no server.
    const std::optional<QString> username = _deps.username ? _deps.username() : std::nullopt;
    const std::optional<QString> server = _deps.serverBaseUrl ? _deps.serverBaseUrl() : std::nullopt;
    const PreferenceStore &prefs = *_deps.preferences;
    XiaoAiConfig config;
    // With nothing stored, the bridge is enabled and goes through the server proxy, while
    // auto-push stays off until it is turned on.
    config.enabled = storedBool(prefs, kEnabled, true);
    config.useServerProxy = storedBool(prefs, kUseProxy, true);
    config.autoPushEnabled = storedBool(prefs, kAutoPush, false);
    const QString storedBase = storedText(prefs, kBaseUrl).value_or(QString()).trimmed();
    // A stored address wins. Without one the address stays empty when the proxy is used, and is
    // derived from the server's address only when it is not. Stored text made of spaces trims to
    // nothing and counts as none.
    config.baseUrl = !storedBase.isEmpty()       ? storedBase
                     : config.useServerProxy     ? QString()
                                                 : XiaoAiConfig::deriveDefaultBaseUrl(server);
    // The speaker choice belongs to an account, so without a user name none is loaded.
    if (hasUser(username)) {
        config.selectedDeviceId = storedText(prefs, selectedDeviceIdKey(username));
        config.selectedDeviceName = storedText(prefs, selectedDeviceNameKey(username));
    }
    std::optional<QString> token;
    try {
        // The only wait of a load. A read that throws is logged and the load goes on without a
        // token, so the other settings still take effect.
        auto read = _deps.secrets->read(kXiaoaiStateToken);
        token = co_await std::move(read);
    } catch (...) {
        qCWarning(remoteOutputLog).noquote() << "XiaoAi token not read: " + errorTextOf(std::current_exception());
    }
    // A newer load or a save decides.
    if (generation != self->_generation) co_return;
    config.token = token.value_or(QString());
    // Remembered so that saveConfig can tell whether the token differs from the stored one and
    // skip the secret store when it does not.
    self->_storedToken = token.value_or(QString());
    self->_loaded = true;
    self->_publish(std::move(config));
}

void XiaoAiConfigNotifier::_publish(XiaoAiConfig config) {
    // An equal config emits nothing, so listeners do not ask the bridge again for no reason.
    // saveConfig relies on this when it picks between its two signals.
    if (config == _state) return;
    _state = std::move(config);
    emit stateChanged();
}

QCoro::Task<void> XiaoAiConfigNotifier::saveConfig(XiaoAiConfig config) {
    auto self = shared_from_this();
    // A load still running would bring back what this save replaces.
    const quint64 generation = ++_generation;
    // Taken before the first wait, so the speaker is saved under the account that was signed in
    // when the save began, even if that changes during the token write.
    const std::optional<QString> username = _deps.username ? _deps.username() : std::nullopt;
    const QString token = config.token.trimmed();
    // An empty _storedToken means no load or save has settled the token yet, so the store is
    // written whatever the value. With "abc" stored, a config token of " abc " trims to the same
    // text and nothing is written.
    if (!_storedToken || *_storedToken != token) {
        // An empty token removes the entry rather than storing an empty text.
        if (token.isEmpty()) {
            auto remove = _deps.secrets->remove(kXiaoaiStateToken);
            co_await std::move(remove);
        } else {
            auto write = _deps.secrets->write(kXiaoaiStateToken, token);
            co_await std::move(write);
        }
        self->_storedToken = token;
    }
    // Comes after the token on purpose: if the secret store throws, the save ends before a
    // preference has changed. The lambda captures by reference, so it must run within this call.
    self->_deps.preferences->batch([&](PreferenceBatch &batch) {
        batch.set(kBaseUrl, config.baseUrl.trimmed());
        batch.set(kEnabled, config.enabled);
        batch.set(kUseProxy, config.useServerProxy);
        batch.set(kAutoPush, config.autoPushEnabled);
        // A missing choice removes the key, since leaving it would bring the old speaker back on
        // the next load.
        if (config.selectedDeviceId) batch.set(selectedDeviceIdKey(username), *config.selectedDeviceId);
        else batch.remove(selectedDeviceIdKey(username));
        if (config.selectedDeviceName) batch.set(selectedDeviceNameKey(username), *config.selectedDeviceName);
        else batch.remove(selectedDeviceNameKey(username));
    });
    // If a reload started during the token write, it is the one to mark the settings as loaded
    // once it has finished.
    if (generation == self->_generation) self->_loaded = true;
    // Every save reads the status and the speakers again, also one that
    // changed nothing (a change already does through stateChanged).
    const bool same = config == self->_state;
    // The comparison above has to come first: afterwards the config is moved from and the state
    // already equals it.
    self->_publish(std::move(config));
    if (same) emit self->saved();
}

QCoro::Task<void> XiaoAiConfigNotifier::setAutoPushEnabled(bool value) {
    // An unchanged value returns before saving, so it does not emit saved() and causes no new
    // reads.
    if (value == _state.autoPushEnabled) co_return;
    XiaoAiConfig::Changes changes;
    changes.autoPushEnabled = value;
    auto save = saveConfig(_state.copyWith(changes));
    co_await std::move(save);
}

QCoro::Task<void> XiaoAiConfigNotifier::setSelectedDevice(std::optional<QString> id, std::optional<QString> name) {
    // Also what lets the speaker list choose a default without going round in circles: repeating
    // the same choice ends here.
    if (id == _state.selectedDeviceId && name == _state.selectedDeviceName) co_return;
    XiaoAiConfig::Changes changes;
    // Without an id the name is ignored, as a name alone selects nothing.
    if (!id) {
        changes.clearSelectedDevice = true;
    } else {
        changes.selectedDeviceId = id;
        changes.selectedDeviceName = name;
    }
    auto save = saveConfig(_state.copyWith(changes));
    co_await std::move(save);
}

// Tries values that need not be saved yet: they go into a temporary config, and neither the state
// nor the stores are touched. Incomplete settings give false without a request, while an exception
// from the health check reaches the caller.
QCoro::Task<bool> XiaoAiConfigNotifier::testConnection(QString token, QString baseUrl, bool useServerProxy) {
    XiaoAiConfig probe;
    probe.token = token;
    probe.baseUrl = baseUrl;
    probe.useServerProxy = useServerProxy;
    if (!probe.isConfigured() || !_deps.bridgeFor) co_return false;
    const auto api = _deps.bridgeFor(probe);
    auto check = api->checkHealth();
    co_return co_await std::move(check);
}

// ---- status ----------------------------------------------------------------------------------

XiaoAiStatusNotifier::XiaoAiStatusNotifier(std::shared_ptr<XiaoAiConfigNotifier> config,
                                           std::function<std::shared_ptr<XiaoAiBridgeApi>(const XiaoAiConfig &)> bridgeFor,
                                           std::chrono::milliseconds pollInterval)
    : _config(std::move(config)), _bridgeFor(std::move(bridgeFor)) {
    // Only the interval is set; the timer stays idle until startPolling.
    _poll.setInterval(pollInterval);
    connect(&_poll, &QTimer::timeout, this, &XiaoAiStatusNotifier::_tick);
    whenConfigChanges(this, _config);
}

void XiaoAiStatusNotifier::_settle(quint64 generation, std::optional<XiaoAiPlaybackStatus> status) {
    // If reads 4 and 5 are both under way and 4 answers last, it finds the generation at 5 and is
    // dropped, so the older answer does not replace the newer one.
    if (generation != _generation) return;
    _state = {std::move(status), false, std::nullopt};
    emit stateChanged();
}

// The read made on its own after a settings or client change. A failure ends as no status with no
// error text, whereas refresh() reports the error.
QCoro::Task<void> XiaoAiStatusNotifier::build() {
    auto self = shared_from_this();
    const quint64 generation = ++_generation;
    const XiaoAiConfig config = _config->state();
    std::optional<XiaoAiPlaybackStatus> status;
    // An unusable config skips the request and settles at once with no status, which clears what
    // an earlier config had shown.
    if (config.isUsable()) {
        try {
            auto read = _bridgeFor(config)->getStatus();
            status = co_await std::move(read);
        } catch (...) {
        }
    }
    // Goes through `self`, which holds the notifier alive although its last outside owner may have
    // gone during the wait.
    self->_settle(generation, status);
}

QCoro::Task<void> XiaoAiStatusNotifier::refresh() {
    auto self = shared_from_this();
    const XiaoAiConfig config = _config->state();
    const quint64 generation = _state.startRefresh(config, _generation);
    // Listeners hear of the start before the wait. With an unusable config this is also the only
    // signal, since no request follows.
    emit stateChanged();
    if (!config.isUsable()) co_return;
    std::optional<XiaoAiPlaybackStatus> status;
    try {
        auto read = _bridgeFor(config)->getStatus();
        status = co_await std::move(read);
    } catch (...) {
        // A failure of a superseded read is dropped like a late answer, or it would put an error
        // over newer data.
        if (generation != self->_generation) co_return;
        // Only these two fields change; the status held in the state is left alone, so an error
        // does not blank it.
        self->_state.isLoading = false;
        self->_state.error = castFailureText(std::current_exception());
        emit self->stateChanged();
        co_return;
    }
    self->_settle(generation, status);
}

void XiaoAiStatusNotifier::startPolling() {
    // Starting over means the next tick comes a full interval after this call, even when the timer
    // was already running. Nothing is read right away.
    _poll.stop();
    _poll.start();
}

void XiaoAiStatusNotifier::stopPolling() { _poll.stop(); }

void XiaoAiStatusNotifier::_tick() {
    const XiaoAiConfig config = _config->state();
    // The timer keeps running with an unusable config; ticks pass without a request until the
    // settings allow one.
    if (!config.isUsable()) return;
    // Both pointers are parameters, so the coroutine's frame owns them while it waits. A tick does
    // not raise the generation, so it does not make a running build or refresh outdated.
    [](std::shared_ptr<XiaoAiStatusNotifier> self, std::shared_ptr<XiaoAiBridgeApi> api) -> QCoro::Task<void> {
        try {
            auto read = api->getStatus();
            const XiaoAiPlaybackStatus status = co_await std::move(read);
            // Stopped meanwhile: the page is gone.
            if (!self->_poll.isActive()) co_return;
            self->_state = {status, false, std::nullopt};
            emit self->stateChanged();
        } catch (...) {
            // A failed tick changes nothing.
        }
    }(shared_from_this(), _bridgeFor(config));
}

// ---- speakers --------------------------------------------------------------------------------

XiaoAiDevicesNotifier::XiaoAiDevicesNotifier(std::shared_ptr<XiaoAiConfigNotifier> config,
                                             std::function<std::shared_ptr<XiaoAiBridgeApi>(const XiaoAiConfig &)> bridgeFor)
    : _config(std::move(config)), _bridgeFor(std::move(bridgeFor)) {
    whenConfigChanges(this, _config);
}

// The order of the passes is the rule: the user's own device, then one that is playing, then one
// marked as selected, then the first. If A is playing and B is the user device, B wins even when A
// is listed earlier. The result is empty only for an empty list.
std::optional<XiaoAiDevice> XiaoAiDevicesNotifier::defaultDevice(const QList<XiaoAiDevice> &devices) {
    if (devices.isEmpty()) return std::nullopt;
    for (const XiaoAiDevice &d : devices)
        if (d.isUserDevice) return d;
    for (const XiaoAiDevice &d : devices)
        if (d.isPlaying) return d;
    for (const XiaoAiDevice &d : devices)
        if (d.isSelected) return d;
    return devices.first();
}

void XiaoAiDevicesNotifier::_syncDefaultSelectedDevice(const QList<XiaoAiDevice> &devices) {
    // An empty list says nothing about the chosen speaker, so the choice is kept.
    if (devices.isEmpty()) return;
    const XiaoAiConfig &config = _config->state();
    // Points into `devices` and is used only within this call; the strings that outlive it are
    // copied into `choice`.
    const XiaoAiDevice *listed = nullptr;
    if (config.selectedDeviceId)
        for (const XiaoAiDevice &d : devices)
            if (d.deviceId == *config.selectedDeviceId) listed = &d;
    std::optional<std::pair<QString, QString>> choice;
    // Three cases: the chosen id is not listed, so a default replaces it; it is listed under
    // another name, so d1 saved as "Hall" and now called "Kitchen" is saved again with the new
    // name; or both match and nothing is saved. The last case ends the round that the save itself
    // starts.
    if (!listed) {
        const auto device = defaultDevice(devices);
        choice = {device->deviceId, device->name};
    } else if (std::optional<QString>(listed->name) != config.selectedDeviceName) {
        choice = {listed->deviceId, listed->name};
    }
    if (!choice) return;
    // Not waited for; the saved settings make the list read once more.
    [](std::shared_ptr<XiaoAiConfigNotifier> c, QString id, QString name) -> QCoro::Task<void> {
        // Nobody awaits this coroutine, so a failure has to be logged here or it would go
        // unnoticed.
        try {
            auto save = c->setSelectedDevice(id, name);
            co_await std::move(save);
        } catch (...) {
            qCWarning(remoteOutputLog).noquote()
                << "XiaoAi speaker choice not saved: " + errorTextOf(std::current_exception());
        }
    }(_config, choice->first, choice->second);
}

void XiaoAiDevicesNotifier::_settle(quint64 generation, const QList<XiaoAiDevice> &devices) {
    if (generation != _generation) return;
    // With an unchanged token the save has nothing to wait for, so it can emit its signal and
    // start another build before this line returns. The list at hand is still published below in
    // the meantime.
    _syncDefaultSelectedDevice(devices);
    _state = {devices, false, std::nullopt};
    emit stateChanged();
}

QCoro::Task<void> XiaoAiDevicesNotifier::build() {
    auto self = shared_from_this();
    const quint64 generation = ++_generation;
    const XiaoAiConfig config = _config->state();
    QList<XiaoAiDevice> devices;
    // An unusable config settles with an empty list, which clears the speakers but leaves the
    // saved choice alone.
    if (config.isUsable()) {
        auto read = _bridgeFor(config)->getDevices();
        devices = co_await std::move(read);
    }
    self->_settle(generation, devices);
}

QCoro::Task<void> XiaoAiDevicesNotifier::refresh() {
    auto self = shared_from_this();
    const XiaoAiConfig config = _config->state();
    const quint64 generation = _state.startRefresh(config, _generation);
    emit stateChanged();
    if (!config.isUsable()) co_return;
    auto read = _bridgeFor(config)->getDevices();
    const QList<XiaoAiDevice> devices = co_await std::move(read);
    // Takes the same path as build(), so a manual refresh can also correct the saved speaker or
    // its name.
    self->_settle(generation, devices);
}

// ---- volume ----------------------------------------------------------------------------------

XiaoAiVolumeNotifier::XiaoAiVolumeNotifier(std::shared_ptr<XiaoAiConfigNotifier> config,
                                           std::function<std::shared_ptr<XiaoAiBridgeApi>(const XiaoAiConfig &)> bridgeFor)
    : _config(std::move(config)), _bridgeFor(std::move(bridgeFor)) {
    // Only a changed config reads the volume again. The saved() signal is not connected, so a save
    // that changes nothing leaves the volume as it is.
    connect(_config.get(), &XiaoAiConfigNotifier::stateChanged, this, [this]() {
        auto self = shared_from_this();
        [](std::shared_ptr<XiaoAiVolumeNotifier> v) -> QCoro::Task<void> {
            auto run = v->_reload();
            co_await std::move(run);
        }(self);
    });
}

// Read anew, as on first use: none until the bridge answers, and none when
// it gives nothing or fails.
QCoro::Task<void> XiaoAiVolumeNotifier::_reload() {
    auto self = shared_from_this();
    const quint64 generation = ++_generation;
    // Cleared before the wait because the value may belong to another speaker or bridge. refresh()
    // keeps the old value on show instead.
    _state.reset();
    emit stateChanged();
    const XiaoAiConfig config = _config->state();
    if (!config.isUsable()) co_return;
    auto read = _bridgeFor(config)->getVolume(config.selectedDeviceId);
    const std::optional<int> volume = co_await std::move(read);
    // Nothing is emitted when the bridge gives no volume: listeners already heard of the empty
    // state above.
    if (generation != self->_generation || !volume) co_return;
    self->_state = volume;
    emit self->stateChanged();
}

// Reads the volume without clearing it first, so the old value stays until a new one arrives and
// also when the bridge gives none. An unusable config does clear it.
QCoro::Task<void> XiaoAiVolumeNotifier::refresh() {
    auto self = shared_from_this();
    const quint64 generation = ++_generation;
    const XiaoAiConfig config = _config->state();
    if (!config.isUsable()) {
        _state.reset();
        emit stateChanged();
        co_return;
    }
    auto read = _bridgeFor(config)->getVolume(config.selectedDeviceId);
    const std::optional<int> volume = co_await std::move(read);
    if (generation != self->_generation || !volume) co_return;
    self->_state = volume;
    emit self->stateChanged();
}

QCoro::Task<void> XiaoAiVolumeNotifier::setVolume(int volume) {
    auto self = shared_from_this();
    // A volume of 130 is sent as 100 and -5 as 0.
    const int clamped = std::clamp(volume, 0, 100);
    // Makes a read under way outdated; otherwise its older value could overwrite the one set here.
    ++_generation;
    // Shown before the bridge has confirmed it, so a control bound to this value follows at once.
    _state = clamped;
    emit stateChanged();
    const XiaoAiConfig config = _config->state();
    // C++ does not allow co_await inside a catch handler, so the exception is kept and the new
    // read happens after it.
    std::exception_ptr failure;
    try {
        auto send = _bridgeFor(config)->setVolume(config.selectedDeviceId, clamped);
        co_await std::move(send);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    // Read as anew: the bridge's own value, or none when it gives none, not
    // the value that was tried.
    auto read = self->_reload();
    co_await std::move(read);
    // The caller still learns that the change failed, after the state has been corrected.
    std::rethrow_exception(failure);
}

// ---- polling ---------------------------------------------------------------------------------

XiaoAiStatusPolling::XiaoAiStatusPolling(std::shared_ptr<XiaoAiStatusNotifier> status) : _status(status) {
    // Polling lasts as long as this object. Starts and stops are not counted, so one such object
    // per notifier is assumed.
    status->startPolling();
}

XiaoAiStatusPolling::~XiaoAiStatusPolling() {
    // The notifier is held weakly: this object does not prolong its life, and there is nothing to
    // stop once it is gone.
    if (auto status = _status.lock()) status->stopPolling();
}

// ---- providers -------------------------------------------------------------------------------

namespace {

// Gives a function that finds the API client anew on each call, so holders do not keep one built
// for earlier settings. The weak container pointer lets that function outlive the container, in
// which case the client is made without an HTTP client.
std::function<std::shared_ptr<XiaoAiBridgeApi>(const XiaoAiConfig &)> bridgeLookup(ProviderRef &ref) {
    const QPointer<ProviderContainer> container(&ref.container());
    return [container](const XiaoAiConfig &config) -> std::shared_ptr<XiaoAiBridgeApi> {
        if (!container) return std::make_shared<XiaoAiBridgeApi>(config, nullptr);
        return container->read(xiaoAiBridgeApiProvider)->forConfig(config);
    };
}

// Puts the first build off until the provider function has returned and the event loop turns. The
// holder is captured weakly and locked for the call, so a pending timer does not keep it alive.
template <typename Holder>
void buildSoon(const std::shared_ptr<Holder> &holder) {
    QTimer::singleShot(0, holder.get(), [weak = std::weak_ptr<Holder>(holder)]() {
        if (auto alive = weak.lock()) alive->build();
    });
}

// A new shared client (another server, a sign-in) reads the bridge again.
template <typename Holder>
void buildOnNewClient(ProviderRef &ref, const std::shared_ptr<Holder> &holder) {
    // A strong capture would tie the holder's life to its own listener, hence the weak pointer.
    ref.listen<HttpClient>(httpClientProvider, [weak = std::weak_ptr<Holder>(holder)](const std::shared_ptr<HttpClient> &) {
        if (auto alive = weak.lock()) alive->build();
    });
}

// A holder of what the bridge reports: built on the next turn of the event
// loop and again for every new shared client.
template <typename Holder>
std::shared_ptr<Holder> bridgeStateHolder(ProviderRef &ref) {
    auto holder = std::make_shared<Holder>(ref.read(xiaoAiConfigProvider), bridgeLookup(ref));
    // Bound before the first build is scheduled, so its signal already reaches the provider's
    // listeners.
    ref.bindChanges(holder.get(), &Holder::stateChanged);
    buildSoon(holder);
    buildOnNewClient(ref, holder);
    return holder;
}

}  // namespace

const Provider<XiaoAiConfigNotifier> xiaoAiConfigProvider(
    QStringLiteral("xiaoAiConfigProvider"),
    [](ProviderRef &ref) {
        const QPointer<ProviderContainer> container(&ref.container());
        XiaoAiConfigNotifier::Dependencies deps;
        deps.preferences = ref.read(preferenceStoreProvider);
        deps.secrets = ref.read(secureStoreProvider);
        // The user name and the server address are looked up when a load or save asks for them,
        // not fixed here, so a later sign-in is seen without making a new notifier.
        deps.username = [container]() -> std::optional<QString> {
            if (!container) return std::nullopt;
            const auto auth = container->read(authControllerProvider);
            if (!auth || !auth->state() || !auth->state()->session) return std::nullopt;
            return auth->state()->session->username;
        };
        deps.serverBaseUrl = [container]() -> std::optional<QString> {
            if (!container) return std::nullopt;
            const auto config = container->read(serverConfigControllerProvider);
            if (!config || !config->current()) return std::nullopt;
            return config->current()->baseUrl;
        };
        deps.bridgeFor = bridgeLookup(ref);
        auto notifier = XiaoAiConfigNotifier::create(std::move(deps));
        ref.bindChanges(notifier.get(), &XiaoAiConfigNotifier::stateChanged);
        // A new server or account: the settings are read again in place (the
        // players keep listening to this one notifier).
        auto identity = std::make_shared<std::pair<std::optional<QString>, std::optional<QString>>>();
        // The callbacks hold the notifier weakly but share `identity`: `follow` is copied into
        // several of them, and each copy must compare with the same last user and server.
        const std::weak_ptr<XiaoAiConfigNotifier> weak = notifier;
        auto follow = [weak, identity, container]() {
            auto self = weak.lock();
            if (!self || !container) return;
            std::pair<std::optional<QString>, std::optional<QString>> now;
            if (const auto auth = container->read(authControllerProvider); auth && auth->state() && auth->state()->session)
                now.first = auth->state()->session->username;
            if (const auto config = container->read(serverConfigControllerProvider); config && config->current())
                now.second = config->current()->baseUrl;
            // Other changes in these controllers, with user and server unchanged, stop here. Until
            // a load has finished it goes on regardless, so the first run loads even with no user
            // and no server, where the pair equals its empty start value.
            if (self->isLoaded() && now == *identity) return;
            *identity = now;
            self->reload();
        };
        ref.listen<AuthController>(authControllerProvider, [follow](const std::shared_ptr<AuthController> &) { follow(); });
        ref.listen<ServerConfigController>(serverConfigControllerProvider,
                                           [follow](const std::shared_ptr<ServerConfigController> &) { follow(); });
        // The first load, once the provider function has returned; until then the notifier holds
        // its initial state.
        QTimer::singleShot(0, notifier.get(), follow);
        return notifier;
    },
    ProviderLifetime::keepAlive);

const Provider<XiaoAiStatusNotifier> xiaoAiStatusProvider(QStringLiteral("xiaoAiStatusProvider"),
                                                          bridgeStateHolder<XiaoAiStatusNotifier>,
                                                          ProviderLifetime::keepAlive);

const Provider<XiaoAiDevicesNotifier> xiaoAiDevicesProvider(QStringLiteral("xiaoAiDevicesProvider"),
                                                            bridgeStateHolder<XiaoAiDevicesNotifier>,
                                                            ProviderLifetime::keepAlive);


// Wired by hand rather than through bridgeStateHolder, because the volume is first read with
// refresh() and that helper calls build().
const Provider<XiaoAiVolumeNotifier> xiaoAiVolumeProvider(
    QStringLiteral("xiaoAiVolumeProvider"),
    [](ProviderRef &ref) {
        auto holder = std::make_shared<XiaoAiVolumeNotifier>(ref.read(xiaoAiConfigProvider), bridgeLookup(ref));
        ref.bindChanges(holder.get(), &XiaoAiVolumeNotifier::stateChanged);
        QTimer::singleShot(0, holder.get(), [weak = std::weak_ptr<XiaoAiVolumeNotifier>(holder)]() {
            if (auto alive = weak.lock()) alive->refresh();
        });
        ref.listen<HttpClient>(httpClientProvider, [weak = std::weak_ptr<XiaoAiVolumeNotifier>(holder)](
                                                       const std::shared_ptr<HttpClient> &) {
            if (auto alive = weak.lock()) alive->refresh();
        });
        return holder;
    },
    ProviderLifetime::keepAlive);

// The only autoDispose provider here: letting go of its object runs the destructor that stops the
// timer, while the keepAlive status notifier stays with its last status.
const Provider<XiaoAiStatusPolling> xiaoAiStatusPollingProvider(
    QStringLiteral("xiaoAiStatusPollingProvider"),
    madeOver<XiaoAiStatusPolling, XiaoAiStatusPolling>(xiaoAiStatusProvider), ProviderLifetime::autoDispose);

}  // namespace moravine
