#include "features/casting/presentation/cast_sheet_model.h"

#include "core/diagnostics/error_text.h"
#include "core/providers/provider_container.h"
#include "features/casting/application/local_output_coordinator.h"
#include "features/casting/application/xiaoai_state.h"
#include "features/player/application/player_controller.h"
#include "l10n/app_localizations.h"

#include <QPointer>
#include <QVariantMap>

namespace moravine {

namespace {

ProviderContainer &registry() { return ProviderContainer::instance(); }

QString text(const QString &key, const QVariantMap &args = {}) { return AppLocalizations::of().text(key, args); }

QVariantMap targetEntry(const CastDevice &device, const std::optional<CastDevice> &active) {
    return {{QStringLiteral("compositeId"), device.compositeId()},
            {QStringLiteral("name"), device.name},
            {QStringLiteral("subtitle"), device.subtitle},
            {QStringLiteral("active"), active && *active == device},
            {QStringLiteral("busy"), device.isBusy}};
}

// Started and left to run; the holders carry the outcome.
template <typename Holder>
void refreshHolder(std::shared_ptr<Holder> holder) {
    [](std::shared_ptr<Holder> h) -> QCoro::Task<void> {
        try {
            auto run = h->refresh();
            co_await std::move(run);
        } catch (...) {
        }
    }(std::move(holder));
}

}  // namespace

CastSheetSections CastSheetModel::sectionsFor(const CastSheetInputs &in) {
    CastSheetSections s;
    s.remote = in.cast.remote().device.has_value();
    s.localOutput = (in.localStatus && (in.localStatus->online || in.localStatus->isPlaying())) ||
                    in.localConfig.autoPushEnabled;
    s.xiaoAi = (in.xiaoAiStatus && in.xiaoAiStatus->isActive) || in.xiaoAiConfig.autoPushEnabled ||
               (in.xiaoAiConfig.isConfigured() && in.xiaoAiSpeakers > 0);
    s.airPlay = !in.cast.airPlayDevices.isEmpty() || in.cast.activeAirPlayDevice.has_value() ||
                in.airPlayConfig.autoPushEnabled;
    const bool anyPlugin = s.localOutput || s.xiaoAi || s.airPlay;
    s.noPluginsCard = !anyPlugin;
    s.pluginLink = anyPlugin;
    return s;
}

CastSheetModel::CastSheetModel(QObject *parent) : QObject(parent) {
    ProviderContainer &c = registry();
    const auto cast = c.read(castControllerProvider);
    connect(cast.get(), &CastController::stateChanged, this, &CastSheetModel::_refresh);
    connect(c.read(localOutputStatusProvider).get(), &LocalOutputNotifier::stateChanged, this, &CastSheetModel::_refresh);
    connect(c.read(localOutputConfigProvider).get(), &LocalOutputConfigNotifier::stateChanged, this,
            &CastSheetModel::_refresh);
    connect(c.read(airPlayConfigProvider).get(), &AirPlayConfigNotifier::stateChanged, this, &CastSheetModel::_refresh);
    connect(c.read(xiaoAiConfigProvider).get(), &XiaoAiConfigNotifier::stateChanged, this, &CastSheetModel::_refresh);
    connect(c.read(xiaoAiStatusProvider).get(), &XiaoAiStatusNotifier::stateChanged, this, &CastSheetModel::_refresh);
    connect(c.read(xiaoAiDevicesProvider).get(), &XiaoAiDevicesNotifier::stateChanged, this, &CastSheetModel::_refresh);
    _refresh();
}

void CastSheetModel::_refresh() {
    ProviderContainer &c = registry();
    _inputs.cast = c.read(castControllerProvider)->state();
    _inputs.localStatus = c.read(localOutputStatusProvider)->value();
    _inputs.localConfig = c.read(localOutputConfigProvider)->state();
    _inputs.xiaoAiStatus = c.read(xiaoAiStatusProvider)->state().value;
    _inputs.xiaoAiConfig = c.read(xiaoAiConfigProvider)->state();
    _inputs.xiaoAiSpeakers = int(c.read(xiaoAiDevicesProvider)->state().value.size());
    _inputs.airPlayConfig = c.read(airPlayConfigProvider)->state();
    _sections = sectionsFor(_inputs);
    emit changed();
}

void CastSheetModel::setTrackId(const QString &trackId) {
    const auto player = registry().read(playerControllerProvider);
    const QList<Track> &queue = player->state().queue;
    for (int i = 0; i < queue.size(); ++i) {
        if (queue.at(i).id == trackId) {
            setTrack(queue.at(i), queue, i);
            return;
        }
    }
    if (player->state().currentTrack && player->state().currentTrack->id == trackId)
        setTrack(player->state().currentTrack);
    else
        setTrack(std::nullopt);
}

void CastSheetModel::setTrack(std::optional<Track> track, std::optional<QList<Track>> queue, int queueIndex) {
    _track = std::move(track);
    _queue = std::move(queue);
    _queueIndex = queueIndex;
    emit changed();
}

QString CastSheetModel::headerText() const {
    return _track ? text(QStringLiteral("castSheet.currentTrack"), {{QStringLiteral("title"), _track->title}})
                  : text(QStringLiteral("castSheet.chooseDevice"));
}

QVariantList CastSheetModel::dlnaTargets() const {
    QVariantList out;
    const std::optional<CastDevice> active = _inputs.cast.activeCastDevice();
    for (const DlnaDevice &device : _inputs.cast.devices) out << targetEntry(CastDevice::fromDlna(device), active);
    return out;
}

QVariantList CastSheetModel::airPlayTargets() const {
    QVariantList out;
    const std::optional<CastDevice> active = _inputs.cast.activeCastDevice();
    for (const AirPlayDevice &device : _inputs.cast.airPlayDevices)
        out << targetEntry(CastDevice::fromAirPlay(device), active);
    return out;
}

std::optional<CastDevice> CastSheetModel::_target(const QString &compositeId) const {
    for (const CastDevice &device : _inputs.cast.castDevices())
        if (device.compositeId() == compositeId) return device;
    return std::nullopt;
}

void CastSheetModel::start() {
    ProviderContainer &c = registry();
    [](std::shared_ptr<CastController> cast) -> QCoro::Task<void> {
        auto run = cast->discover(false);
        co_await std::move(run);
    }(c.read(castControllerProvider));
    refreshHolder(c.read(xiaoAiDevicesProvider));
    refreshHolder(c.read(xiaoAiStatusProvider));
    refreshHolder(c.read(localOutputStatusProvider));
}

void CastSheetModel::rescan() {
    [](std::shared_ptr<CastController> cast) -> QCoro::Task<void> {
        auto run = cast->discover(true);
        co_await std::move(run);
    }(registry().read(castControllerProvider));
}

void CastSheetModel::castTo(const QString &compositeId) {
    const std::optional<CastDevice> device = _target(compositeId);
    if (!device || !_track) return;
    [](QPointer<CastSheetModel> self, std::shared_ptr<CastController> cast, Track track,
       CastDevice target) -> QCoro::Task<void> {
        QString notice;
        try {
            auto run = cast->castTrack(track, target);
            co_await std::move(run);
            notice = text(QStringLiteral("castSheet.castDone"), {{QStringLiteral("title"), track.title}, {QStringLiteral("device"), target.name}});
        } catch (...) {
            notice = text(QStringLiteral("castSheet.castFailed"), {{QStringLiteral("error"), errorTextOf(std::current_exception())}});
        }
        if (!self) co_return;
        self->_notice = notice;
        emit self->noticeChanged();
    }(QPointer<CastSheetModel>(this), registry().read(castControllerProvider), *_track, *device);
}

void CastSheetModel::castQueueTo(const QString &compositeId) {
    const std::optional<CastDevice> device = _target(compositeId);
    if (!device || !_queue || _queue->isEmpty()) return castTo(compositeId);
    [](QPointer<CastSheetModel> self, std::shared_ptr<CastController> cast, QList<Track> queue, int index,
       CastDevice target) -> QCoro::Task<void> {
        QString notice;
        try {
            auto run = cast->castQueue(queue, target, index);
            co_await std::move(run);
            notice = text(QStringLiteral("castSheet.queueDone"), {{QStringLiteral("device"), target.name}});
        } catch (...) {
            notice = text(QStringLiteral("castSheet.queueFailed"), {{QStringLiteral("error"), errorTextOf(std::current_exception())}});
        }
        if (!self) co_return;
        self->_notice = notice;
        emit self->noticeChanged();
    }(QPointer<CastSheetModel>(this), registry().read(castControllerProvider), *_queue, _queueIndex, *device);
}

}  // namespace moravine
