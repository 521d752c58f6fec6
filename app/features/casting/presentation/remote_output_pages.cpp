/*
 * Backs the detail pages of the three remote outputs: AirPlay receivers, the server's sound output
 * and the XiaoAi speakers. The page models keep little beyond busy flags: page() and speakers()
 * build their maps from shared holders in the provider container at each read, and the
 * constructors tie those holders' stateChanged to changed so the views know to read again.
 * Commands travel the other way, to a holder or an actions object, either detached with no report
 * or through RemotePageAccess::run, which raises a flag and later emits the outcome as message. A
 * page can be destroyed while its coroutine is suspended, so coroutines that report hold it by
 * QPointer and test it after the last wait.
 */
#include "features/casting/presentation/remote_output_pages.h"

#include "core/async/discard_result.h"
#include "core/config/server_config_controller.h"
#include "core/diagnostics/error_text.h"
#include "features/casting/application/cast_failure_text.h"
#include "core/providers/provider_container.h"
#include "features/casting/application/airplay_coordinator.h"
#include "features/casting/application/cast_controller.h"
#include "features/casting/application/local_output_coordinator.h"
#include "features/casting/application/output_settings.h"
#include "features/casting/application/xiaoai_coordinator.h"
#include "features/casting/application/xiaoai_state.h"
#include "features/player/application/player_controller.h"
#include "l10n/app_localizations.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <functional>

namespace moravine {

namespace {

ProviderContainer &remoteOutputPagesRegistry() { return ProviderContainer::instance(); }

QString remoteOutputPagesText(const QString &key, const QVariantMap &args = {}) { return AppLocalizations::of().text(key, args); }

QString remoteOutputPagesOptionalText(const std::optional<QString> &value) { return value.value_or(QString()); }

// Clamps first and rounds second, so the result lies within 0 to 100: 130.0 gives 100, -3.0 gives
// 0, and 47.5 gives 48 because lround takes halves away from zero.
int wholeVolume(double volume) { return int(std::lround(std::clamp(volume, 0.0, 100.0))); }

// Counts the music player's own queue, the same number for all three pages. It is read anew on
// each call, which is why each constructor also follows the player's stateChanged.
int musicQueueLength() { return int(remoteOutputPagesRegistry().read(playerControllerProvider)->state().queue.size()); }

// Gives nothing both when there is no configuration holder and when no server is current, so
// callers must handle an absent address.
std::optional<QString> serverAddress() {
    const auto config = remoteOutputPagesRegistry().read(serverConfigControllerProvider);
    if (!config || !config->current()) return std::nullopt;
    return config->current()->baseUrl;
}

}  // namespace

// Runs one reporting action of a page: the flag is up while it runs, and
// its outcome is told only while the page is there.
struct RemotePageAccess {
    // `flag` is a pointer to a bool member, which lets one template serve different models and
    // different flags; a null `flag` runs the action without any busy signal. `done` arrives as
    // finished text, while `failKey` is still a localization key that is handed on to runCastStep.
    // `make` is a function that produces the task, not a task already started.
    template <typename Model>
    static void run(Model *model, bool Model::*flag, std::function<QCoro::Task<void>()> make, QString done,
                    QString failKey) {
        // The flag goes up before the coroutine is entered, so the view already shows the page as
        // busy when the work begins.
        if (flag) {
            model->*flag = true;
            emit model->busyChanged();
        }
        // The lambda captures nothing and takes everything as parameters. Coroutine parameters are
        // copied into the coroutine's frame and survive suspension, whereas captures would live in
        // this temporary lambda, which is destroyed at the end of the statement.
        [](QPointer<Model> self, bool Model::*f, std::function<QCoro::Task<void>()> m, QString ok,
           QString key) -> QCoro::Task<void> {
            auto step = runCastStep(std::move(m), std::move(ok), std::move(key));
            const CastStepOutcome outcome = co_await std::move(step);
            // The page may have been closed during the wait. The QPointer is null then, and
            // neither the flag nor a signal of the model may be touched.
            if (!self) co_return;
            if (f) {
                // QPointer overloads -> but not ->*, so the member pointer has to be applied to
                // the raw pointer.
                self.data()->*f = false;
                emit self->busyChanged();
            }
            // An empty text is not reported. The flag is down by now, so a handler of message
            // finds the page idle again.
            if (!outcome.text.isEmpty()) emit self->message(outcome.text, outcome.failed);
        }(QPointer<Model>(model), flag, std::move(make), std::move(done), std::move(failKey));
    }

    // The actions a speaker's page and the server's sound output page share,
    // through the output's actions; `doneKey` names the text of success.
    template <typename Actions>
    static void control(const Provider<Actions> &actions, const QString &action) {
        // The actions object is read at once and the closure holds its own pointer to it, with no
        // reference to the page. A command therefore does not depend on the page staying open, and
        // its outcome is not told there.
        detachQuietly([a = remoteOutputPagesRegistry().read(actions), action]() { return a->control(action); });
    }
    template <typename Actions>
    static void setVolume(const Provider<Actions> &actions, double volume) {
        // The slider's fraction is turned into a whole level here, before the closure copies it,
        // so the output receives only integers from 0 to 100.
        const int level = wholeVolume(volume);
        detachQuietly([a = remoteOutputPagesRegistry().read(actions), level]() { return a->setVolume(level); });
    }
    // Names Model::_casting directly, so a model can use this helper only if it has a bool member
    // of that name that is accessible here. The XiaoAi page keeps its flag in _sending and calls
    // run itself.
    template <typename Model, typename Actions>
    static void pushQueue(Model *model, const Provider<Actions> &actions, const QString &doneKey) {
        run(
            model, &Model::_casting, [a = remoteOutputPagesRegistry().read(actions)]() { return a->pushCurrentPlayerQueue(); },
            remoteOutputPagesText(doneKey), QStringLiteral("castScreen.sendFailed"));
    }
    template <typename Model, typename Actions>
    static void searchAndPlay(Model *model, const Provider<Actions> &actions, const QString &typed,
                              const QString &doneKey) {
        const QString query = typed.trimmed();
        // Blank input ends here with no flag raised and no message. Otherwise the trimmed text is
        // both what is searched and the title in the success message: "  jazz " becomes "jazz" in
        // both.
        if (query.isEmpty()) return;
        run(
            model, &Model::_searching, [a = remoteOutputPagesRegistry().read(actions), query]() { return a->searchAndPlay(query); },
            remoteOutputPagesText(doneKey, {{QStringLiteral("title"), query}}), QStringLiteral("castScreen.playFailed"));
    }
};

// ---- AirPlay ----

AirPlayPageModel::AirPlayPageModel(QObject *parent) : QObject(parent) {
    // Every holder that page() reads needs a connection here, or its changes would not reach the
    // view. Passing `this` as the receiver makes Qt drop the connections when the model is
    // destroyed.
    ProviderContainer &c = remoteOutputPagesRegistry();
    connect(c.read(castControllerProvider).get(), &CastController::stateChanged, this, &AirPlayPageModel::changed);
    connect(c.read(airPlayConfigProvider).get(), &AirPlayConfigNotifier::stateChanged, this, &AirPlayPageModel::changed);
    connect(c.read(playerControllerProvider).get(), &PlayerController::stateChanged, this, &AirPlayPageModel::changed);
}

QVariantMap AirPlayPageModel::page() const {
    ProviderContainer &c = remoteOutputPagesRegistry();
    const CastState &cast = c.read(castControllerProvider)->state();
    const AirPlayConfig &config = c.read(airPlayConfigProvider)->state();
    const CastRemoteState remote = cast.remote();
    // The cast controller has one active target, which may be of another kind. Title, artist,
    // playing and volume are filled only when that target is an AirPlay receiver, so a running
    // DLNA session leaves this page inactive.
    const bool active = remote.device && remote.device->kind == CastDeviceKind::airplay;
    const bool playing = active && remote.isPlaying;
    // The name shown is taken in order from the stored choice, the active receiver and the first
    // one discovered. With nothing stored, nothing active and a list of Kitchen and Den, the
    // target is "Kitchen"; with an empty list as well it stays empty.
    QString target = remoteOutputPagesOptionalText(config.selectedDeviceName);
    if (target.isEmpty() && active) target = remote.device->name;
    if (target.isEmpty() && !cast.airPlayDevices.isEmpty()) target = cast.airPlayDevices.first().name;
    // With no stored id, the first discovered receiver counts as selected in the view. This is
    // only a value for display: nothing is written to the settings until selectSpeaker is called.
    QString selected = remoteOutputPagesOptionalText(config.selectedDeviceId);
    if (selected.isEmpty() && !cast.airPlayDevices.isEmpty()) selected = cast.airPlayDevices.first().id;
    return {{QStringLiteral("count"), int(cast.airPlayDevices.size())},
            {QStringLiteral("discovering"), cast.isDiscovering},
            {QStringLiteral("active"), active},
            {QStringLiteral("playing"), playing},
            {QStringLiteral("target"), target},
            {QStringLiteral("selectedId"), selected},
            {QStringLiteral("autoPush"), config.autoPushEnabled},
            {QStringLiteral("title"), active ? remoteOutputPagesOptionalText(remote.title) : QString()},
            {QStringLiteral("artist"), active ? remoteOutputPagesOptionalText(remote.artist) : QString()},
            // The receiver's volume: another kind's target, or none, has no
            // AirPlay volume to show.
            {QStringLiteral("volume"), active ? std::clamp(cast.volume, 0, 100) : 0},
            {QStringLiteral("queueLength"), musicQueueLength()}};
}

QVariantList AirPlayPageModel::speakers() const {
    QVariantList out;
    for (const AirPlayDevice &d : remoteOutputPagesRegistry().read(castControllerProvider)->state().airPlayDevices) {
        // Address and port are shown only when both are known. A receiver that gives no model is
        // labelled with the plain word AirPlay.
        const QString where = (d.address && d.port) ? QStringLiteral("%1:%2").arg(*d.address).arg(*d.port) : QString();
        out << QVariantMap{{QStringLiteral("id"), d.id},
                           {QStringLiteral("name"), d.name},
                           {QStringLiteral("line"), where + QStringLiteral(" · ") + d.model.value_or(QStringLiteral("AirPlay"))}};
    }
    return out;
}

void AirPlayPageModel::rescan() {
    detachQuietly([cast = remoteOutputPagesRegistry().read(castControllerProvider)]() { return cast->discover(true); });
}

void AirPlayPageModel::setAutoPush(bool on) { remoteOutputPagesRegistry().read(airPlayConfigProvider)->setAutoPushEnabled(on); }

// The view passes only the id, and the name is looked up in the receivers discovered at this
// moment. An id that is no longer listed is still stored, with no name beside it.
void AirPlayPageModel::selectSpeaker(const QString &id) {
    std::optional<QString> name;
    for (const AirPlayDevice &d : remoteOutputPagesRegistry().read(castControllerProvider)->state().airPlayDevices)
        if (d.id == id) name = d.name;
    remoteOutputPagesRegistry().read(airPlayConfigProvider)->setSelectedDevice(id, name);
}

namespace {

// The cast controller's commands reach whatever target is active: this page
// sends them only while that is an AirPlay receiver.
bool airPlayIsActive() {
    const std::optional<CastDevice> active = remoteOutputPagesRegistry().read(castControllerProvider)->state().activeCastDevice();
    return active && active->kind == CastDeviceKind::airplay;
}

}  // namespace

void AirPlayPageModel::control(const QString &action) {
    if (!airPlayIsActive()) return;
    RemotePageAccess::control(airPlayActionsProvider, action);
}

void AirPlayPageModel::setVolume(double volume) {
    if (!airPlayIsActive()) return;
    RemotePageAccess::setVolume(airPlayActionsProvider, volume);
}

// Unlike control and setVolume, the two calls that start playback, this one and searchAndPlay, do
// not ask whether a receiver is active, so they can also be used while nothing is being cast.
void AirPlayPageModel::pushQueue() {
    RemotePageAccess::pushQueue(this, airPlayActionsProvider, QStringLiteral("castScreen.airPlayQueueDone"));
}

void AirPlayPageModel::searchAndPlay(const QString &typed) {
    RemotePageAccess::searchAndPlay(this, airPlayActionsProvider, typed, QStringLiteral("castScreen.airPlayPlayed"));
}

// ---- Local output ----

LocalOutputPageModel::LocalOutputPageModel(QObject *parent) : QObject(parent) {
    ProviderContainer &c = remoteOutputPagesRegistry();
    const auto status = c.read(localOutputStatusProvider);
    // The connections are made before the first refresh below, so state changes that the refresh
    // causes are already passed on to the view.
    connect(status.get(), &LocalOutputNotifier::stateChanged, this, &LocalOutputPageModel::changed);
    connect(c.read(localOutputConfigProvider).get(), &LocalOutputConfigNotifier::stateChanged, this,
            &LocalOutputPageModel::changed);
    connect(c.read(playerControllerProvider).get(), &PlayerController::stateChanged, this, &LocalOutputPageModel::changed);
    // Read once per process; later visits show the last status.
    if (!status->value() && !status->isLoading()) refresh();
}

// Before the first status arrives the texts are empty, online and playing are false, and the
// volume reads 60. Each field tests the optional before using it, and a new field must do the
// same. The hasStatus entry lets the view tell these placeholders from a real reading.
QVariantMap LocalOutputPageModel::page() const {
    ProviderContainer &c = remoteOutputPagesRegistry();
    const std::optional<LocalOutputStatus> &s = c.read(localOutputStatusProvider)->value();
    return {{QStringLiteral("hasStatus"), s.has_value()},
            {QStringLiteral("loading"), c.read(localOutputStatusProvider)->isLoading()},
            {QStringLiteral("online"), s && s->online},
            {QStringLiteral("playing"), s && s->isPlaying()},
            {QStringLiteral("card"), s ? remoteOutputPagesOptionalText(s->card) : QString()},
            {QStringLiteral("state"), s ? remoteOutputPagesOptionalText(s->state) : QString()},
            {QStringLiteral("title"), s ? remoteOutputPagesOptionalText(s->title) : QString()},
            {QStringLiteral("artist"), s ? remoteOutputPagesOptionalText(s->artist) : QString()},
            {QStringLiteral("album"), s ? remoteOutputPagesOptionalText(s->album) : QString()},
            {QStringLiteral("volume"), s ? std::clamp(s->volume, 0, 100) : 60},
            {QStringLiteral("autoPush"), c.read(localOutputConfigProvider)->state().autoPushEnabled},
            {QStringLiteral("queueLength"), musicQueueLength()}};
}

// Raises no flag of its own, because page() takes its loading entry from the status holder. A
// refresh started elsewhere therefore shows here too.
void LocalOutputPageModel::refresh() {
    detachQuietly([status = remoteOutputPagesRegistry().read(localOutputStatusProvider)]() { return status->refresh(); });
}

void LocalOutputPageModel::setAutoPush(bool on) { remoteOutputPagesRegistry().read(localOutputConfigProvider)->setAutoPushEnabled(on); }

void LocalOutputPageModel::control(const QString &action) { RemotePageAccess::control(localOutputActionsProvider, action); }

void LocalOutputPageModel::setVolume(double volume) { RemotePageAccess::setVolume(localOutputActionsProvider, volume); }

void LocalOutputPageModel::pushQueue() {
    RemotePageAccess::pushQueue(this, localOutputActionsProvider, QStringLiteral("castScreen.localQueuePushed"));
}

void LocalOutputPageModel::searchAndPlay(const QString &typed) {
    RemotePageAccess::searchAndPlay(this, localOutputActionsProvider, typed, QStringLiteral("castScreen.localPlayed"));
}

void LocalOutputPageModel::testTone() {
    // A second press during a test is ignored. With two runs sharing one flag, the first to finish
    // would lower it while the other was still going.
    if (_testing) return;
    RemotePageAccess::run(
        this, &LocalOutputPageModel::_testing,
        [actions = remoteOutputPagesRegistry().read(localOutputActionsProvider)]() { return actions->testPlay(); },
        remoteOutputPagesText(QStringLiteral("castScreen.localTestDone")), QStringLiteral("castScreen.localTestFailed"));
}

// ---- XiaoAi bridge ----

XiaoAiBridgePageModel::XiaoAiBridgePageModel(QObject *parent) : QObject(parent) {
    ProviderContainer &c = remoteOutputPagesRegistry();
    connect(c.read(xiaoAiConfigProvider).get(), &XiaoAiConfigNotifier::stateChanged, this, &XiaoAiBridgePageModel::changed);
    connect(c.read(xiaoAiStatusProvider).get(), &XiaoAiStatusNotifier::stateChanged, this, &XiaoAiBridgePageModel::changed);
    connect(c.read(xiaoAiDevicesProvider).get(), &XiaoAiDevicesNotifier::stateChanged, this, &XiaoAiBridgePageModel::changed);
    connect(c.read(xiaoAiVolumeProvider).get(), &XiaoAiVolumeNotifier::stateChanged, this, &XiaoAiBridgePageModel::changed);
    connect(c.read(playerControllerProvider).get(), &PlayerController::stateChanged, this, &XiaoAiBridgePageModel::changed);
    // Holding the poll runs it while the page is shown.
    _polling = std::make_unique<ProviderSubscription>(
        c.listen<XiaoAiStatusPolling>(xiaoAiStatusPollingProvider, [](const std::shared_ptr<XiaoAiStatusPolling> &) {}, true));
    // Opening the page starts the status poll only: the speaker list and the
    // volume are read by their holders when first read, and again on refresh.
}

// Destroying the model destroys _polling, which gives up the hold on the status poll taken in the
// constructor.
XiaoAiBridgePageModel::~XiaoAiBridgePageModel() = default;

QVariantMap XiaoAiBridgePageModel::page() const {
    ProviderContainer &c = remoteOutputPagesRegistry();
    const XiaoAiConfig &config = c.read(xiaoAiConfigProvider)->state();
    const std::optional<XiaoAiPlaybackStatus> &status = c.read(xiaoAiStatusProvider)->state().value;
    const QList<XiaoAiDevice> &devices = c.read(xiaoAiDevicesProvider)->state().value;
    const std::optional<int> &volume = c.read(xiaoAiVolumeProvider)->state();
    // Online means only that a status is held. The playback fields below are read under this
    // condition, since the optional must not be dereferenced without it.
    const bool online = status.has_value();
    // The address line stays empty until the bridge is configured, so a derived address is not
    // shown as if it had been set up.
    QString line = config.isConfigured() ? config.effectiveDisplayUrl(serverAddress()) : QString();
    // A stored id counts only while it is in the speaker list; otherwise the first listed speaker
    // is marked. With "c" stored and speakers "a" and "b" listed, the result is "a". With an empty
    // list it is empty, though storedName still carries the saved name.
    QString selectedId;
    for (const XiaoAiDevice &d : devices)
        if (config.selectedDeviceId && d.deviceId == *config.selectedDeviceId) selectedId = d.deviceId;
    if (selectedId.isEmpty() && !devices.isEmpty()) selectedId = devices.first().deviceId;
    QVariantMap out{{QStringLiteral("online"), online},
                    {QStringLiteral("configured"), config.isConfigured()},
                    {QStringLiteral("deviceName"), online ? remoteOutputPagesOptionalText(status->deviceName) : QString()},
                    {QStringLiteral("address"), line},
                    {QStringLiteral("autoPush"), config.autoPushEnabled},
                    {QStringLiteral("selectedId"), selectedId},
                    {QStringLiteral("storedName"), remoteOutputPagesOptionalText(config.selectedDeviceName)},
                    {QStringLiteral("active"), online && status->isActive},
                    {QStringLiteral("volume"), std::clamp(volume.value_or(100), 0, 100)},
                    {QStringLiteral("queueLength"), musicQueueLength()}};
    // The queue entries are left out altogether while there is no status, and title and artist
    // also when there is no current track. The view must expect missing keys here, not just empty
    // values.
    if (online) {
        out.insert(QStringLiteral("queueCount"), status->queueCount);
        // Turns an index counted from 0 into a position counted from 1, so the first track of a
        // queue of 12 is shown as 1 of 12.
        out.insert(QStringLiteral("position"), status->currentIndex + 1);
        out.insert(QStringLiteral("queueName"), remoteOutputPagesOptionalText(status->queueName));
        if (status->currentTrack) {
            const Track &t = *status->currentTrack;
            out.insert(QStringLiteral("title"), t.title);
            // The album stands in only when the artist is absent. An artist that is present but
            // empty stays empty.
            out.insert(QStringLiteral("artist"), t.artist.value_or(t.album.value_or(QString())));
        }
    }
    return out;
}

QVariantList XiaoAiBridgePageModel::speakers() const {
    QVariantList out;
    for (const XiaoAiDevice &d : remoteOutputPagesRegistry().read(xiaoAiDevicesProvider)->state().value)
        out << QVariantMap{{QStringLiteral("deviceId"), d.deviceId}, {QStringLiteral("name"), d.name}};
    return out;
}

void XiaoAiBridgePageModel::refresh() {
    // Only one refresh runs at a time, so the coroutine that lowers the flag is the one that
    // raised it.
    if (_refreshing) return;
    _refreshing = true;
    emit busyChanged();
    // The holders are passed in as shared pointers and kept in the coroutine's frame, so both
    // reads can finish even when the page has been closed in between.
    [](QPointer<XiaoAiBridgePageModel> self, std::shared_ptr<XiaoAiStatusNotifier> status,
       std::shared_ptr<XiaoAiVolumeNotifier> volume) -> QCoro::Task<void> {
        // Status and volume are read one after the other, each with its own catch, so a failed
        // status read does not keep the volume from being read. Failures are dropped without a
        // message, and the flag comes down in either case.
        try {
            auto first = status->refresh();
            co_await std::move(first);
        } catch (...) {
        }
        try {
            auto second = volume->refresh();
            co_await std::move(second);
        } catch (...) {
        }
        if (!self) co_return;
        self->_refreshing = false;
        emit self->busyChanged();
    }(QPointer<XiaoAiBridgePageModel>(this), remoteOutputPagesRegistry().read(xiaoAiStatusProvider), remoteOutputPagesRegistry().read(xiaoAiVolumeProvider));
}

void XiaoAiBridgePageModel::setAutoPush(bool on) {
    // The change runs detached, so the page is not told if it fails. What the view shows comes
    // from the holder's state through changed.
    detachQuietly([config = remoteOutputPagesRegistry().read(xiaoAiConfigProvider), on]() { return config->setAutoPushEnabled(on); });
}

void XiaoAiBridgePageModel::selectSpeaker(const QString &deviceId) {
    // The name is looked up in the current speaker list and stays unset when the id is not listed;
    // the id is passed on regardless.
    std::optional<QString> name;
    for (const XiaoAiDevice &d : remoteOutputPagesRegistry().read(xiaoAiDevicesProvider)->state().value)
        if (d.deviceId == deviceId) name = d.name;
    detachQuietly([config = remoteOutputPagesRegistry().read(xiaoAiConfigProvider), deviceId, name]() {
        return config->setSelectedDevice(deviceId, name);
    });
}

void XiaoAiBridgePageModel::control(const QString &action) {
    // The word "shuffle" is matched here, before the shared mapping, which handles all other
    // action words.
    const XiaoAiControlAction what =
        action == QLatin1String("shuffle") ? XiaoAiControlAction::shuffle : xiaoAiControlActionFor(action);
    detachQuietly([actions = remoteOutputPagesRegistry().read(xiaoAiActionsProvider), what]() { return actions->control(what); });
}

void XiaoAiBridgePageModel::setVolume(double volume) {
    const int level = wholeVolume(volume);
    // The level goes to the volume holder, not to the actions object as on the other two pages.
    // That holder also supplies the volume in page(), and its stateChanged is already tied to
    // changed.
    detachQuietly([holder = remoteOutputPagesRegistry().read(xiaoAiVolumeProvider), level]() { return holder->setVolume(level); });
}

void XiaoAiBridgePageModel::pushQueue() {
    RemotePageAccess::run(
        this, &XiaoAiBridgePageModel::_sending,
        [actions = remoteOutputPagesRegistry().read(xiaoAiActionsProvider)]() -> QCoro::Task<void> {
            // run expects a task without a value, so this inner coroutine awaits the push and
            // discards whatever it returns. It receives the actions object as a parameter, which
            // keeps the shared pointer in its own frame after the enclosing closure has gone. An
            // exception still passes through to run's step.
            return [](std::shared_ptr<XiaoAiActions> a) -> QCoro::Task<void> {
                auto run = a->pushCurrentPlayerQueue();
                co_await std::move(run);
            }(actions);
        },
        remoteOutputPagesText(QStringLiteral("castScreen.xiaoAiQueuePushed")), QStringLiteral("castScreen.syncFailed"));
}

void XiaoAiBridgePageModel::searchAndPlay(const QString &typed) {
    const QString query = typed.trimmed();
    // As on the other pages, blank input starts nothing, raises no flag and sends no message.
    if (query.isEmpty()) return;
    RemotePageAccess::run(
        this, &XiaoAiBridgePageModel::_searching,
        [actions = remoteOutputPagesRegistry().read(xiaoAiActionsProvider), query]() { return actions->searchAndPlay(query); },
        remoteOutputPagesText(QStringLiteral("castScreen.xiaoAiPlayed"), {{QStringLiteral("title"), query}}),
        QStringLiteral("castScreen.playFailed"));
}

QString XiaoAiBridgePageModel::defaultBridgeAddress() const { return XiaoAiConfig::deriveDefaultBaseUrl(serverAddress()); }

QVariantMap XiaoAiBridgePageModel::dialogValues() const {
    const XiaoAiConfig &config = remoteOutputPagesRegistry().read(xiaoAiConfigProvider)->state();
    // A stored address always wins. Without one, the field is left empty when the server proxy is
    // used, and otherwise offers the address derived from the server's own, so the user has
    // something to start from.
    const QString address = !config.baseUrl.isEmpty() ? config.baseUrl
                            : config.useServerProxy   ? QString()
                                                      : defaultBridgeAddress();
    // The dialog gets the stored speaker id as it is, without the fallback to the first speaker
    // that page() applies. An unset choice thus appears as unset, and opening and saving the
    // dialog does not silently pick a speaker.
    return {{QStringLiteral("useServerProxy"), config.useServerProxy},
            {QStringLiteral("autoPush"), config.autoPushEnabled},
            {QStringLiteral("selectedId"), remoteOutputPagesOptionalText(config.selectedDeviceId)},
            {QStringLiteral("address"), address},
            {QStringLiteral("token"), config.token},
            {QStringLiteral("serverAddress"), serverAddress().value_or(QString())}};
}

bool XiaoAiBridgePageModel::sendsTokenUnencrypted(const QString &address, const QString &token,
                                                  bool useServerProxy) const {
    // The typed values are put into a temporary configuration so that the rule in XiaoAiConfig can
    // judge them before anything is saved. They are trimmed just as save trims them, so the answer
    // concerns the values that would be stored. The holder's state is not touched.
    XiaoAiConfig typed;
    typed.baseUrl = address.trimmed();
    typed.token = token.trimmed();
    typed.useServerProxy = useServerProxy;
    return typed.sendsTokenUnencrypted(serverAddress());
}

// The token comes before the address here, while save takes the address first. Both are strings,
// so the compiler will not notice a swapped call.
void XiaoAiBridgePageModel::testConnection(const QString &token, const QString &address, bool useServerProxy) {
    _testing = true;
    emit busyChanged();
    [](QPointer<XiaoAiBridgePageModel> self, std::shared_ptr<XiaoAiConfigNotifier> config, QString t, QString a,
       bool proxy) -> QCoro::Task<void> {
        bool ok = false;
        try {
            auto run = config->testConnection(t, a, proxy);
            ok = co_await std::move(run);
        } catch (...) {
            // An exception counts as a failed test, so the dialog receives a plain yes or no and
            // no error text.
            ok = false;
        }
        if (!self) co_return;
        // The flag is lowered before testFinished is sent, so a handler that reads the busy state
        // sees the test as over.
        self->_testing = false;
        emit self->busyChanged();
        emit self->testFinished(ok);
    }(QPointer<XiaoAiBridgePageModel>(this), remoteOutputPagesRegistry().read(xiaoAiConfigProvider), token.trimmed(), address.trimmed(),
      useServerProxy);
}

void XiaoAiBridgePageModel::save(bool useServerProxy, const QString &address, const QString &token, bool autoPush,
                                 const QString &selectedId) {
    const auto notifier = remoteOutputPagesRegistry().read(xiaoAiConfigProvider);
    // Starts from a copy of the current settings, so fields the dialog does not offer keep their
    // values, and the holder sees no change until saveConfig is called.
    XiaoAiConfig config = notifier->state();
    config.useServerProxy = useServerProxy;
    config.baseUrl = address.trimmed();
    config.token = token.trimmed();
    config.autoPushEnabled = autoPush;
    // An empty id from the dialog means no choice and is stored as an absent value, not as an
    // empty string, which keeps tests such as the one in page() simple.
    config.selectedDeviceId = selectedId.isEmpty() ? std::nullopt : std::optional<QString>(selectedId);
    for (const XiaoAiDevice &d : remoteOutputPagesRegistry().read(xiaoAiDevicesProvider)->state().value)
        if (d.deviceId == selectedId) config.selectedDeviceName = d.name;
    [](QPointer<XiaoAiBridgePageModel> self, std::shared_ptr<XiaoAiConfigNotifier> n,
       XiaoAiConfig values) -> QCoro::Task<void> {
        QString error;
        try {
            auto run = n->saveConfig(values);
            co_await std::move(run);
        } catch (...) {
            // The text is made inside the handler because current_exception returns the exception
            // only while it is being handled.
            error = castFailureText(std::current_exception());
        }
        // The empty error text doubles as the mark of success, so the two arguments cannot
        // disagree. If the page is gone the save has still run, and only its report is dropped.
        if (self) emit self->saved(error.isEmpty(), error);
    }(QPointer<XiaoAiBridgePageModel>(this), notifier, config);
}

}  // namespace moravine
